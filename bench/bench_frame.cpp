// One whole frame step of the frame pipeline without a camera, and parts of it
// on the same scene:
//   whole step   FramePipeline::step(): take the latest (borrowed) frame,
//                transfer every area with its motion stage, compose
//   transfer     the same step with every area's detection off
//   composition  FramePipeline::compose() alone
// plus a memcpy of the frame's bytes as the floor.
//
// Frames come as the camera's do: 32-bit pixels borrowed from a buffer that
// someone else keeps alive; two random frames alternate, so every frame moves.
// Areas are laid out on a g x g grid (g = 1, 2, 4) of the source view and of
// the composition view, each a fifth of its view in both directions, so one
// area costs the same whatever the count. Every area is set up the way the
// workspace sets up a selected area: the default soft mask, detection against
// the last frame, the motion overlay on, no colour pass. The workspace hands
// its one sensor picture to the current area only, so by default only the
// first area draws the overlay; rows with overlays = areas give every area a
// histogram picture of its own (the worst case).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "engine/Filters.h"
#include "engine/Image.h"
#include "model/FramePipeline.h"

namespace {

// The overlay draws its texts with Qt's fonts, so a QGuiApplication must exist
// before the first run. It is made before main and never destroyed.
struct QtApp {
  QtApp() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_frame";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
  }
};
const QtApp qtApp;

// The calibration panel's sensor picture, which the workspace hands to the area.
constexpr int kHistogramW = 268;
constexpr int kHistogramH = 265;

std::shared_ptr<Image> randomFrame(int w, int h, uint32_t seed) {
  auto frame = std::make_shared<Image>(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) frame->setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
  return frame;
}

int gridOf(int areas) {
  const int g = static_cast<int>(std::lround(std::sqrt(static_cast<double>(areas))));
  if (g * g != areas) {
    std::fprintf(stderr, "bench_frame: %d areas is not a square grid\n", areas);
    std::abort();
  }
  return g;
}

// The views: the workspace's 320x240 for a 640x480 camera, a third of the frame
// (640x360) for 1920x1080.
int viewW(int frameW) { return frameW <= 640 ? 320 : frameW / 3; }
int viewH(int frameW, int frameH) { return frameW <= 640 ? 240 : frameH / 3; }

// Area i of n on a grid of the view: a fifth of the view, centred in its cell.
// The destinations take the cells in reverse order, so pictures move about.
Rect areaRect(int w, int h, int g, int cell) {
  const int aw = w / 5, ah = h / 5;
  const int cw = w / g, ch = h / g;
  const int x = (cell % g) * cw + (cw - aw) / 2;
  const int y = (cell / g) * ch + (ch - ah) / 2;
  return Rect{x, y, x + aw, y + ah};
}

struct Scene {
  FramePipeline pipeline;
  std::shared_ptr<Image> frames[2];
  Image mask;
  std::vector<Image> histograms;
  int64_t frameNo = 0;

  // overlays: how many areas (the first ones) get a histogram picture.
  Scene(int w, int h, int count, bool detect, int overlays) {
    frames[0] = randomFrame(w, h, 10);
    frames[1] = randomFrame(w, h, 11);
    const int vw = viewW(w), vh = viewH(w, h);
    pipeline.source().setViewSize(vw, vh);
    pipeline.composition().setViewSize(vw, vh);
    pipeline.composition().picture() = Image(vw, vh, kOpaqueWhite);
    pipeline.setFrameSource([this](Image& frame) {
      const std::shared_ptr<Image>& next = frames[frameNo++ % 2];
      frame = Image::borrowing(std::as_const(*next).bits(), next->width(), next->height(), next);
      return true;
    });
    pipeline.expectFirstFrame();
    pipeline.step();

    // The mask editor's first picture.
    makeInitialMask(mask, 48, 48);
    pipeline.areas().setDefaultMask(&mask);
    const int g = gridOf(count);
    histograms.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      TransferArea* a = pipeline.areas().addArea(QStringLiteral("Area"), areaRect(vw, vh, g, i),
                                                 areaRect(vw, vh, g, count - 1 - i));
      CopyArea* s = a->source();
      s->setOptimizeLevel(2);
      if (detect) {
        s->setDisplayMotion(true);
        s->setDetectionMode(1);
        if (i < overlays) {
          histograms[static_cast<size_t>(i)].setSize(kHistogramW, kHistogramH);
          s->setHistogramImage(&histograms[static_cast<size_t>(i)]);
        }
      }
    }
    // Layers and references get their sizes.
    pipeline.step();
    pipeline.step();
  }
};

void frames(benchmark::internal::Benchmark* b) {
  b->ArgNames({"w", "h", "areas", "overlays"});
  for (auto [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}})
    for (int areas : {1, 4, 16}) {
      b->Args({w, h, areas, 1});
      if (areas > 1) b->Args({w, h, areas, areas});
    }
}

void perFrame(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0) * state.range(1) * 4);
}

void BM_Frame_WholeStep(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
              true, static_cast<int>(state.range(3)));
  for (auto _ : state) scene.pipeline.step();
  perFrame(state);
}
BENCHMARK(BM_Frame_WholeStep)->Apply(frames);

void BM_Frame_TransferOnly(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
              false, 0);
  for (auto _ : state) scene.pipeline.step();
  perFrame(state);
}
BENCHMARK(BM_Frame_TransferOnly)->Apply(frames);

void BM_Frame_Composition(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
              false, 0);
  for (auto _ : state) {
    scene.pipeline.compose();
    benchmark::DoNotOptimize(&scene.pipeline.composed());
  }
  perFrame(state);
}
BENCHMARK(BM_Frame_Composition)->Apply(frames);

void BM_Frame_Memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0) * state.range(1)) * 4;
  std::vector<uint8_t> from(n, 1), to(n);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::ClobberMemory();
  }
  perFrame(state);
}
BENCHMARK(BM_Frame_Memcpy)->Args({640, 480})->Args({1920, 1080})->ArgNames({"w", "h"});

}  // namespace
