// The per-frame transfer on real pictures (copy, colour, flips, mask, failures)
// and the per-area motion detection stage.
#include <gtest/gtest.h>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "actions/actionEngineImpl.h"
#include "engine/ColourTone.h"
#include "engine/Exceptions.h"
#include "engine/ScaledCopy.h"
#include "test_transfer_areas_support.h"

using namespace areas_test;

namespace {

using AreaTransfer = AreasFixture;

// The nearest-neighbour source column (or row) of destination index i.
int32_t NearestSource(int32_t sl, int32_t sr, int32_t dw, int32_t i) {
  // A one-pixel destination samples the middle of the span, (sl + sr - 1) / 2. Otherwise the step
  // (sr - sl) / dw is narrowed to float and index i maps to trunc(sl + i * step). For example,
  // span 20..220 over 50 pixels gives step 4, so index 3 maps to column 32.
  if (dw == 1) return (sl + sr - 1) / 2;
  const float sx = static_cast<float>(static_cast<double>(sr - sl) / dw);
  return static_cast<int32_t>(std::trunc(sl + i * static_cast<double>(sx)));
}

// The colour's RGB bytes are kept and its alpha byte is replaced with a.
TColor32 WithAlpha(TColor32 c, uint32_t a) { return (c & 0x00FFFFFFu) | (a << 24); }

struct CopyCase {
  const char* name;
  TRect dest;
  bool optimizedTransfer;
  bool lockedDest;
};

// The source frame {10, 20, 110, 70} at scale 2 reads picture rectangle {20, 40, 220, 140}. With
// OptimizedTransfer the whole 640 x 480 picture is copied instead. A locked destination is still
// filled.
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
    TTransferArea* pair = Add(TRect{10, 20, 110, 70}, c.dest);
    TCopyArea* s = pair->Source();
    TCopyArea* d = pair->Dest();
    s->SetOptimizeLevel(1);
    s->SetOptimizedTransfer(c.optimizedTransfer);
    d->SetLocked(c.lockedDest);
    pair->Transfer(1);

    // After a transfer each side names the other as its party.
    EXPECT_EQ(s->TransferParty(), d) << c.name;
    EXPECT_EQ(d->TransferParty(), s) << c.name;
    const TRect from = c.optimizedTransfer ? TRect{0, 0, 640, 480} : TRect{20, 40, 220, 140};
    const TBitmap32& layer = d->BitmapLayer()->Bitmap;
    const int32_t w = c.dest.Right - c.dest.Left;
    const int32_t h = c.dest.Bottom - c.dest.Top;
    ASSERT_EQ(layer.Width(), w) << c.name;
    ASSERT_EQ(layer.Height(), h) << c.name;
    // Every pixel is compared with the nearest-neighbour pick on both axes. The one-pixel case
    // samples the span midpoints (20 + 220 - 1) / 2 = 119 and (40 + 140 - 1) / 2 = 89.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const TColor32 expected =
            src->Bitmap().Pixel(NearestSource(from.Left, from.Right, w, x), NearestSource(from.Top, from.Bottom, h, y));
        ASSERT_EQ(layer.Pixel(x, y), expected) << c.name << " at " << x << "," << y;
      }
  }
}

// An unflipped pair gives the reference picture. FlipH maps column x to 49 - x and FlipV maps row
// y to 24 - y on the 50 x 25 layer.
TEST_F(AreaTransfer, FlipsMirrorTheTransferredPicture) {
  TTransferArea* plain = Add();
  plain->Source()->SetOptimizeLevel(1);
  plain->Transfer(1);
  const TBitmap32& ref = plain->Dest()->BitmapLayer()->Bitmap;
  for (bool flipH : {false, true})
    for (bool flipV : {false, true}) {
      TTransferArea* pair = Add();
      pair->Source()->SetOptimizeLevel(1);
      pair->Dest()->SetFlipH(flipH);
      pair->Dest()->SetFlipV(flipV);
      pair->Transfer(1);
      const TBitmap32& layer = pair->Dest()->BitmapLayer()->Bitmap;
      for (int32_t y = 0; y < 25; ++y)
        for (int32_t x = 0; x < 50; ++x)
          ASSERT_EQ(layer.Pixel(x, y), ref.Pixel(flipH ? 49 - x : x, flipV ? 24 - y : y))
              << "flipH " << flipH << " flipV " << flipV << " at " << x << "," << y;
    }
}

