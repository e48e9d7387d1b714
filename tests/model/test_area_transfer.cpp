// The per-frame transfer on real pictures (copy, colour, flips, mask, failures)
// and the per-area motion detection stage.
#include <gtest/gtest.h>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/ScriptEngine.h"
#include "engine/ColourTone.h"
#include "engine/OrvaneError.h"
#include "engine/ScaledCopy.h"
#include "AreaTestSupport.h"

using namespace areas_test;

namespace {

using AreaTransfer = AreasFixture;

// The nearest-neighbour source column (or row) of destination index i.
int32_t nearestSource(int32_t sl, int32_t sr, int32_t dw, int32_t i) {
  // With a single destination pixel the middle of the source span is taken, e.g. 20 to 220 gives
  // (20 + 219) / 2 = 119; otherwise index i reads sl + i * step, truncated, so 20 to 220 over 50
  // gives step 4 and i = 3 reads 32.
  if (dw == 1) return (sl + sr - 1) / 2;
  // The step is narrowed to float before use, so expected indices follow a float step rather than
  // the exact ratio, and a truncated product can land one below the exact value.
  const float sx = static_cast<float>(static_cast<double>(sr - sl) / dw);
  return static_cast<int32_t>(std::trunc(sl + i * static_cast<double>(sx)));
}

// Keeps the colour bits and replaces the top byte, e.g. 0xFF123456 with 128 gives 0x80123456.
Argb withAlpha(Argb c, uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }

// One destination frame per case, with the two switches the copy depends on: whether the whole
// picture is the source, and whether the destination is locked.
struct CopyCase {
  const char* name;
  Rect dest;
  bool optimizedTransfer;
  bool lockedDest;
};

// The source frame (10, 20, 110, 70) on the scale 2 canvas reads the picture rectangle (20, 40,
// 220, 140), 200 x 100, so a 50 x 25 destination is a ratio of 4.
TEST_F(AreaTransfer, CopiesTheSourceRectangleScaledIntoTheDestinationLayer) {
  const std::vector<CopyCase> cases{
      {"ratio 4", {0, 0, 50, 25}, false, false},
      {"one to one", {0, 0, 200, 100}, false, false},
      {"uneven ratio", {3, 4, 33, 21}, false, false},
      {"one pixel", {0, 0, 1, 1}, false, false},
      {"whole picture", {0, 0, 50, 25}, true, false},
      {"locked destination", {0, 0, 50, 25}, false, true},
  };
  for (const auto& c : cases) {
    TransferArea* pair = add(Rect{10, 20, 110, 70}, c.dest);
    CopyArea* s = pair->source();
    CopyArea* d = pair->dest();
    // Level 1 with neutral destination values skips the colour passes, so the layer must equal the
    // plain nearest-neighbour copy.
    s->setOptimizeLevel(1);
    s->setOptimizedTransfer(c.optimizedTransfer);
    // A locked destination still receives the picture; locking only refuses new frame bounds.
    d->setLocked(c.lockedDest);
    pair->transfer();

    EXPECT_EQ(s->transferParty(), d) << c.name;
    EXPECT_EQ(d->transferParty(), s) << c.name;
    // With optimizedTransfer the expected pixels come from the whole 640 x 480 picture instead of
    // the area's rectangle.
    const Rect from = c.optimizedTransfer ? Rect{0, 0, 640, 480} : Rect{20, 40, 220, 140};
    const Image& layer = d->layer()->image;
    const int32_t w = c.dest.right - c.dest.left;
    const int32_t h = c.dest.bottom - c.dest.top;
    ASSERT_EQ(layer.width(), w) << c.name;
    ASSERT_EQ(layer.height(), h) << c.name;
    // Every pixel is compared exactly, so an off-by-one column in the scaling shows up at its
    // position.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const Argb expected =
            src->picture().pixel(nearestSource(from.left, from.right, w, x), nearestSource(from.top, from.bottom, h, y));
        ASSERT_EQ(layer.pixel(x, y), expected) << c.name << " at " << x << "," << y;
      }
  }
}

