// The motion measure over a full frame, against the same work done by an
// OpenCV chain (grey conversion of both pictures, absolute difference,
// threshold, count, 256-bin histogram) and against copying the bytes the
// measure reads, which no measure can beat. Then the statistics overlay that
// the calibration window shows, drawn once per frame.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/MotionMeasure.h"
#include "model/MotionOverlay.h"

#ifdef ORVANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// A camera-like pair: a smooth picture with sensor noise, and the same with
// fresh noise and a bright block that has moved in.
struct Pair {
  Image current, reference;
};

const Pair& PairOf(int w, int h) {
  static std::vector<std::pair<int, Pair>> cache;
  for (const auto& [key, pair] : cache)
    if (key == w * 100000 + h) return pair;
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> noise(-3, 3);
  auto ch = [&](int v) { return static_cast<uint32_t>(std::clamp(v + noise(rng), 0, 255)); };
  Pair p{Image(w, h), Image(w, h)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int r = x * 255 / w, g = y * 255 / h, b = (x + y) * 127 / (w + h);
      p.reference.setPixel(x, y, color32(ch(r), ch(g), ch(b)));
      const bool block = x > w / 3 && x < w / 2 && y > h / 4 && y < h / 2;
      p.current.setPixel(x, y, block ? color32(ch(230), ch(220), ch(200)) : color32(ch(r), ch(g), ch(b)));
    }
  cache.emplace_back(w * 100000 + h, std::move(p));
  return cache.back().second;
}

void SetCounters(benchmark::State& state, int w, int h) {
  state.SetItemsProcessed(state.iterations() * w * h);
  state.SetBytesProcessed(state.iterations() * w * h * 8);  // both pictures are read
}

void BM_MeasureChanges(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const Pair& p = PairOf(w, h);
  ChangeVector v;
  for (auto _ : state) {
    measureChanges(p.current, p.reference, 2, v, p.current.boundsRect());
    benchmark::DoNotOptimize(v);
  }
  SetCounters(state, w, h);
}

void BM_MemcpyFloor(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const Pair& p = PairOf(w, h);
  const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
  std::vector<uint8_t> dst(bytes * 2);
  for (auto _ : state) {
    std::memcpy(dst.data(), p.current.bits(), bytes);
    std::memcpy(dst.data() + bytes, p.reference.bits(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetCounters(state, w, h);
}

#ifdef ORVANE_HAVE_OPENCV
void OpenCVChain(benchmark::State& state, int threads) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const Pair& p = PairOf(w, h);
  const int saved = cv::getNumThreads();
  cv::setNumThreads(threads);
  // 0xAARRGGBB little-endian is B, G, R, A in memory.
  const cv::Mat cur(h, w, CV_8UC4, const_cast<Argb*>(p.current.bits()));
  const cv::Mat ref(h, w, CV_8UC4, const_cast<Argb*>(p.reference.bits()));
  cv::Mat gc, gr, diff, changed, hist;
  const int channels[] = {0};
  const int histSize[] = {256};
  const float range[] = {0, 256};
  const float* ranges[] = {range};
  for (auto _ : state) {
    cv::cvtColor(cur, gc, cv::COLOR_BGRA2GRAY);
    cv::cvtColor(ref, gr, cv::COLOR_BGRA2GRAY);
    cv::absdiff(gc, gr, diff);
    cv::threshold(diff, changed, 2, 255, cv::THRESH_BINARY);
    int n = cv::countNonZero(changed);
    cv::calcHist(&diff, 1, channels, cv::Mat(), hist, 1, histSize, ranges);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(hist.data);
  }
  cv::setNumThreads(saved);
  SetCounters(state, w, h);
}

// One thread, as our measure runs.
void BM_OpenCVChain(benchmark::State& state) { OpenCVChain(state, 1); }
// OpenCV's own thread pool over all cores, for reference.
void BM_OpenCVChainThreaded(benchmark::State& state) { OpenCVChain(state, cv::getNumberOfCPUs()); }
#endif

// The overlay's texts need a GUI application for their fonts; drawing needs
// no display.
void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "bench_motion";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // kept to the end of the program
}

// The change vectors of a 320x240 area over `frames` camera frames, each
// against the frame before: fresh sensor noise every frame and a bright block
// that moves, so the counts, the mean and the vector change from frame to
// frame while the threshold stays and the peaks settle, as in a running
// detector. Each vector is the one the overlay gets: with the peaks of the
// frames before it.
const std::vector<ChangeVector>& LiveVectors() {
  static const std::vector<ChangeVector> vectors = [] {
    constexpr int w = 320, h = 240, frames = 16;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(-3, 3);
    auto ch = [&](int v) { return static_cast<uint32_t>(std::clamp(v + noise(rng), 0, 255)); };
    auto frame = [&](int blockX) {
      Image f(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool block = x >= blockX && x < blockX + 60 && y > h / 4 && y < h / 2;
          const int r = x * 255 / w, g = y * 255 / h, b = (x + y) * 127 / (w + h);
          f.setPixel(x, y, block ? color32(ch(230), ch(220), ch(200)) : color32(ch(r), ch(g), ch(b)));
        }
      return f;
    };
    std::vector<ChangeVector> out;
    ChangeVector v;
    int32_t peakPixels = 0;
    float peakMean = 0.0f, peakVector = 0.0f;
    Image previous = frame(0);
    for (int i = 1; i <= frames; ++i) {
      Image current = frame(i * 7);
      measureChanges(current, previous, 2, v, current.boundsRect());
      v.threshold = 25.0f;
      out.push_back(v);
      updatePeaks(v, peakPixels, peakMean, peakVector);
      previous = std::move(current);
    }
    return out;
  }();
  return vectors;
}

// The histogram picture of the calibration window (the imgSensor view).
constexpr int kSensorWidth = 268, kSensorHeight = 265;

// One vector over and over: every text was drawn before.
void BM_MotionOverlayStill(benchmark::State& state) {
  EnsureGuiApplication();
  const ChangeVector& v = LiveVectors().back();
  Image target(kSensorWidth, kSensorHeight);
  for (auto _ : state) {
    drawMotionInfo(target, v);
    benchmark::DoNotOptimize(target.bits());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

// The vectors of successive frames in turn, as a running detector draws them:
// most figures are new each frame.
void BM_MotionOverlayLive(benchmark::State& state) {
  EnsureGuiApplication();
  const std::vector<ChangeVector>& vectors = LiveVectors();
  Image target(kSensorWidth, kSensorHeight);
  size_t i = 0;
  for (auto _ : state) {
    drawMotionInfo(target, vectors[i]);
    i = (i + 1) % vectors.size();
    benchmark::DoNotOptimize(target.bits());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_MeasureChanges)->Apply(Sizes);
#ifdef ORVANE_HAVE_OPENCV
BENCHMARK(BM_OpenCVChain)->Apply(Sizes);
BENCHMARK(BM_OpenCVChainThreaded)->Apply(Sizes);
#endif
BENCHMARK(BM_MemcpyFloor)->Apply(Sizes);
BENCHMARK(BM_MotionOverlayStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MotionOverlayLive)->Unit(benchmark::kMicrosecond);