TEST_F(AreaTransfer, MaskIntensityBecomesTheLayerAlpha) {
  TTransferArea* plain = Add();
  plain->Source()->SetOptimizeLevel(1);
  plain->Transfer(1);

  TTransferArea* pair = Add();
  pair->Source()->SetOptimizeLevel(1);
  TBitmap32 mask(3, 1);
  mask.SetPixel(0, 0, 0xFFFFFFFF);  // opaque
  mask.SetPixel(1, 0, 0x00808080);  // intensity 128; the mask's own alpha does not count
  mask.SetPixel(2, 0, 0xFF000000);  // transparent
  pair->Dest()->SetAlphaBitmap(mask);
  // The refresh is needed: SetAlphaBitmap alone does not rebuild the mask the transfer applies.
  pair->Dest()->RefreshRescaledAlpha();
  pair->Transfer(1);

  const TBitmap32& layer = pair->Dest()->BitmapLayer()->Bitmap;
  const TBitmap32& ref = plain->Dest()->BitmapLayer()->Bitmap;
  for (int32_t y = 0; y < 25; ++y)
    for (int32_t x = 0; x < 50; ++x) {
      // 3 mask columns over 50: sx = 0.06, so columns 0-16, 17-33, 34-49.
      const uint32_t alpha = x < 17 ? 255 : x < 34 ? 128 : 0;
      // The RGB must match the unmasked reference, with only the alpha byte taken from the mask's
      // intensity.
      ASSERT_EQ(layer.Pixel(x, y), WithAlpha(ref.Pixel(x, y), alpha)) << x << "," << y;
    }
}

// Whether the colour pipeline runs is the source's OptimizeLevel; the values
// are the destination's. The source rectangle is pure red.
struct ColourCase {
  int32_t sourceLevel;
  int32_t destLevel;
  int32_t luma;
  int32_t brightness;
  TColor32 expected;
};

// A source level at or below 0 runs the pipeline with the destination's luma and brightness.
// Levels 1 and 2 skip it whatever the destination holds, and the destination's own level (5, 0,
// -3) plays no part. On pure red, luma 50 gives 0xFF800000, and brightness -100 afterwards turns
// it black.
TEST_F(AreaTransfer, SourceOptimizeLevelBelowOneRunsTheDestinationColourPipeline) {
  src->Bitmap().Clear(0xFFFF0000);
  const std::vector<ColourCase> cases{
      {0, 5, 50, 0, 0xFF800000},       // luma 50 halves the lightness
      {-1, 0, 100, -100, 0xFF000000},  // the tone table after it
      {0, 0, 100, 0, 0xFFFF0000},      // defaults keep pure red
      {1, 0, 50, -100, 0xFFFF0000},    // skipped
      {2, -3, 50, 0, 0xFFFF0000},
  };
  for (const auto& c : cases) {
    TTransferArea* pair = Add();
    pair->Source()->SetOptimizeLevel(c.sourceLevel);
    pair->Dest()->SetOptimizeLevel(c.destLevel);
    pair->Dest()->SetLuma(c.luma);
    pair->Dest()->SetBrightness(c.brightness);
    pair->Transfer(1);
    EXPECT_EQ(pair->Dest()->BitmapLayer()->Bitmap, TBitmap32(50, 25, c.expected))
        << "source level " << c.sourceLevel << " luma " << c.luma << " brightness " << c.brightness;
  }
}