// The unflipped pair is the reference; each of the four flip settings, the unflipped one included,
// must match it read from the mirrored column 49 - x and row 24 - y.
TEST_F(AreaTransfer, FlipsMirrorTheTransferredPicture) {
  TransferArea* plain = add();
  plain->source()->setOptimizeLevel(1);
  plain->transfer();
  const Image& ref = plain->dest()->layer()->image;
  for (bool flipH : {false, true})
    for (bool flipV : {false, true}) {
      TransferArea* pair = add();
      pair->source()->setOptimizeLevel(1);
      pair->dest()->setFlipH(flipH);
      pair->dest()->setFlipV(flipV);
      pair->transfer();
      const Image& layer = pair->dest()->layer()->image;
      for (int32_t y = 0; y < 25; ++y)
        for (int32_t x = 0; x < 50; ++x)
          ASSERT_EQ(layer.pixel(x, y), ref.pixel(flipH ? 49 - x : x, flipV ? 24 - y : y))
              << "flipH " << flipH << " flipV " << flipV << " at " << x << "," << y;
    }
}

TEST_F(AreaTransfer, MaskIntensityBecomesTheLayerAlpha) {
  TransferArea* plain = add();
  plain->source()->setOptimizeLevel(1);
  plain->transfer();

  TransferArea* pair = add();
  pair->source()->setOptimizeLevel(1);
  // A 3 x 1 mask stretched over the 50 x 25 layer gives three vertical bands of alpha.
  Image mask(3, 1);
  mask.setPixel(0, 0, 0xFFFFFFFF);  // opaque
  mask.setPixel(1, 0, 0x00808080);  // intensity 128; the mask's own alpha does not count
  mask.setPixel(2, 0, 0xFF000000);  // transparent
  pair->dest()->setMask(mask);
  // setMask alone does not reach the scaled mask, so it is refreshed before the transfer.
  pair->dest()->refreshScaledMask();
  pair->transfer();

  const Image& layer = pair->dest()->layer()->image;
  const Image& ref = plain->dest()->layer()->image;
  for (int32_t y = 0; y < 25; ++y)
    for (int32_t x = 0; x < 50; ++x) {
      // 3 mask columns over 50: sx = 0.06, so columns 0-16, 17-33, 34-49.
      const uint32_t alpha = x < 17 ? 255 : x < 34 ? 128 : 0;
      ASSERT_EQ(layer.pixel(x, y), withAlpha(ref.pixel(x, y), alpha)) << x << "," << y;
    }
}

// The colour passes run when the source's optimizeLevel is below 1, and at
// any level once the destination's values are not the neutral ones (an
// optimized area would otherwise ignore the effect controls); the values are
// the destination's. The source rectangle is pure red.
struct ColourCase {
  int32_t sourceLevel;
  int32_t destLevel;
  int32_t luma;
  int32_t brightness;
  Argb expected;
};

TEST_F(AreaTransfer, ColourPassesRunWhenTheSourceAsksOrTheValuesAreNotNeutral) {
  // With a uniform red source, each case's layer must be one flat colour, so a whole-image
  // comparison is enough.
  src->picture().clear(0xFFFF0000);
  const std::vector<ColourCase> cases{
      {0, 5, 50, 0, 0xFF800000},       // luma 50 halves the lightness
      {-1, 0, 100, -100, 0xFF000000},  // the tone table after it
      {0, 0, 100, 0, 0xFFFF0000},      // defaults keep pure red
      {1, 0, 100, 0, 0xFFFF0000},      // optimized and neutral: skipped
      {1, 0, 50, -100, 0xFF000000},    // optimized, but both passes set
      {2, -3, 50, 0, 0xFF800000},      // optimized, the hue pass set
      {2, 0, 100, -100, 0xFF000000},   // optimized, the tone pass set
  };
  for (const auto& c : cases) {
    // Each case gets a fresh pair, so no effect value carries over from the previous case.
    TransferArea* pair = add();
    pair->source()->setOptimizeLevel(c.sourceLevel);
    pair->dest()->setOptimizeLevel(c.destLevel);
    pair->dest()->setLuma(c.luma);
    pair->dest()->setBrightness(c.brightness);
    pair->transfer();
    EXPECT_EQ(pair->dest()->layer()->image, Image(50, 25, c.expected))
        << "source level " << c.sourceLevel << " luma " << c.luma << " brightness " << c.brightness;
  }
}

