// The streaming stages of a frame: nearest scaled copy,
// flips and the mask step, each beside OpenCV doing the same work (one thread,
// like ours) and a memcpy of the stage's output bytes as the floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/Image.h"
#include "engine/Flip.h"
#include "engine/MaskStep.h"
#include "engine/ScaledCopy.h"

#ifdef ORVANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

Image RandomPicture(int w, int h, uint32_t seed) {
  Image b(w, h);
  std::mt19937 rng(seed);
  for (int i = 0; i < w * h; ++i) b.bits()[i] = rng();
  return b;
}

// Ends the whole benchmark binary when OpenCV's bytes differ from ours, so no timing compares
// different work.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_copy: %s gives different bytes from ours\n", what);
    std::abort();
  }
}

// Arguments 0 and 1 are the frame size for every benchmark; CopySizes adds the destination size as
// arguments 2 and 3.
int64_t FrameW(const benchmark::State& s) { return s.range(0); }
int64_t FrameH(const benchmark::State& s) { return s.range(1); }

void Frames(benchmark::internal::Benchmark* b) { b->Args({640, 480})->Args({1920, 1080}); }

// Destination sizes of the scaled copy: 3/4 of the frame, and the mirror's 378 x 86.
void CopySizes(benchmark::internal::Benchmark* b) {
  // 1920x1080 to 1440x810 is 3/4 in each direction; the 378x86 rows shrink the two axes by
  // different factors.
  b->Args({640, 480, 480, 360})->Args({1920, 1080, 1440, 810})->Args({640, 480, 378, 86})->Args({1920, 1080, 378, 86});
}

// Only bytes are reported, and they are the stage's output bytes, so each floor matches the row it
// sits beside.
void Memcpy(benchmark::State& state, size_t bytes) {
  const std::vector<uint8_t> from = RandomBytes(bytes, 1);
  std::vector<uint8_t> to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

// ---- nearest scaled copy ---------------------------------------------------

void BM_Copy_Ours(benchmark::State& state) {
  const Image src = RandomPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 3);
  Image dst(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
  for (auto _ : state) {
    // Whole bounds on both sides, so the entire source is scaled onto the entire destination.
    scaledCopyNearest(dst, dst.boundsRect(), src, src.boundsRect());
    benchmark::DoNotOptimize(dst.bits());
    benchmark::ClobberMemory();
  }
  // Destination bytes only: a 378x86 destination counts 130,032 bytes per iteration whatever the
  // frame size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(2) * state.range(3) * 4);
}
BENCHMARK(BM_Copy_Ours)->Apply(CopySizes);

#ifdef ORVANE_HAVE_OPENCV
void BM_Copy_OpenCV(benchmark::State& state) {
  Image pic = RandomPicture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 3);
  // The Mat wraps pic's pixels without copying, one 8-bit channel per byte of each 32-bit pixel,
  // so pic must stay alive for the whole run.
  const cv::Mat src(pic.Height(), pic.Width(), CV_8UC4, pic.bits());
  const cv::Size size(static_cast<int>(state.range(2)), static_cast<int>(state.range(3)));
  // Allocated at the target size and type beforehand, so resize writes into it instead of
  // allocating inside the timed loop.
  cv::Mat dst(size, CV_8UC4);
  for (auto _ : state) {
    cv::resize(src, dst, size, 0, 0, cv::INTER_NEAREST);
    benchmark::DoNotOptimize(dst.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(2) * state.range(3) * 4);
}
BENCHMARK(BM_Copy_OpenCV)->Apply(CopySizes);
#endif

// The floor copies the scaled output's byte count, not the frame's.
void BM_Copy_Memcpy(benchmark::State& state) { Memcpy(state, static_cast<size_t>(state.range(2) * state.range(3) * 4)); }
BENCHMARK(BM_Copy_Memcpy)->Apply(CopySizes);

// ---- flips, in place -------------------------------------------------------

template <bool Horz>
void BM_Flip_Ours(benchmark::State& state) {
  // Flipped in place, so the picture alternates between two states from one iteration to the next;
  // the work per iteration is the same either way.
  Image pic = RandomPicture(static_cast<int>(FrameW(state)), static_cast<int>(FrameH(state)), 4);
  for (auto _ : state) {
    if constexpr (Horz)
      flipHorz(pic);
    else
      flipVert(pic);
    benchmark::DoNotOptimize(pic.bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FrameW(state) * FrameH(state) * 4);
}
BENCHMARK(BM_Flip_Ours<true>)->Name("BM_FlipHorz_Ours")->Apply(Frames);
BENCHMARK(BM_Flip_Ours<false>)->Name("BM_FlipVert_Ours")->Apply(Frames);

#ifdef ORVANE_HAVE_OPENCV
template <bool Horz>
void BM_Flip_OpenCV(benchmark::State& state) {
  Image pic = RandomPicture(static_cast<int>(FrameW(state)), static_cast<int>(FrameH(state)), 4);
  Image ours = pic;
  cv::Mat m(pic.Height(), pic.Width(), CV_8UC4, pic.bits());
  // In cv::flip, code 1 mirrors left to right and code 0 top to bottom, matching flipHorz and
  // flipVert.
  const int code = Horz ? 1 : 0;
  // One flip from each side, compared before timing starts; m shares pic's pixels, so flipping m
  // flips pic.
  cv::flip(m, m, code);
  if constexpr (Horz)
    flipHorz(ours);
  else
    flipVert(ours);
  Check(pic == ours, "cv::flip");
  for (auto _ : state) {
    // Source and destination are the same Mat, as in ours.
    cv::flip(m, m, code);
    benchmark::DoNotOptimize(m.data);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FrameW(state) * FrameH(state) * 4);
}
BENCHMARK(BM_Flip_OpenCV<true>)->Name("BM_FlipHorz_OpenCV")->Apply(Frames);
BENCHMARK(BM_Flip_OpenCV<false>)->Name("BM_FlipVert_OpenCV")->Apply(Frames);
#endif

void BM_Flip_Memcpy(benchmark::State& state) { Memcpy(state, static_cast<size_t>(FrameW(state) * FrameH(state) * 4)); }
BENCHMARK(BM_Flip_Memcpy)->Apply(Frames);

// ---- mask step (no OpenCV equivalent) --------------------------------------

void BM_Mask_Ours(benchmark::State& state) {
  const int w = static_cast<int>(FrameW(state)), h = static_cast<int>(FrameH(state));
  Image layer = RandomPicture(w, h, 5);
  const Image mask = RandomPicture(w, h, 6);
  for (auto _ : state) {
    // Changes layer in place with a random mask, so every iteration starts from the previous
    // result.
    applyMaskAlpha(layer, mask);
    benchmark::DoNotOptimize(layer.bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}
BENCHMARK(BM_Mask_Ours)->Apply(Frames);

// The floor is one frame's bytes, the same count BM_Mask_Ours reports.
void BM_Mask_Memcpy(benchmark::State& state) { Memcpy(state, static_cast<size_t>(FrameW(state) * FrameH(state) * 4)); }
BENCHMARK(BM_Mask_Memcpy)->Apply(Frames);

#ifdef ORVANE_HAVE_OPENCV
// OpenCV would spread its work over threads; ours runs on one.
const bool kSingleThreaded = (cv::setNumThreads(1), true);
#endif

}  // namespace