TEST_F(AreaTransfer, ColourPipelineAppliesHslThenToneOnRandomPictures) {
  TTransferArea* pair = Add();
  TCopyArea* d = pair->Dest();
  d->SetHue(90);
  d->SetSaturation(40);
  d->SetLuma(70);
  d->SetContrast(30);
  d->SetGamma(-20);
  // The source keeps its default level 0, so the destination's colour values are applied.
  pair->Transfer(1);

  TBitmap32 copy(50, 25);
  ScaledCopyNearest(copy, copy.BoundsRect(), src->Bitmap(), TRect{20, 40, 220, 140});
  TBitmap32 expected = copy;
  // The expected picture is built in the same order as the transfer: a nearest-neighbour copy,
  // then HSL with luma 70, saturation 40 and hue 90, then the destination's tone table.
  ApplyHSL(expected, expected, 70, 40, 90);
  ApplyToneTable(expected, d->ToneTable().data());
  EXPECT_EQ(d->BitmapLayer()->Bitmap, expected);

  // The other order gives another picture, so the check above tells them apart.
  TBitmap32 swapped = copy;
  ApplyToneTable(swapped, d->ToneTable().data());
  ApplyHSL(swapped, swapped, 70, 40, 90);
  EXPECT_FALSE(swapped == expected);
}

// The empty destination {5, 5, 5, 5} leaves the layer empty and throws nothing. Detection still
// takes the 200-pixel-wide background from the source rectangle.
TEST_F(AreaTransfer, EmptyDestinationChangesNothingButDetectionStillRuns) {
  TTransferArea* pair = Add(TRect{10, 20, 110, 70}, TRect{5, 5, 5, 5});
  pair->Source()->SetDetectionMode(1);
  EXPECT_NO_THROW(pair->Transfer(1));
  EXPECT_TRUE(pair->Dest()->BitmapLayer()->Bitmap.Empty());
  EXPECT_EQ(pair->Source()->background().Width(), 200);
}

TEST_F(AreaTransfer, FailedFrameLeavesTheLayerAndEscapesNothing) {
  TTransferArea* pair = Add();
  TCopyArea* s = pair->Source();
  s->SetDetectionMode(1);
  pair->Transfer(1);
  const TBitmap32 layer = pair->Dest()->BitmapLayer()->Bitmap;
  const TBitmap32 background = s->background();
  ASSERT_EQ(s->RefreshCountdown(), 1);

  // The source rectangle (20, 40, 220, 140) now reaches outside the picture.
  src->Bitmap().SetSize(100, 100);
  EXPECT_NO_THROW(pair->Transfer(1));
  EXPECT_EQ(pair->Dest()->BitmapLayer()->Bitmap, layer);
  // The detection stage was abandoned with the rest of the frame.
  EXPECT_EQ(s->RefreshCountdown(), 1);
  EXPECT_EQ(s->background(), background);
}

// While suspended, both TransferAll and a direct pair Transfer do nothing: no party link, and the
// layer stays zero-filled. Once resumed, the picture arrives. A source marked for deletion is then
// skipped, so the new random picture never reaches the layer.
TEST_F(AreaTransfer, MarkedSourceOrSuspendedCollectionTransfersNothing) {
  TTransferArea* pair = Add();
  pair->Source()->SetOptimizeLevel(1);
  areas->SetSuspendTransfer(true);
  areas->TransferAll();
  pair->Transfer(1);
  EXPECT_EQ(pair->Source()->TransferParty(), nullptr);
  EXPECT_EQ(pair->Dest()->BitmapLayer()->Bitmap, TBitmap32(50, 25, 0));

  areas->SetSuspendTransfer(false);
  areas->TransferAll();
  const TBitmap32 layer = pair->Dest()->BitmapLayer()->Bitmap;
  EXPECT_EQ(layer.Pixel(0, 0), src->Bitmap().Pixel(20, 40));

  FillRandom(src->Bitmap(), 99);
  pair->Source()->SetMarkForDeletion(true);
  areas->TransferAll();
  EXPECT_EQ(pair->Dest()->BitmapLayer()->Bitmap, layer);
}

TEST_F(AreaTransfer, TransferDirections) {
  TTransferArea* pair = Add();
  // Direction 2 fills the source's layer from the composition picture.
  pair->Dest()->SetOptimizeLevel(1);
  pair->Transfer(2);
  EXPECT_EQ(pair->Source()->BitmapLayer()->Bitmap, TBitmap32(100, 50, 0xFF808080));
  EXPECT_EQ(pair->Dest()->BitmapLayer()->Bitmap, TBitmap32(50, 25, 0));
  // Other directions do nothing.
  pair->Transfer(0);
  pair->Transfer(3);
  EXPECT_EQ(pair->Dest()->BitmapLayer()->Bitmap, TBitmap32(50, 25, 0));
}