// All five values are off their neutral settings, so both the HSL pass and the tone pass run.
TEST_F(AreaTransfer, ColourPipelineAppliesHslThenToneOnRandomPictures) {
  TransferArea* pair = add();
  CopyArea* d = pair->dest();
  d->setHue(90);
  d->setSaturation(40);
  d->setLuma(70);
  d->setContrast(30);
  d->setGamma(-20);
  pair->transfer();

  Image copy(50, 25);
  // The expected picture is rebuilt with the same engine functions, starting from a plain nearest
  // copy of the area's rectangle into 50 x 25.
  scaledCopyNearest(copy, copy.boundsRect(), src->picture(), Rect{20, 40, 220, 140});
  Image expected = copy;
  applyHsl(expected, expected, 70, 40, 90);
  applyToneTable(expected, d->toneTable().data());
  EXPECT_EQ(d->layer()->image, expected);

  // The other order gives another picture, so the check above tells them apart.
  Image swapped = copy;
  // Reversing the passes must give a different result, otherwise the equality above would not
  // prove the order.
  applyToneTable(swapped, d->toneTable().data());
  applyHsl(swapped, swapped, 70, 40, 90);
  EXPECT_FALSE(swapped == expected);
}

TEST_F(AreaTransfer, EmptyDestinationChangesNothingButDetectionStillRuns) {
  // A destination frame with zero width and height gives an empty layer.
  TransferArea* pair = add(Rect{10, 20, 110, 70}, Rect{5, 5, 5, 5});
  pair->source()->setDetectionMode(1);
  EXPECT_NO_THROW(pair->transfer());
  EXPECT_TRUE(pair->dest()->layer()->image.empty());
  // The background takes the width of the source rectangle, 200, showing that detection ran
  // although nothing was drawn.
  EXPECT_EQ(pair->source()->background().width(), 200);
}

TEST_F(AreaTransfer, FailedFrameLeavesTheLayerAndEscapesNothing) {
  TransferArea* pair = add();
  CopyArea* s = pair->source();
  s->setDetectionMode(1);
  pair->transfer();
  const Image layer = pair->dest()->layer()->image;
  const Image background = s->background();
  // After one frame in mode 1 the countdown stands at 1; it must still read 1 after the failed
  // frame.
  ASSERT_EQ(s->refreshCountdown(), 1);

  // The source rectangle (20, 40, 220, 140) now reaches outside the picture.
  src->picture().setSize(100, 100);
  EXPECT_NO_THROW(pair->transfer());
  EXPECT_EQ(pair->dest()->layer()->image, layer);
  // The detection stage was abandoned with the rest of the frame.
  EXPECT_EQ(s->refreshCountdown(), 1);
  EXPECT_EQ(s->background(), background);
}

// While suspended, neither transferAll nor a direct transfer links the sides or writes the layer,
// which keeps its initial all-zero pixels.
TEST_F(AreaTransfer, MarkedSourceOrSuspendedCollectionTransfersNothing) {
  TransferArea* pair = add();
  pair->source()->setOptimizeLevel(1);
  areas->setSuspendTransfer(true);
  areas->transferAll();
  pair->transfer();
  EXPECT_EQ(pair->source()->transferParty(), nullptr);
  EXPECT_EQ(pair->dest()->layer()->image, Image(50, 25, 0));

  areas->setSuspendTransfer(false);
  areas->transferAll();
  const Image layer = pair->dest()->layer()->image;
  EXPECT_EQ(layer.pixel(0, 0), src->picture().pixel(20, 40));

  fillRandom(src->picture(), 99);
  // A source marked for deletion is skipped by transferAll, so the layer keeps the old picture
  // although the source changed.
  pair->source()->setMarkedForDeletion(true);
  areas->transferAll();
  EXPECT_EQ(pair->dest()->layer()->image, layer);
}

