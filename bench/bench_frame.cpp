// One whole frame step of the workspace without a camera, and each of its
// stages alone, on the same scene:
//   conversion   RGB24 camera buffer (rows padded to 4 bytes) -> source picture
//   transfer     AreaList::TransferAll with detection off: scaled copy,
//                flips, mask step into each destination layer
//   detection    per area: measure against the background, motion overlay into
//                the area's histogram picture, peaks, script run, new background
//   composition  the composition view's Composed(): stretched picture plus layers
//   whole step   conversion + TransferAll with detection on + Composed(), inside
//                the views' BeginUpdate/EndUpdate as the workspace runs it
// plus a memcpy of the source picture's bytes as the floor.
//
// Areas are laid out on a g x g grid (g = 1, 2, 4) of the source view and of
// the composition view, each a fifth of its view in both directions, so one
// area costs the same whatever the count and growth can be read per area.
// Every area is set up the way the workspace sets up a selected area: the
// default soft mask, DetectionMode 1, DisplayMotion, OptimizeLevel 2. The
// workspace hands its one sensor picture to the current area only, so by
// default only the first area draws the motion overlay; the rows with
// overlays = areas give every area a histogram picture of its own (the worst
// case). Two camera frames alternate, so every frame moves.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "model/ScriptEngine.h"
#include "model/TransferArea.h"
#include "engine/Image.h"
#include "engine/Filters.h"
#include "engine/MotionMeasure.h"
#include "engine/PixelConvert.h"
#include "model/MotionOverlay.h"
#include "ui/ImageView.h"