// ------------------------------------------------------------- detection

class AreaDetection : public AreasFixture {
 protected:
  void SetUp() override {
    AreasFixture::SetUp();
    src->Bitmap().Clear(kGrey);
    pair = Add();  // source rectangle (20, 40, 220, 140) of the picture
    s = pair->Source();
    // Level 2 keeps the colour pipeline out of every frame of the detection tests.
    s->SetOptimizeLevel(2);
  }
  // Changes n pixels of the watched rectangle by 128 intensity levels.
  void Change(int32_t first, int32_t n) {
    // The watched rectangle starts at picture (20, 40), so picture pixel (30 + i, 50) is rectangle
    // pixel (10 + i, 10).
    for (int32_t i = first; i < first + n; ++i) src->Bitmap().SetPixel(30 + i, 50, kLight);
  }
  void Frame() { areas->TransferAll(); }

  static constexpr TColor32 kGrey = 0xFF404040;   // intensity 64
  static constexpr TColor32 kLight = 0xFFC0C0C0;  // intensity 192
  TTransferArea* pair = nullptr;
  TCopyArea* s = nullptr;
};

TEST_F(AreaDetection, ModeOneComparesEachFrameWithThePreviousOne) {
  s->SetDetectionMode(1);
  // Area is the watched rectangle's pixel count, 200 x 100 = 20000. Ten pixels that changed by 128
  // levels land in histogram bin 128.
  Frame();  // nothing to compare with yet: this frame becomes the background
  EXPECT_EQ(s->Changes().Area, 0);
  EXPECT_EQ(s->background(), TBitmap32(200, 100, kGrey));
  EXPECT_EQ(s->RefreshCountdown(), 1);

  Change(0, 10);
  Frame();
  EXPECT_EQ(s->Changes().Area, 20000);
  EXPECT_EQ(s->Changes().ChangedPixels, 10);
  EXPECT_EQ(s->Changes().Histogram[128], 10);
  EXPECT_EQ(s->Changes().Histogram[0], 255);
  // In mode 1 the frame just measured becomes the background, so the next unchanged frame counts
  // no changed pixels.
  EXPECT_EQ(s->background().Pixel(10, 10), kLight);

  Frame();
  EXPECT_EQ(s->Changes().ChangedPixels, 0);
}

// In mode n the background is taken on frames where k is a multiple of n, and the countdown runs
// n, n - 1, … 1. Each frame writes its number k into the pixel that becomes background (0, 0). For
// n = 3: frame 1 has countdown 2 and no background; frame 3 resets it to 3 and stores mark 3,
// which frame 5 still shows.
TEST_F(AreaDetection, ModeNRetakesTheBackgroundEveryNFrames) {
  for (int32_t n : {1, 2, 3}) {
    TTransferArea* p = Add();
    TCopyArea* a = p->Source();
    a->SetOptimizeLevel(1);
    a->SetDetectionMode(n);
    for (int32_t k = 1; k <= 2 * n; ++k) {
      src->Bitmap().SetPixel(20, 40, 0xFF000000u | static_cast<TColor32>(k));  // a mark of the frame
      p->Transfer(1);
      EXPECT_EQ(a->background().Empty(), k < n) << "mode " << n << " frame " << k;
      EXPECT_EQ(a->RefreshCountdown(), k % n == 0 ? n : n - k % n) << "mode " << n << " frame " << k;
      if (k >= n) {
        EXPECT_EQ(a->background().Pixel(0, 0), 0xFF000000u | static_cast<TColor32>(k / n * n));
      }
    }
  }
}

// Mode 0 keeps the first background until UpdateBackgroundNow is set. The frame that retakes it is
// measured against the old one, giving 10 + 5 = 15 changes. The flag then clears, and the new
// background holds the light pixel at (24, 10).
TEST_F(AreaDetection, ModeZeroMeasuresTheFrameThatRetakesTheBackgroundAgainstTheOldOne) {
  s->SetDetectionMode(0);
  Frame();  // no background: taken now
  EXPECT_EQ(s->background(), TBitmap32(200, 100, kGrey));
  EXPECT_FALSE(s->UpdateBackgroundNow());
  EXPECT_EQ(s->Changes().Area, 0);

  Change(0, 10);
  Frame();
  EXPECT_EQ(s->Changes().ChangedPixels, 10);
  EXPECT_EQ(s->background(), TBitmap32(200, 100, kGrey));  // kept

  s->SetUpdateBackgroundNow(true);
  Change(10, 5);
  Frame();
  EXPECT_EQ(s->Changes().ChangedPixels, 15);  // still against the old background
  EXPECT_FALSE(s->UpdateBackgroundNow());
  EXPECT_EQ(s->background().Pixel(24, 10), kLight);

  Frame();
  EXPECT_EQ(s->Changes().ChangedPixels, 0);
}