// ------------------------------------------------------------- detection

class AreaDetection : public AreasFixture {
 protected:
  // A uniform grey picture means every difference the tests see comes from change(); level 2 keeps
  // the colour passes out of it.
  void SetUp() override {
    AreasFixture::SetUp();
    src->picture().clear(kGrey);
    pair = add();  // source rectangle (20, 40, 220, 140) of the picture
    s = pair->source();
    s->setOptimizeLevel(2);
  }
  // Changes n pixels of the watched rectangle by 128 intensity levels.
  void change(int32_t first, int32_t n) {
    // Picture pixel (30 + i, 50) lies at (10 + i, 10) of the source rectangle, which starts at
    // (20, 40).
    for (int32_t i = first; i < first + n; ++i) src->picture().setPixel(30 + i, 50, kLight);
  }
  void frame() { areas->transferAll(); }

  // The two greys differ by 128, so each changed pixel falls in histogram bin 128.
  static constexpr Argb kGrey = 0xFF404040;   // intensity 64
  static constexpr Argb kLight = 0xFFC0C0C0;  // intensity 192
  TransferArea* pair = nullptr;
  CopyArea* s = nullptr;
};

TEST_F(AreaDetection, ModeOneComparesEachFrameWithThePreviousOne) {
  s->setDetectionMode(1);
  // The first frame only becomes the background, with nothing measured against it.
  frame();  // nothing to compare with yet: this frame becomes the background
  EXPECT_EQ(s->changes().area, 0);
  EXPECT_EQ(s->background(), Image(200, 100, kGrey));
  EXPECT_EQ(s->refreshCountdown(), 1);

  change(0, 10);
  frame();
  // The area counts the whole 200 x 100 rectangle, 20000 pixels, while only the 10 changed ones
  // are counted as changed.
  EXPECT_EQ(s->changes().area, 20000);
  EXPECT_EQ(s->changes().changedPixels, 10);
  EXPECT_EQ(s->changes().histogram[128], 10);
  EXPECT_EQ(s->changes().histogram[0], 255);
  // In mode 1 the background becomes the current frame, so the changed pixel is now part of it.
  EXPECT_EQ(s->background().pixel(10, 10), kLight);

  // The third frame equals the second, which is now the background, so nothing counts as changed.
  frame();
  EXPECT_EQ(s->changes().changedPixels, 0);
}

// Each frame writes its number k into the pixel at the rectangle's origin, so background pixel (0,
// 0) tells which frame the background was taken from.
TEST_F(AreaDetection, ModeNRetakesTheBackgroundEveryNFrames) {
  for (int32_t n : {1, 2, 3}) {
    TransferArea* p = add();
    CopyArea* a = p->source();
    a->setOptimizeLevel(1);
    a->setDetectionMode(n);
    for (int32_t k = 1; k <= 2 * n; ++k) {
      src->picture().setPixel(20, 40, 0xFF000000u | static_cast<Argb>(k));  // a mark of the frame
      p->transfer();
      EXPECT_EQ(a->background().empty(), k < n) << "mode " << n << " frame " << k;
      // For n = 3 the countdown reads 2, 1, 3, 2, 1, 3 over frames 1 to 6, and the background
      // holds frame k / n * n, e.g. frame 3 while k is 5.
      EXPECT_EQ(a->refreshCountdown(), k % n == 0 ? n : n - k % n) << "mode " << n << " frame " << k;
      if (k >= n) {
        EXPECT_EQ(a->background().pixel(0, 0), 0xFF000000u | static_cast<Argb>(k / n * n));
      }
    }
  }
}