// Counts the C++ allocations (pictures, vectors, std::function) so a run can
// report how many a frame makes. Qt's own containers allocate with malloc and
// are not counted.
namespace {
std::atomic<int64_t> gNewCount{0};
std::atomic<int64_t> gNewBytes{0};

void* CountedAlloc(std::size_t n) {
  gNewCount.fetch_add(1, std::memory_order_relaxed);
  gNewBytes.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

void* CountedAlignedAlloc(std::size_t n, std::align_val_t a) {
  gNewCount.fetch_add(1, std::memory_order_relaxed);
  gNewBytes.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
  const std::size_t align = static_cast<std::size_t>(a);
  const std::size_t size = (n + align - 1) / align * align;
  if (void* p = std::aligned_alloc(align, size == 0 ? align : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return CountedAlloc(n); }
void* operator new[](std::size_t n) { return CountedAlloc(n); }
void* operator new(std::size_t n, std::align_val_t a) { return CountedAlignedAlloc(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return CountedAlignedAlloc(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

// Allocations per iteration of the timed loop, as counters of the run.
class NewCounter {
 public:
  NewCounter() : count_(gNewCount.load()), bytes_(gNewBytes.load()) {}
  void Report(benchmark::State& state) const {
    const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["new_per_frame"] = static_cast<double>(gNewCount.load() - count_) / n;
    state.counters["new_bytes_per_frame"] = static_cast<double>(gNewBytes.load() - bytes_) / n;
  }

 private:
  int64_t count_, bytes_;
};

// The areas need widgets and the overlay needs fonts, so a QApplication must
// exist before the first run. It is made here, before main, and never
// destroyed: tearing Qt down after benchmark_main returns gains nothing.
struct QtApp {
  QtApp() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_frame";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
};
const QtApp qtApp;

// The calibration window's sensor picture, which the workspace hands to the area.
constexpr int kHistogramW = 268;
constexpr int kHistogramH = 265;
// The level above which a pixel counts as changed, as the areas use it.
constexpr int kPixelThreshold = 2;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

int GridOf(int areas) {
  const int g = static_cast<int>(std::lround(std::sqrt(static_cast<double>(areas))));
  if (g * g != areas) {
    std::fprintf(stderr, "bench_frame: %d areas is not a square grid\n", areas);
    std::abort();
  }
  return g;
}

// The views: the workspace's 320x240 for a 640x480 camera, a third of the frame
// (640x360) for 1920x1080.
int ViewW(int frameW) { return frameW <= 640 ? 320 : frameW / 3; }
int ViewH(int frameW, int frameH) { return frameW <= 640 ? 240 : frameH / 3; }

// Area i of n on a grid of the view: a fifth of the view, centred in its cell.
// The destinations take the cells in reverse order, so pictures move about.
Rect AreaRect(int viewW, int viewH, int g, int cell) {
  const int w = viewW / 5, h = viewH / 5;
  const int cw = viewW / g, ch = viewH / g;
  const int x = (cell % g) * cw + (cw - w) / 2;
  const int y = (cell / g) * ch + (ch - h) / 2;
  return Rect{x, y, x + w, y + h};
}

struct Scene {
  int frameW, frameH, stride;
  std::vector<uint8_t> frames[2];
  ImageView src, dest;
  Image mask;
  std::vector<Image> histograms;
  std::unique_ptr<AreaList> areas;
  int64_t frameNo = 0;

  // overlays: how many areas (the first ones) get a histogram picture.
  Scene(int w, int h, int count, bool detect, int overlays = 1) : frameW(w), frameH(h), stride((3 * w + 3) / 4 * 4) {
    for (int k = 0; k < 2; ++k) frames[k] = RandomBytes(static_cast<size_t>(stride) * h, 10 + k);
    const int vw = ViewW(w), vh = ViewH(w, h);
    src.resize(vw, vh);
    dest.resize(vw, vh);
    // As after the first camera frame and a cleared composition.
    src.Bitmap().SetSize(w, h);
    src.Bitmap().Clear(kOpaqueBlack);
    dest.Bitmap().SetSize(vw, vh);
    dest.Bitmap().Clear(kOpaqueWhite);
    // The mask editor's first picture.
    MakeInitialMask(mask, 48, 48);

    areas = std::make_unique<AreaList>(&src, &dest);
    areas->SetDefaultMask(&mask);
    const int g = GridOf(count);
    histograms.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      TransferArea* a = areas->AddArea(QStringLiteral("Area"), AreaRect(vw, vh, g, i),
                                        AreaRect(vw, vh, g, count - 1 - i));
      CopyArea* s = a->Source();
      s->SetOptimizeLevel(2);
      if (detect) {
        s->SetDisplayMotion(true);
        s->SetDetectionMode(1);
        if (i < overlays) {
          histograms[static_cast<size_t>(i)].SetSize(kHistogramW, kHistogramH);
          s->SetHistogramBitmap(&histograms[static_cast<size_t>(i)]);
        }
      }
    }
    // A first frame, so backgrounds, layers and back buffer have their sizes.
    Convert();
    areas->TransferAll();
    dest.Composed();
  }

  ~Scene() {
    // The areas take their frames and layers off the views, so they go first.
    areas.reset();
  }

  void Convert() {
    const std::vector<uint8_t>& f = frames[frameNo++ & 1];
    ConvertRGB24ToBitmap(f.data(), frameW, frameH, stride, false, src.Bitmap());
  }

  void WholeStep() {
    src.BeginUpdate();
    dest.BeginUpdate();
    Convert();
    areas->TransferAll();
    dest.EndUpdate();
    src.EndUpdate();
    dest.Repaint();
    src.Repaint();
    benchmark::DoNotOptimize(dest.Composed().Bits());
  }
};

void Frames(benchmark::internal::Benchmark* b) {
  for (const int n : {1, 4, 16}) {
    b->Args({640, 480, n});
    b->Args({1920, 1080, n});
  }
  b->ArgNames({"w", "h", "areas"});
}

// The same with the overlay on one area and on every area.
void FramesOverlays(benchmark::internal::Benchmark* b) {
  for (const int n : {1, 4, 16}) {
    b->Args({640, 480, n, 1});
    b->Args({1920, 1080, n, 1});
    if (n > 1) {
      b->Args({640, 480, n, n});
      b->Args({1920, 1080, n, n});
    }
  }
  b->ArgNames({"w", "h", "areas", "overlays"});
}

// The stages again, each timed right after a conversion that is not timed
// (cold = 1): the conversion streams the whole frame through the caches and
// leaves the stage's pictures out of them, as in the whole step.
void FramesCold(benchmark::internal::Benchmark* b) {
  for (const int n : {1, 4, 16}) {
    for (const int cold : {0, 1}) {
      b->Args({640, 480, n, cold});
      b->Args({1920, 1080, n, cold});
    }
  }
  b->ArgNames({"w", "h", "areas", "cold"});
}

// Runs the untimed conversion of a cold run.
void ConvertUntimed(benchmark::State& state, Scene& scene) {
  state.PauseTiming();
  scene.Convert();
  state.ResumeTiming();
}

void PerFrame(benchmark::State& state) {
  state.counters["areas"] = static_cast<double>(state.range(2));
  state.SetItemsProcessed(state.iterations());
}

void BM_Frame_WholeStep(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
               true, static_cast<int>(state.range(3)));
  const NewCounter news;
  for (auto _ : state) {
    scene.WholeStep();
    benchmark::ClobberMemory();
  }
  news.Report(state);
  PerFrame(state);
}
BENCHMARK(BM_Frame_WholeStep)->Apply(FramesOverlays);

// ---- the stages alone --------------------------------------------------------

void BM_Frame_Convert(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 1, false);
  for (auto _ : state) {
    scene.Convert();
    benchmark::DoNotOptimize(scene.src.Bitmap().Bits());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * state.range(1) * 4);
}
BENCHMARK(BM_Frame_Convert)->Args({640, 480})->Args({1920, 1080})->ArgNames({"w", "h"});

// TransferAll with every area's detection off: copy, flips, mask step only.
void BM_Frame_Transfer(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
               false);
  const bool cold = state.range(3) != 0;
  scene.src.BeginUpdate();
  scene.dest.BeginUpdate();
  const NewCounter news;
  for (auto _ : state) {
    if (cold) ConvertUntimed(state, scene);
    scene.areas->TransferAll();
    benchmark::ClobberMemory();
  }
  news.Report(state);
  scene.dest.EndUpdate();
  scene.src.EndUpdate();
  PerFrame(state);
}
BENCHMARK(BM_Frame_Transfer)->Apply(FramesCold);

// The detection stage's calls for every area, on the areas' own rectangles,
// backgrounds, overlays and script engines, each time after an untimed
// conversion of the next frame (so every frame moves and the picture has just
// streamed through the caches, as in the whole step). Without overlay no area
// draws one, to show what the rest costs per area.
void Detection(benchmark::State& state, bool overlay) {
  const int count = static_cast<int>(state.range(2));
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), count, true,
               overlay ? static_cast<int>(state.range(3)) : 0);
  struct Side {
    CopyArea* area;
    Image background;
    ChangeVector changes;
    int32_t peakPixels = 0;
    float peakMean = 0.0f, peakVector = 0.0f;
  };
  std::vector<Side> sides;
  for (const auto& pair : scene.areas->TransferAreasList()) {
    CopyArea* s = pair->Source();
    sides.push_back(Side{s, s->background(), s->Changes()});
  }
  const Image& picture = scene.src.Bitmap();
  const NewCounter news;
  for (auto _ : state) {
    ConvertUntimed(state, scene);
    for (Side& side : sides) {
      CopyArea* s = side.area;
      MeasureChanges(picture, side.background, kPixelThreshold, side.changes, s->BitmapRect());
      if (s->DisplayMotion() && s->HistogramBitmap()) DrawMotionInfo(*s->HistogramBitmap(), side.changes);
      UpdatePeaks(side.changes, side.peakPixels, side.peakMean, side.peakVector);
      if (side.changes.Vector > s->MotionThreshold() && s->MotionAction())
        s->MotionAction()->Run(s->ActionString(), side.changes);
      TakeBackgroundCopy(picture, s->BitmapRect(), side.background);
    }
    benchmark::ClobberMemory();
  }
  news.Report(state);
  PerFrame(state);
}

void BM_Frame_Detection(benchmark::State& state) { Detection(state, true); }
BENCHMARK(BM_Frame_Detection)->Apply(FramesOverlays);

void BM_Frame_DetectionNoOverlay(benchmark::State& state) { Detection(state, false); }
BENCHMARK(BM_Frame_DetectionNoOverlay)->Apply(Frames);

// ---- what one motion overlay costs ------------------------------------------------
// DrawMotionInfo on the sensor picture, then the parts of its work one by one,
// with a change vector measured on the two alternating frames.

ChangeVector MeasuredChanges() {
  Scene scene(640, 480, 1, true);
  scene.Convert();
  scene.areas->TransferAll();
  ChangeVector v = scene.areas->GetArea(0)->Source()->Changes();
  if (v.ChangedPixels == 0) {
    std::fprintf(stderr, "bench_frame: the alternating frames show no motion\n");
    std::abort();
  }
  return v;
}

void BM_Overlay_Whole(benchmark::State& state) {
  const ChangeVector v = MeasuredChanges();
  Image target(kHistogramW, kHistogramH);
  const NewCounter news;
  for (auto _ : state) {
    DrawMotionInfo(target, v);
    benchmark::DoNotOptimize(target.Bits());
    benchmark::ClobberMemory();
  }
  news.Report(state);
}
BENCHMARK(BM_Overlay_Whole);

// The pixel part: clearing the picture.
void BM_Overlay_Clear(benchmark::State& state) {
  Image target(kHistogramW, kHistogramH);
  for (auto _ : state) {
    target.Clear(kOpaqueBlack);
    benchmark::DoNotOptimize(target.Bits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Overlay_Clear);

// The histogram bars, one column each, written the way the overlay writes
// them (the level lines are four short rows more and left out).
void BM_Overlay_Bars(benchmark::State& state) {
  const ChangeVector v = MeasuredChanges();
  Image target(kHistogramW, kHistogramH);
  constexpr int32_t barsTop = 48;
  const int32_t tallest = kHistogramH - barsTop;
  for (auto _ : state) {
    for (int32_t k = 0; k < 256 && k + 5 < target.Width(); ++k) {
      const int32_t h = std::min(v.Histogram[static_cast<size_t>(k)], tallest);
      if (h == 1) {
        target.SetPixelS(k + 5, kHistogramH - 1, kOpaqueWhite);
      } else if (h > 0) {
        target.VertLine(k + 5, kHistogramH - h, kHistogramH - 1, 0xFF008000u);
        if (h == tallest) target.VertLine(k + 5, barsTop, barsTop + 4, kOpaqueWhite);
      }
    }
    benchmark::DoNotOptimize(target.Bits());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Overlay_Bars);

// Formatting the seven texts into QStrings.
void BM_Overlay_Format(benchmark::State& state) {
  const ChangeVector v = MeasuredChanges();
  for (auto _ : state) {
    std::vector<MotionInfoText> texts = MotionInfoTexts(v);
    texts.push_back(MotionThresholdText(v, kHistogramH));
    benchmark::DoNotOptimize(texts.data());
  }
}
BENCHMARK(BM_Overlay_Format);

// A painter on the picture with the overlay's font and its metrics, drawing
// nothing: what each DrawMotionInfo pays (twice) before its first letter.
void BM_Overlay_PainterSetup(benchmark::State& state) {
  Image target(kHistogramW, kHistogramH);
  for (auto _ : state) {
    QImage image(reinterpret_cast<uchar*>(target.Bits()), target.Width(), target.Height(),
                 static_cast<qsizetype>(target.Width()) * 4, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(MotionInfoFont());
    const QFontMetrics metrics = painter.fontMetrics();
    benchmark::DoNotOptimize(metrics.height());
    painter.end();
  }
}
BENCHMARK(BM_Overlay_PainterSetup);

// Only the drawText calls of one overlay, on a painter set up once.
void BM_Overlay_DrawTexts(benchmark::State& state) {
  const ChangeVector v = MeasuredChanges();
  std::vector<MotionInfoText> texts = MotionInfoTexts(v);
  texts.push_back(MotionThresholdText(v, kHistogramH));
  Image target(kHistogramW, kHistogramH);
  QImage image(reinterpret_cast<uchar*>(target.Bits()), target.Width(), target.Height(),
               static_cast<qsizetype>(target.Width()) * 4, QImage::Format_ARGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setFont(MotionInfoFont());
  const int ascent = painter.fontMetrics().ascent();
  for (auto _ : state) {
    for (const MotionInfoText& t : texts) {
      painter.setPen(QColor::fromRgba(t.Color));
      painter.drawText(QPoint(t.X, t.Y + ascent), t.Text);
    }
    benchmark::DoNotOptimize(target.Bits());
    benchmark::ClobberMemory();
  }
  painter.end();
}
BENCHMARK(BM_Overlay_DrawTexts);

void BM_Frame_Compose(benchmark::State& state) {
  Scene scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
               false);
  const bool cold = state.range(3) != 0;
  const NewCounter news;
  for (auto _ : state) {
    if (cold) ConvertUntimed(state, scene);
    benchmark::DoNotOptimize(scene.dest.Composed().Bits());
    benchmark::ClobberMemory();
  }
  news.Report(state);
  PerFrame(state);
}
BENCHMARK(BM_Frame_Compose)->Apply(FramesCold);

// What pausing and resuming the clock adds to a cold run's figure.
void BM_Frame_PauseOverhead(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Frame_PauseOverhead);

void BM_Frame_Memcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0) * state.range(1) * 4);
  const std::vector<uint8_t> from = RandomBytes(bytes, 1);
  std::vector<uint8_t> to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Frame_Memcpy)->Args({640, 480})->Args({1920, 1080})->ArgNames({"w", "h"});

}  // namespace