// Two identical frames give a vector of 0.6941253. A threshold equal to it raises nothing, and one
// just below raises on every frame. The handler gets the sender and the source picture by
// reference. Mode -1 raises nothing, even with threshold -5.
TEST_F(AreaDetection, MotionIsAVectorStrictlyAboveTheThreshold) {
  s->SetDetectionMode(1);
  s->SetMotionThreshold(1000);
  std::vector<float> vectors;
  s->OnMotionDetected = [&](TCopyArea* sender, TChangeVector changes, const TBitmap32& srcbmp) {
    EXPECT_EQ(sender, s);
    EXPECT_EQ(&srcbmp, &src->Bitmap());
    vectors.push_back(changes.Vector);
  };
  Frame();
  Frame();
  const float identical = s->Changes().Vector;
  EXPECT_FLOAT_EQ(identical, 0.6941253f);
  EXPECT_TRUE(vectors.empty());

  s->SetMotionThreshold(identical);
  Frame();
  EXPECT_TRUE(vectors.empty());

  s->SetMotionThreshold(identical - 0.001);
  Frame();
  Frame();
  EXPECT_EQ(vectors, (std::vector<float>{identical, identical}));

  // Detection off raises nothing, whatever the threshold.
  vectors.clear();
  s->SetDetectionMode(-1);
  s->SetMotionThreshold(-5);
  Frame();
  EXPECT_TRUE(vectors.empty());
}

// ResetMaxima zeroes the area's maxima, while the copy in Changes() keeps MaxChangedPixels 10. On
// the next unchanged frame, 0.99609375 becomes the new maximum mean in both places, but the
// vector's MaxChangedPixels stays 10.
TEST_F(AreaDetection, MaximaGrowUntilResetWhileTheVectorKeepsItsCopies) {
  s->SetDetectionMode(1);
  s->SetMotionThreshold(1000);
  Frame();
  Change(0, 10);
  Frame();
  EXPECT_EQ(s->maxchange(), 10);
  EXPECT_EQ(s->Changes().MaxChangedPixels, 10);
  EXPECT_EQ(s->maxOfMean(), 265.0f / 256.0f);
  EXPECT_EQ(s->Changes().MaxMean, 265.0f / 256.0f);
  EXPECT_EQ(s->maxofmotionvector(), s->Changes().Vector);

  s->ResetMaxima();
  EXPECT_EQ(s->maxchange(), 0);
  EXPECT_EQ(s->maxOfMean(), 0.0f);
  EXPECT_EQ(s->maxofmotionvector(), 0.0f);
  EXPECT_EQ(s->Changes().MaxChangedPixels, 10);

  Frame();  // unchanged picture: no changed pixels, a lower mean
  EXPECT_EQ(s->maxchange(), 0);
  EXPECT_EQ(s->Changes().MaxChangedPixels, 10);
  EXPECT_EQ(s->maxOfMean(), 0.99609375f);
  EXPECT_EQ(s->Changes().MaxMean, 0.99609375f);
}

// The event fires on every frame while the action script is suspended. Once resumed, one frame
// shows one balloon, with the title and text upper-cased and the duration kept.
TEST_F(AreaDetection, SuspendMotionActionKeepsTheScriptFromRunningButNotTheEvent) {
  FakeTray tray;
  s->MotionAction()->SetTrayIcon(&tray);
  s->SetActionString("TrayMessage Orvane,Motion Detected!,5000");
  s->SetDetectionMode(1);
  s->SetMotionThreshold(-1);
  s->SetSuspendMotionAction(true);
  int events = 0;
  s->OnMotionDetected = [&](TCopyArea*, TChangeVector, const TBitmap32&) { ++events; };
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(events, 3);
  EXPECT_TRUE(tray.balloons.empty());

  s->SetSuspendMotionAction(false);
  Frame();
  EXPECT_EQ(events, 4);
  EXPECT_EQ(tray.balloons, (std::vector<std::string>{"ORVANE|MOTION DETECTED!|5000"}));
  s->MotionAction()->SetTrayIcon(nullptr);
}