// Mode 0 keeps its first background until updateBackgroundNow asks for a new one.
TEST_F(AreaDetection, ModeZeroMeasuresTheFrameThatRetakesTheBackgroundAgainstTheOldOne) {
  s->setDetectionMode(0);
  frame();  // no background: taken now
  EXPECT_EQ(s->background(), Image(200, 100, kGrey));
  EXPECT_FALSE(s->updateBackgroundNow());
  EXPECT_EQ(s->changes().area, 0);

  change(0, 10);
  frame();
  EXPECT_EQ(s->changes().changedPixels, 10);
  EXPECT_EQ(s->background(), Image(200, 100, kGrey));  // kept

  s->setUpdateBackgroundNow(true);
  change(10, 5);
  frame();
  // 15 counts the earlier 10 pixels plus the new 5, all measured against the old grey background
  // before it is retaken.
  EXPECT_EQ(s->changes().changedPixels, 15);  // still against the old background
  EXPECT_FALSE(s->updateBackgroundNow());
  // Change index 14 is picture column 44, which is column 24 of the rectangle, now light in the
  // retaken background.
  EXPECT_EQ(s->background().pixel(24, 10), kLight);

  frame();
  EXPECT_EQ(s->changes().changedPixels, 0);
}

// The handler receives the area itself and the whole source picture, not a cut of the rectangle.
TEST_F(AreaDetection, MotionIsAVectorStrictlyAboveTheThreshold) {
  s->setDetectionMode(1);
  s->setMotionThreshold(1000);
  std::vector<float> vectors;
  s->onMotionDetected = [&](CopyArea* sender, const ChangeVector& changes, const Image& srcbmp) {
    EXPECT_EQ(sender, s);
    EXPECT_EQ(&srcbmp, &src->picture());
    vectors.push_back(changes.vector);
  };
  frame();
  frame();
  const float identical = s->changes().vector;
  EXPECT_FLOAT_EQ(identical, 0.6941253f);
  EXPECT_TRUE(vectors.empty());

  // A threshold equal to the vector raises nothing; only a vector strictly above it counts as
  // motion.
  s->setMotionThreshold(identical);
  frame();
  EXPECT_TRUE(vectors.empty());

  // Just below the identical-frame vector, every frame fires, each with that same vector.
  s->setMotionThreshold(identical - 0.001);
  frame();
  frame();
  EXPECT_EQ(vectors, (std::vector<float>{identical, identical}));

  // Detection off raises nothing, whatever the threshold.
  vectors.clear();
  // Mode -1 turns detection off, so even a negative threshold fires nothing.
  s->setDetectionMode(-1);
  s->setMotionThreshold(-5);
  frame();
  EXPECT_TRUE(vectors.empty());
}

TEST_F(AreaDetection, MaximaGrowUntilResetWhileTheVectorKeepsItsCopies) {
  s->setDetectionMode(1);
  s->setMotionThreshold(1000);
  frame();
  change(0, 10);
  frame();
  EXPECT_EQ(s->peakChangedPixels(), 10);
  EXPECT_EQ(s->changes().maxChangedPixels, 10);
  EXPECT_EQ(s->peakMean(), 265.0f / 256.0f);
  EXPECT_EQ(s->changes().maxMean, 265.0f / 256.0f);
  EXPECT_EQ(s->peakVector(), s->changes().vector);

  // Resetting clears the area's peaks but not the copies kept in the change vector.
  s->resetPeaks();
  EXPECT_EQ(s->peakChangedPixels(), 0);
  EXPECT_EQ(s->peakMean(), 0.0f);
  EXPECT_EQ(s->peakVector(), 0.0f);
  EXPECT_EQ(s->changes().maxChangedPixels, 10);

  // After the reset the peak mean follows this frame alone, and the vector's maxMean takes that
  // lower value.
  frame();  // unchanged picture: no changed pixels, a lower mean
  EXPECT_EQ(s->peakChangedPixels(), 0);
  EXPECT_EQ(s->changes().maxChangedPixels, 10);
  EXPECT_EQ(s->peakMean(), 0.99609375f);
  EXPECT_EQ(s->changes().maxMean, 0.99609375f);
}

