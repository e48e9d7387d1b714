// Colour and tone passes and the mask blur against OpenCV doing the same work,
// and a memcpy of the same bytes as the floor. OpenCV runs on one thread (as
// ours does) unless the benchmark name says "threads".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/Image.h"
#include "engine/ColourTone.h"
#include "engine/Filters.h"

#ifdef ORVANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// The fixed seed gives every run and every size the same pixels; the whole 32-bit random value
// becomes the pixel, alpha included.
Image RandomPicture(int32_t w, int32_t h) {
  Image bmp(w, h);
  std::mt19937 rng(42);
  for (int32_t i = 0; i < w * h; ++i) bmp.bits()[i] = rng();
  return bmp;
}

// On a shared machine the fastest of several repetitions is the figure least
// disturbed by other work; run with --benchmark_repetitions=N to get it.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480});
  b->Args({1920, 1080});
  b->Unit(benchmark::kMicrosecond);
  // Adds a "min" row beside the mean, median and stddev aggregates; it appears only when the run
  // is repeated.
  b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Items are pixels and bytes are four per pixel for every benchmark here, so rows compare
// directly: 1920x1080 is 2,073,600 items and 8,294,400 bytes per iteration.
void Count(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetBytesProcessed(state.iterations() * pixels * 4);
}

void BM_Memcpy(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const Image src = RandomPicture(w, h);
  Image dst(w, h);
  for (auto _ : state) {
    // The floor: a plain copy of the same w*h*4 bytes, with ClobberMemory so the stores count as
    // observed.
    std::memcpy(dst.bits(), src.bits(), static_cast<size_t>(w) * h * 4);
    benchmark::DoNotOptimize(dst.bits());
    benchmark::ClobberMemory();
  }
  Count(state, int64_t{w} * h);
}
BENCHMARK(BM_Memcpy)->Apply(Sizes);

void BM_HslPass(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const Image src = RandomPicture(w, h);
  Image dst(w, h);
  for (auto _ : state) {
    // These arguments differ from the 100, 100, 180 of BM_HslPassDefaults, so this row measures
    // the full per-pixel pass rather than the opaque-only case.
    applyHsl(src, dst, 90, 80, 200);
    benchmark::DoNotOptimize(dst.bits());
  }
  Count(state, int64_t{w} * h);
}
BENCHMARK(BM_HslPass)->Apply(Sizes);

// At the defaults the pass only has to make every pixel opaque.
void BM_HslPassDefaults(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  const Image src = RandomPicture(w, h);
  Image dst(w, h);
  for (auto _ : state) {
    applyHsl(src, dst, 100, 100, 180);
    benchmark::DoNotOptimize(dst.bits());
  }
  Count(state, int64_t{w} * h);
}
BENCHMARK(BM_HslPassDefaults)->Apply(Sizes);

void BM_TonePass(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  Image bmp = RandomPicture(w, h);
  ToneSettings tone;
  tone.setBrightness(10);
  tone.setContrast(20);
  tone.setGamma(-30);
  for (auto _ : state) {
    // The pass rewrites bmp in place, so every iteration works on the previous iteration's output.
    applyToneTable(bmp, tone.toneTable().data());
    benchmark::DoNotOptimize(bmp.bits());
  }
  Count(state, int64_t{w} * h);
}
BENCHMARK(BM_TonePass)->Apply(Sizes);

void BM_BlurOnePass(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  Image bmp = RandomPicture(w, h);
  for (auto _ : state) {
    // In place on bmp; set beside OpenCV's 5x5 box blur below.
    blur(bmp, 1);
    benchmark::DoNotOptimize(bmp.bits());
  }
  Count(state, int64_t{w} * h);
}
BENCHMARK(BM_BlurOnePass)->Apply(Sizes);

#ifdef ORVANE_HAVE_OPENCV

cv::Mat RandomMat(int32_t w, int32_t h, int type) {
  cv::Mat m(h, w, type);
  // The upper bound of randu is exclusive, so 256 gives every byte the full 0..255 range.
  cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(256));
  return m;
}

template <bool Threads>
void BM_OpenCV_HlsRoundTrip(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  // The thread count is global to OpenCV, so each variant sets it again: 1 keeps the work on the
  // calling thread like ours, -1 restores OpenCV's default.
  cv::setNumThreads(Threads ? -1 : 1);
  // Three channels, because the HLS conversion takes BGR; Count still reports four bytes per pixel
  // so rows line up with ours.
  const cv::Mat bgr = RandomMat(w, h, CV_8UC3);
  cv::Mat hls(h, w, CV_8UC3), back(h, w, CV_8UC3);
  for (auto _ : state) {
    // Both directions are timed because applyHsl goes from pixels to pixels in one pass.
    cv::cvtColor(bgr, hls, cv::COLOR_BGR2HLS);
    cv::cvtColor(hls, back, cv::COLOR_HLS2BGR);
    benchmark::DoNotOptimize(back.data);
  }
  Count(state, int64_t{w} * h);
}
// Name drops the template argument from the reported name; the threaded instance gets a "_threads"
// suffix.
BENCHMARK(BM_OpenCV_HlsRoundTrip<false>)->Name("BM_OpenCV_HlsRoundTrip")->Apply(Sizes);
BENCHMARK(BM_OpenCV_HlsRoundTrip<true>)->Name("BM_OpenCV_HlsRoundTrip_threads")->Apply(Sizes);

template <bool Threads>
void BM_OpenCV_Lut(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  cv::setNumThreads(Threads ? -1 : 1);
  const cv::Mat src = RandomMat(w, h, CV_8UC4);
  cv::Mat dst(h, w, CV_8UC4);
  ToneSettings tone;
  tone.setBrightness(10);
  tone.setContrast(20);
  tone.setGamma(-30);
  // Wraps the 256-entry tone table without copying it, so tone must outlive lut; the const_cast
  // only satisfies the Mat constructor, as LUT reads the table.
  const cv::Mat lut(1, 256, CV_8U, const_cast<uint8_t*>(tone.toneTable().data()));
  for (auto _ : state) {
    cv::LUT(src, lut, dst);
    benchmark::DoNotOptimize(dst.data);
  }
  Count(state, int64_t{w} * h);
}
BENCHMARK(BM_OpenCV_Lut<false>)->Name("BM_OpenCV_Lut")->Apply(Sizes);
BENCHMARK(BM_OpenCV_Lut<true>)->Name("BM_OpenCV_Lut_threads")->Apply(Sizes);

template <bool Threads>
void BM_OpenCV_Blur5x5(benchmark::State& state) {
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  cv::setNumThreads(Threads ? -1 : 1);
  const cv::Mat src = RandomMat(w, h, CV_8UC4);
  cv::Mat dst(h, w, CV_8UC4);
  for (auto _ : state) {
    cv::blur(src, dst, cv::Size(5, 5));
    benchmark::DoNotOptimize(dst.data);
  }
  Count(state, int64_t{w} * h);
}
BENCHMARK(BM_OpenCV_Blur5x5<false>)->Name("BM_OpenCV_Blur5x5")->Apply(Sizes);
BENCHMARK(BM_OpenCV_Blur5x5<true>)->Name("BM_OpenCV_Blur5x5_threads")->Apply(Sizes);

#endif  // ORVANE_HAVE_OPENCV

}  // namespace