// Three kinds of throw are tested: the library's error type, a standard exception and a plain int.
// Transfer contains each. The grey destination picture stands, but the background, countdown and
// preview upkeep after the handler never run.
TEST_F(AreaDetection, FailingMotionHandlerAbandonsTheRestOfTheStage) {
  const std::vector<std::function<void()>> failures{
      [] { throw EOrvaneError("handler failed"); },
      [] { throw std::runtime_error("handler failed"); },
      [] { throw 42; },
  };
  for (size_t i = 0; i < failures.size(); ++i) {
    TTransferArea* p = Add();
    TCopyArea* a = p->Source();
    TBitmap32 preview(3, 3, 0xFF010203);
    a->SetPreviewBitmap(&preview);
    a->SetDetectionMode(1);
    a->SetMotionThreshold(-1);
    a->OnMotionDetected = [&](TCopyArea*, TChangeVector, const TBitmap32&) { failures[i](); };
    EXPECT_NO_THROW(p->Transfer(1)) << i;
    // The picture work before it stands; upkeep and preview did not happen.
    EXPECT_EQ(p->Dest()->BitmapLayer()->Bitmap.Pixel(0, 0), kGrey) << i;
    EXPECT_TRUE(a->background().Empty()) << i;
    EXPECT_EQ(a->RefreshCountdown(), 1) << i;
    EXPECT_EQ(preview, TBitmap32(3, 3, 0xFF010203)) << i;
  }
}

// Without DisplayMotion the histogram bitmap is left as it was. With it on, the background turns
// black. The 7 pixels at level 128 draw a bar in column 133 from row 129 up to row 123, which is 7
// rows, leaving row 122 black.
TEST_F(AreaDetection, StatisticsOverlayIsDrawnOnlyWhenAsked) {
  TBitmap32 histogram(300, 130, 0xFF123456);
  s->SetHistogramBitmap(&histogram);
  s->SetDetectionMode(1);
  Frame();
  Change(0, 10);
  Frame();
  EXPECT_EQ(histogram, TBitmap32(300, 130, 0xFF123456));

  s->SetDisplayMotion(true);
  Change(0, 10);  // the same pixels again: no change against the last frame
  Change(10, 7);
  Frame();
  EXPECT_EQ(histogram.Pixel(0, 0), 0xFF000000u);
  // The bar of difference level 128 holds this frame's 7 changed pixels.
  EXPECT_EQ(histogram.Pixel(128 + 5, 129), 0xFF007F00u);
  EXPECT_EQ(histogram.Pixel(128 + 5, 123), 0xFF007F00u);
  EXPECT_EQ(histogram.Pixel(128 + 5, 122), 0xFF000000u);
}

// The collection's preview setting reaches the pair already listed and its source. Each frame
// copies the background into the preview: empty while detection is off, then 200 x 100 grey.
// OnChange fires once per frame. Passing null detaches the preview.
TEST_F(AreaDetection, PreviewReceivesTheBackgroundEveryFrameWhateverTheMode) {
  TBitmap32 preview(3, 3, 0xFF010203);
  int repaints = 0;
  preview.OnChange = [&] { ++repaints; };
  areas->SetPreviewBitmap(&preview);  // reaches the existing pair
  EXPECT_EQ(pair->PreviewBitmap(), &preview);
  EXPECT_EQ(s->PreviewBitmap(), &preview);

  Frame();  // detection off: the empty background
  EXPECT_TRUE(preview.Empty());
  s->SetDetectionMode(1);
  Frame();
  EXPECT_EQ(preview, TBitmap32(200, 100, kGrey));
  EXPECT_EQ(repaints, 2);
  areas->SetPreviewBitmap(nullptr);
  EXPECT_EQ(s->PreviewBitmap(), nullptr);
}

}  // namespace