// Suspension stops the script but not onMotionDetected; FakeTray joins title, text and duration
// with '|', and the test expects the title and text in capitals.
TEST_F(AreaDetection, SuspendMotionActionKeepsTheScriptFromRunningButNotTheEvent) {
  FakeTray tray;
  s->scriptEngine()->setTrayIcon(&tray);
  s->setScript("TrayMessage Orvane,Motion Detected!,5000");
  s->setDetectionMode(1);
  s->setMotionThreshold(-1);
  s->setScriptSuspended(true);
  int events = 0;
  s->onMotionDetected = [&](CopyArea*, const ChangeVector&, const Image&) { ++events; };
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(events, 3);
  EXPECT_TRUE(tray.balloons.empty());

  s->setScriptSuspended(false);
  frame();
  EXPECT_EQ(events, 4);
  EXPECT_EQ(tray.balloons, (std::vector<std::string>{"ORVANE|MOTION DETECTED!|5000"}));
  // The tray is a local object, so the engine's pointer to it is cleared before it goes out of
  // scope.
  s->scriptEngine()->setTrayIcon(nullptr);
}

TEST_F(AreaDetection, FailingMotionHandlerAbandonsTheRestOfTheStage) {
  // Three kinds of failure: the program's own error, a standard exception, and a thrown value that
  // is not an exception at all.
  const std::vector<std::function<void()>> failures{
      [] { throw OrvaneError("handler failed"); },
      [] { throw std::runtime_error("handler failed"); },
      [] { throw 42; },
  };
  for (size_t i = 0; i < failures.size(); ++i) {
    TransferArea* p = add();
    CopyArea* a = p->source();
    Image preview(3, 3, 0xFF010203);
    a->setPreviewImage(&preview);
    a->setDetectionMode(1);
    a->setMotionThreshold(-1);
    // The index is captured by reference, which holds because transfer runs within the same
    // iteration.
    a->onMotionDetected = [&](CopyArea*, const ChangeVector&, const Image&) { failures[i](); };
    EXPECT_NO_THROW(p->transfer()) << i;
    // The picture work before it stands; upkeep and preview did not happen.
    EXPECT_EQ(p->dest()->layer()->image.pixel(0, 0), kGrey) << i;
    // The upkeep after the handler did not run: no background was taken and the countdown did not
    // move.
    EXPECT_TRUE(a->background().empty()) << i;
    EXPECT_EQ(a->refreshCountdown(), 1) << i;
    EXPECT_EQ(preview, Image(3, 3, 0xFF010203)) << i;
  }
}

// The overlay image starts as one known colour, so any drawing into it is visible.
TEST_F(AreaDetection, StatisticsOverlayIsDrawnOnlyWhenAsked) {
  Image histogram(300, 130, 0xFF123456);
  s->setHistogramImage(&histogram);
  s->setDetectionMode(1);
  frame();
  change(0, 10);
  frame();
  EXPECT_EQ(histogram, Image(300, 130, 0xFF123456));

  s->setDisplayMotion(true);
  // These ten pixels are already light in the background from the last frame, so only the 7 new
  // ones count as changed.
  change(0, 10);  // the same pixels again: no change against the last frame
  change(10, 7);
  frame();
  EXPECT_EQ(histogram.pixel(0, 0), 0xFF000000u);
  // The bar of difference level 128 holds this frame's 7 changed pixels.
  EXPECT_EQ(histogram.pixel(128 + 5, 129), 0xFF007F00u);
  EXPECT_EQ(histogram.pixel(128 + 5, 123), 0xFF007F00u);
  EXPECT_EQ(histogram.pixel(128 + 5, 122), 0xFF000000u);
}

TEST_F(AreaDetection, PreviewReceivesTheBackgroundEveryFrameWhateverTheMode) {
  Image preview(3, 3, 0xFF010203);
  // Setting the preview on the list also reaches the pair and its source side that already exist.
  areas->setPreviewImage(&preview);  // reaches the existing pair
  EXPECT_EQ(pair->previewImage(), &preview);
  EXPECT_EQ(s->previewImage(), &preview);

  // With detection off the background is empty, and the preview is still overwritten with it.
  frame();  // detection off: the empty background
  EXPECT_TRUE(preview.empty());
  s->setDetectionMode(1);
  frame();
  EXPECT_EQ(preview, Image(200, 100, kGrey));
  areas->setPreviewImage(nullptr);
  EXPECT_EQ(s->previewImage(), nullptr);
}

}  // namespace
