// Drawing a layer into a view of the same size: ours (drawLayer with a blend
// mode) against QPainter drawing a non-premultiplied ARGB32 image into a
// non-premultiplied ARGB32 picture, plain and turned by 30 degrees, and a
// memcpy of the view's bytes as the floor.
//
// Both sides draw at master alpha 192 (the mirror's) over a layer with random
// per-pixel alpha, so neither can take an "opaque source is a copy" shortcut.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <cstring>
#include <random>

#include "engine/Image.h"
#include "engine/Blend.h"
#include "engine/DrawLayer.h"

namespace {

constexpr uint8_t kMasterAlpha = 192;
constexpr float kTurn = 30.0f;

Image RandomBitmap(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  Image b(w, h);
  Argb* p = b.bits();
  for (size_t i = 0, n = static_cast<size_t>(w) * static_cast<size_t>(h); i < n; ++i) p[i] = static_cast<Argb>(rng());
  return b;
}

QImage Wrap(Image& b) { return QImage(reinterpret_cast<uchar*>(b.bits()), b.width(), b.height(), b.width() * 4, QImage::Format_ARGB32); }

void SetCounters(benchmark::State& state, int w, int h) {
  const int64_t pixels = int64_t{w} * h;
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetBytesProcessed(state.iterations() * pixels * 4);
}

void Ours(benchmark::State& state, int mode, float angle) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const Image layer = RandomBitmap(w, h, 1);
  Image view = RandomBitmap(w, h, 2);
  for (auto _ : state) {
    drawLayer(view, layer, 0, 0, angle, mode, kMasterAlpha);
    benchmark::DoNotOptimize(view.bits());
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

void Painter(benchmark::State& state, QPainter::CompositionMode mode, float angle) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Image layerBits = RandomBitmap(w, h, 1);
  Image viewBits = RandomBitmap(w, h, 2);
  const QImage layer = Wrap(layerBits);
  QImage view = Wrap(viewBits);
  for (auto _ : state) {
    QPainter p(&view);
    p.setCompositionMode(mode);
    p.setOpacity(kMasterAlpha / 255.0);
    if (angle != 0.0f) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      // Qt turns clockwise on screen for positive angles; ours turns counter-clockwise.
      p.translate(w / 2, h / 2);
      p.rotate(-angle);
      p.translate(-(w / 2), -(h / 2));
    }
    p.drawImage(0, 0, layer);
    p.end();
    benchmark::DoNotOptimize(view.bits());
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

void Memcpy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const Image src = RandomBitmap(w, h, 1);
  Image dst(w, h);
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  for (auto _ : state) {
    std::memcpy(dst.bits(), src.bits(), bytes);
    benchmark::DoNotOptimize(dst.bits());
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

void Sizes(benchmark::internal::Benchmark* b) {
  // Process CPU time: QPainter may hand parts of a draw to worker threads.
  b->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
}

}  // namespace

BENCHMARK_CAPTURE(Ours, Normal_plain, 0, 0.0f)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, Normal_turned, 0, kTurn)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, Normal_quarter, 0, 90.0f)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, Multiply_plain, 1, 0.0f)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, Multiply_turned, 1, kTurn)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, Hue_plain, 24, 0.0f)->Apply(Sizes);
BENCHMARK_CAPTURE(Ours, Hue_turned, 24, kTurn)->Apply(Sizes);
BENCHMARK_CAPTURE(Painter, SourceOver_plain, QPainter::CompositionMode_SourceOver, 0.0f)->Apply(Sizes);
BENCHMARK_CAPTURE(Painter, SourceOver_turned, QPainter::CompositionMode_SourceOver, kTurn)->Apply(Sizes);
BENCHMARK_CAPTURE(Painter, SourceOver_quarter, QPainter::CompositionMode_SourceOver, 90.0f)->Apply(Sizes);
BENCHMARK_CAPTURE(Painter, Multiply_plain, QPainter::CompositionMode_Multiply, 0.0f)->Apply(Sizes);
BENCHMARK_CAPTURE(Painter, Multiply_turned, QPainter::CompositionMode_Multiply, kTurn)->Apply(Sizes);
BENCHMARK(Memcpy)->Apply(Sizes);
