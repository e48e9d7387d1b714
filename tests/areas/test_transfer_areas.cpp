// The transfer area model: naming, properties and their side effects, the two
// coordinate systems, the frame's reports, deletion and removal notices.
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "actions/actionEngineImpl.h"
#include "engine/Exceptions.h"
#include "test_transfer_areas_support.h"

using namespace areas_test;

namespace {

using AreasModel = AreasFixture;

// Names use the base name plus the current count of pairs, not the creation counter. The label
// shows the name upper-cased and padded with a space on each side. The frame's hint repeats the
// name. ID is the creation counter value, shared by both sides of a pair. A source starts with no
// transfer party.
TEST_F(AreasModel, AddAreaNamesByTheCurrentCountAndListsSourceNames) {
  TTransferArea* a0 = Add();
  TTransferArea* a1 = Add();
  EXPECT_EQ(a0->ResourceName(), "AREA 0");
  EXPECT_EQ(a1->Source()->ResourceName(), "AREA 1");
  EXPECT_EQ(a1->Dest()->ResourceName(), "AREA 1");
  EXPECT_EQ(a1->Dest()->NameLabel()->text(), " AREA 1 ");
  EXPECT_EQ(a1->Source()->Selection()->Hint(), "AREA 1");
  EXPECT_TRUE(a1->Source()->Selection()->ShowHint());
  EXPECT_EQ(a0->Source()->ID(), 0);
  EXPECT_EQ(a1->Dest()->ID(), 1);
  EXPECT_EQ(a1->Source()->TransferAreas(), areas.get());
  EXPECT_EQ(a1->Dest()->TransferArea(), a1);
  EXPECT_EQ(a1->Source()->TransferParty(), nullptr);

  // The number is the count, not the creation counter: names repeat.
  areas->DeleteArea(a0->Source());
  // After a0 is deleted the count is 1, so a2 is named "AREA 1", the same as a1. Its ID is 2
  // because the creation counter has gone on to 3.
  TTransferArea* a2 = Add();
  EXPECT_EQ(a2->ResourceName(), "AREA 1");
  EXPECT_EQ(a2->Source()->ID(), 2);
  EXPECT_EQ(areas->CreationCounter(), 3);
  // A custom base name takes the same count suffix: "clone" with 2 pairs already listed gives
  // "clone 2", and the label upper-cases it to " CLONE 2 ".
  TTransferArea* clone = Add(TRect{0, 0, 20, 20}, TRect{0, 0, 20, 20}, QStringLiteral("clone"));
  EXPECT_EQ(clone->ResourceName(), "clone 2");
  EXPECT_EQ(clone->Dest()->NameLabel()->text(), " CLONE 2 ");

  // The list is replaced and names the source sides with their pairs.
  a1->Source()->SetResourceName(QStringLiteral("renamed"));
  // The vector starts with a stale entry to show that ListNames replaces the contents rather than
  // appending. The entries follow list order (a1, a2, clone). Each takes its name from the source
  // side, here "renamed", and points at the pair.
  std::vector<TAreaName> list{{QStringLiteral("stale"), nullptr}};
  areas->ListNames(&list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Name, "renamed");
  EXPECT_EQ(list[0].Area, a1);
  EXPECT_EQ(list[1].Area, a2);
  EXPECT_EQ(list[2].Area, clone);
  // A null list pointer is expected to be accepted; the test checks only that the call returns
  // normally.
  areas->ListNames(nullptr);

  // GetArea indexes by list position, so after a0's removal index 1 is a2. Index 3 (equal to
  // Count) and -1 both throw std::out_of_range.
  EXPECT_EQ(areas->GetArea(1), a2);
  EXPECT_THROW(areas->GetArea(3), std::out_of_range);
  EXPECT_THROW(areas->GetArea(-1), std::out_of_range);
}

// Hue 180, luma 100 and saturation 100 are the neutral stored colour values. Brightness, contrast
// and gamma of 0 give the identity tone table checked at the end. DetectionMode -1 is detection
// off.
TEST_F(AreasModel, FreshCopyAreaHasItsInitialState) {
  TCopyArea* a = Add()->Dest();
  EXPECT_FALSE(a->SelectionVisible());
  EXPECT_TRUE(a->LabelVisible());
  EXPECT_TRUE(a->bip());
  EXPECT_EQ(a->Alpha(), 255);
  EXPECT_EQ(a->Angle(), 0.0);
  EXPECT_EQ(a->BlendMode(), 0);
  EXPECT_EQ(a->Hue(), 180);
  EXPECT_EQ(a->Luma(), 100);
  EXPECT_EQ(a->Saturation(), 100);
  EXPECT_EQ(a->Brightness(), 0);
  EXPECT_EQ(a->Contrast(), 0);
  EXPECT_EQ(a->Gamma(), 0);
  EXPECT_EQ(a->DetectionMode(), -1);
  EXPECT_EQ(a->RefreshCountdown(), -1);
  EXPECT_EQ(a->OptimizeLevel(), 0);
  EXPECT_FALSE(a->Locked() || a->FlipH() || a->FlipV() || a->OptimizedTransfer() || a->DisplayMotion() ||
               a->UpdateBackgroundNow() || a->SuspendMotionAction() || a->MarkForDeletion());
  EXPECT_TRUE(a->background().Empty());
  EXPECT_EQ(a->MotionThreshold(), 0.0f);
  EXPECT_EQ(a->maxchange(), 0);
  EXPECT_NE(a->MotionAction(), nullptr);
  EXPECT_TRUE(a->ActionString().empty());
  // Each entry i maps to i, which is the table that zero brightness, contrast and gamma produce.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(a->ToneTable()[i], i) << i;

  // The frame shows although the flag is False; the label shows the name.
  EXPECT_TRUE(a->Selection()->VisibleFlag());
  // The destination frame is a child widget of the composition view, not of the area.
  EXPECT_EQ(a->Selection()->parentWidget(), dst.get());
  EXPECT_FALSE(a->NameLabel()->isHidden());
  EXPECT_EQ(a->Selection()->cursor().shape(), Qt::PointingHandCursor);

  // The layer lies on the view at the frame, sized like it, drawn blended.
  const auto& layer = a->BitmapLayer();
  // The layer position is the destination frame's top-left (0, 0). Its 50 x 25 size comes from the
  // default destination rectangle {0, 0, 50, 25}. RescaledAlpha is kept at the same size as the
  // layer.
  EXPECT_TRUE(HasLayer(*dst, layer.get()));
  EXPECT_EQ(layer->Position, (TPoint{0, 0}));
  EXPECT_EQ(layer->Bitmap.Width(), 50);
  EXPECT_EQ(layer->Bitmap.Height(), 25);
  EXPECT_EQ(layer->Bitmap.DrawMode(), TDrawMode::dmBlend);
  EXPECT_EQ(layer->MasterAlpha, 255);
  EXPECT_EQ(a->RescaledAlpha().Width(), 50);
  EXPECT_EQ(a->RescaledAlpha().Height(), 25);

  // The source side keeps the initial mask: 64 x 64 of transparent white.
  const TBitmap32& mask = Add()->Source()->AlphaBitmap();
  // Only the destination takes a white mask sized like the source picture. The source side keeps
  // this 64 x 64 mask, whose alpha byte is 0.
  EXPECT_EQ(mask.Width(), 64);
  EXPECT_EQ(mask.Height(), 64);
  EXPECT_EQ(mask.Pixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(mask.Pixel(63, 63), 0x00FFFFFFu);
}

// Both a view with a zero client size and a null view make the constructor throw EOrvaneError. The
// checks afterwards require that the failed construction left no layer and no child widget behind.
TEST_F(AreasModel, ViewWithoutClientAreaIsRefusedAndLeavesNothing) {
  TImgView32 empty;
  empty.resize(0, 0);
  empty.Bitmap().SetSize(10, 10);
  EXPECT_THROW({ TSourceCopyArea area(&empty, TRect{0, 0, 5, 5}, QStringLiteral("x")); }, EOrvaneError);
  EXPECT_THROW({ TSourceCopyArea area(nullptr, TRect{0, 0, 5, 5}, QStringLiteral("x")); }, EOrvaneError);
  EXPECT_EQ(empty.LayerCount(), 0);
  EXPECT_TRUE(empty.children().isEmpty());
}

// Tone table figures after one setter on a fresh area.
struct ToneCase {
  const char* name;
  // set applies exactly one setter to a fresh destination area. entries are then looked up in its
  // tone table.
  std::function<void(TCopyArea&)> set;
  std::vector<std::pair<int, int>> entries;  // index, value
};

TEST_F(AreasModel, BrightnessContrastGammaRebuildTheToneTable) {
  // Worked values: brightness 50 lifts 0 to 128 and saturates 128 at 255. Brightness 100 and -100
  // flatten the table to 255 and 0. Contrast -100 flattens it to 128. Gamma 100 keeps 255 but
  // drops 128 to 0. Gamma -100 lifts 1 to 147.
  const std::vector<ToneCase> cases{
      {"brightness 50", [](TCopyArea& a) { a.SetBrightness(50); }, {{0, 128}, {128, 255}, {255, 255}}},
      {"brightness 100", [](TCopyArea& a) { a.SetBrightness(100); }, {{0, 255}, {77, 255}, {255, 255}}},
      {"brightness -100", [](TCopyArea& a) { a.SetBrightness(-100); }, {{0, 0}, {200, 0}, {255, 0}}},
      {"contrast -100", [](TCopyArea& a) { a.SetContrast(-100); }, {{0, 128}, {100, 128}, {255, 128}}},
      {"gamma 100", [](TCopyArea& a) { a.SetGamma(100); }, {{128, 0}, {192, 15}, {255, 255}}},
      {"gamma -100", [](TCopyArea& a) { a.SetGamma(-100); }, {{0, 0}, {1, 147}, {255, 255}}},
  };
  for (const auto& c : cases) {
    TCopyArea* a = Add()->Dest();
    c.set(*a);
    for (const auto& [index, value] : c.entries) EXPECT_EQ(a->ToneTable()[index], value) << c.name << " [" << index << "]";
    // Hue, saturation and luma only store.
    const TToneTable before = a->ToneTable();
    a->SetHue(0);
    a->SetLuma(10);
    a->SetSaturation(0);
    EXPECT_EQ(a->ToneTable(), before) << c.name;
    // ResetEffects must restore the identity table whichever setter changed it.
    a->ResetEffects();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(a->ToneTable()[i], i) << c.name << " after reset, entry " << i;
  }
}

TEST_F(AreasModel, SettersReachTheLayerAndTheDetectionState) {
  TCopyArea* a = Add()->Dest();
  const auto& layer = a->BitmapLayer();

  // SetAlpha writes both the layer's MasterAlpha and the layer bitmap's own master alpha.
  a->SetAlpha(192);
  EXPECT_EQ(layer->MasterAlpha, 192);
  EXPECT_EQ(layer->Bitmap.MasterAlpha(), 192);
  a->SetAlpha(300);  // the blend formulas use the low byte
  EXPECT_EQ(a->Alpha(), 300);
  // The area keeps 300 as given, while the layer holds 300 mod 256 = 44.
  EXPECT_EQ(layer->MasterAlpha, 44);

  // The area stores the angle as a double; the layer keeps a float, so the comparison is against
  // 12.345f.
  a->SetAngle(12.345);
  EXPECT_EQ(a->Angle(), 12.345);
  EXPECT_EQ(layer->Angle, 12.345f);

  // The blend mode goes to the layer, while the bitmap's draw mode must stay dmBlend for the mode
  // to take effect.
  a->SetBlendMode(13);
  EXPECT_EQ(layer->BlendMode, 13);
  EXPECT_EQ(layer->Bitmap.DrawMode(), TDrawMode::dmBlend);

  // Setting the detection mode restarts RefreshCountdown at the mode value: 5 gives 5, and 0 gives
  // 0.
  a->SetDetectionMode(5);
  EXPECT_EQ(a->RefreshCountdown(), 5);
  a->SetDetectionMode(0);
  EXPECT_EQ(a->RefreshCountdown(), 0);

  // The threshold is narrowed to float on store, and the same float is copied into the change
  // vector's Threshold.
  a->SetMotionThreshold(1.2 * 0.6941253);
  EXPECT_EQ(a->MotionThreshold(), static_cast<float>(1.2 * 0.6941253));
  EXPECT_EQ(a->Changes().Threshold, a->MotionThreshold());
}

// CopyEffectsFrom copies through the setters, so the layer fields (MasterAlpha, Angle, BlendMode)
// follow the copied values. The tone table is rebuilt to match the source's.
TEST_F(AreasModel, ResetEffectsAndCopyEffectsFromGoThroughTheSetters) {
  TTransferArea* pair = Add();
  TCopyArea* from = pair->Dest();
  from->SetAlpha(10);
  from->SetAngle(33.5);
  from->SetBlendMode(7);
  from->SetHue(90);
  from->SetSaturation(40);
  from->SetLuma(60);
  from->SetBrightness(20);
  from->SetContrast(-30);
  from->SetGamma(50);
  from->SetFlipH(true);

  TCopyArea* to = Add()->Dest();
  to->CopyEffectsFrom(from);
  EXPECT_EQ(to->Alpha(), 10);
  EXPECT_EQ(to->BitmapLayer()->MasterAlpha, 10);
  EXPECT_EQ(to->BitmapLayer()->Angle, 33.5f);
  EXPECT_EQ(to->BitmapLayer()->BlendMode, 7);
  EXPECT_EQ(to->Hue(), 90);
  EXPECT_EQ(to->Saturation(), 40);
  EXPECT_EQ(to->Luma(), 60);
  EXPECT_EQ(to->Tone().Brightness(), 20);
  EXPECT_EQ(to->Contrast(), -30);
  EXPECT_EQ(to->Gamma(), 50);
  EXPECT_EQ(to->ToneTable(), from->ToneTable());
  EXPECT_FALSE(to->FlipH());  // flips are not effects
  // A null source is accepted and leaves every value as it was, so alpha stays 10.
  to->CopyEffectsFrom(nullptr);
  EXPECT_EQ(to->Alpha(), 10);

  // ResetEffects raises OnClick once, with the area as sender. It then returns each effect and its
  // layer field to the fresh-area defaults.
  int clicks = 0;
  to->OnClick = [&](TCopyArea* sender) {
    EXPECT_EQ(sender, to);
    ++clicks;
  };
  to->ResetEffects();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(to->Alpha(), 255);
  EXPECT_EQ(to->BitmapLayer()->MasterAlpha, 255);
  EXPECT_EQ(to->BitmapLayer()->Angle, 0.0f);
  EXPECT_EQ(to->BlendMode(), 0);
  EXPECT_EQ(to->Hue(), 180);
  EXPECT_EQ(to->Saturation(), 100);
  EXPECT_EQ(to->Luma(), 100);
  EXPECT_EQ(to->Gamma(), 0);
}

// BitmapRect = the frame bounds times the scale, rounded half to even.
struct RectCase {
  int32_t pictureWidth, pictureHeight;  // on a 320 x 240 view
  TRect frame;
  TRect expected;
};

TEST_F(AreasModel, BitmapRectRoundsHalvesToEven) {
  const std::vector<RectCase> cases{
      {800, 600, {10, 10, 110, 60}, {25, 25, 275, 150}},  // scale 2.5
      {160, 120, {5, 7, 15, 13}, {2, 4, 8, 6}},          // 0.5: 2.5, 3.5, 7.5, 6.5
      {480, 360, {1, 3, 5, 7}, {2, 4, 8, 10}},            // 1.5: 1.5, 4.5, 7.5, 10.5
      {320, 240, {0, 0, 320, 240}, {0, 0, 320, 240}},
      {0, 0, {10, 10, 20, 20}, {0, 0, 0, 0}},            // no picture: scale 0
  };
  for (const auto& c : cases) {
    // Each case builds its own view, so the scale is the picture size over the 320 x 240 client
    // size. A zero picture gives scale 0 and an all-zero BitmapRect. The Selection getters report
    // the frame in view coordinates, unscaled.
    TImgView32 view;
    view.resize(320, 240);
    view.Bitmap().SetSize(c.pictureWidth, c.pictureHeight);
    TSourceCopyArea a(&view, c.frame, QStringLiteral("a"));
    EXPECT_EQ(a.ScaleX(), c.pictureWidth / 320.0);
    EXPECT_EQ(a.BitmapRect(), c.expected) << c.pictureWidth << "x" << c.pictureHeight;
    EXPECT_EQ(a.SelectionLeft(), c.frame.Left);
    EXPECT_EQ(a.SelectionWidth(), c.frame.Right - c.frame.Left);
    EXPECT_EQ(a.SelectionHeight(), c.frame.Bottom - c.frame.Top);
  }
}

// A frame placed partly outside its 320 x 240 view, then reported moved or sized.
struct ClampCase {
  TRect frame;  // as placed (may reach outside)
  TRect expected;
};

TEST_F(AreasModel, SyncSelectionClampsTheFrameToTheView) {
  const std::vector<ClampCase> cases{
      {{-20, -5, 80, 45}, {0, 0, 100, 50}},        // snaps back, keeps its size
      {{300, 200, 400, 300}, {300, 200, 320, 240}},  // narrowed to the view
      {{-10, 230, 40, 260}, {0, 230, 50, 240}},
      {{10, 10, 60, 60}, {10, 10, 60, 60}},
  };
  for (bool sized : {false, true}) {
    for (const auto& c : cases) {
      // The source frame is 10 x 10, so a resize shows up as a new layer width. The source scale
      // is 2 (640 / 320), so BitmapRect is the clamped frame doubled.
      TCopyArea* a = Add(TRect{0, 0, 10, 10})->Source();
      // SetBoundsRect places the frame without clamping. Only the moved or sized report clamps it
      // to the view and raises OnAreaChanged, exactly once per report.
      a->Selection()->SetBoundsRect(c.frame);
      int events = 0;
      a->OnAreaChanged = [&](TCopyArea*) { ++events; };
      if (sized)
        a->Selection()->OnSized(a->Selection());
      else
        a->Selection()->OnMoved(a->Selection());
      EXPECT_EQ(events, 1);
      EXPECT_EQ(a->FrameBounds(), c.expected) << (sized ? "sized " : "moved ") << c.frame.Left << "," << c.frame.Top;
      EXPECT_EQ(a->Selection()->BoundsRect(), c.expected);
      // For example, the frame {300, 200, 400, 300} clamps to {300, 200, 320, 240}, which becomes
      // {600, 400, 640, 480} in picture coordinates.
      const TRect doubled{c.expected.Left * 2, c.expected.Top * 2, c.expected.Right * 2, c.expected.Bottom * 2};
      EXPECT_EQ(a->BitmapRect(), doubled);
      EXPECT_EQ(a->BitmapLayer()->Position, (TPoint{c.expected.Left, c.expected.Top}));
      // Only sizing resizes the layer bitmap and its mask.
      const int32_t layerWidth = sized ? c.expected.Right - c.expected.Left : 10;
      // A move keeps the 10-pixel width set at creation, while sizing takes the clamped width,
      // e.g. 100 for the first case.
      EXPECT_EQ(a->BitmapLayer()->Bitmap.Width(), layerWidth);
      EXPECT_EQ(a->RescaledAlpha().Width(), layerWidth);
    }
  }
}

// The source frame {10, 20, 110, 70} at scale 2 gives the picture rectangle {20, 40, 220, 140}.
TEST_F(AreasModel, RescaleRederivesPictureRectangleLayerAndMask) {
  TTransferArea* pair = Add(TRect{10, 20, 110, 70}, TRect{4, 6, 54, 31});
  TCopyArea* s = pair->Source();
  TCopyArea* d = pair->Dest();
  EXPECT_EQ(s->BitmapRect(), (TRect{20, 40, 220, 140}));

  // At scales 1.5 and 0.75 the frame gives 15, 15, 165 and 52.5. The last rounds half to even, to
  // 52. Only the source side is rescaled.
  areas->RescaleSources(1.5, 0.75);
  EXPECT_EQ(s->ScaleX(), 1.5);
  EXPECT_EQ(s->ScaleY(), 0.75);
  EXPECT_EQ(s->BitmapRect(), (TRect{15, 15, 165, 52}));  // 52.5 rounds to 52
  EXPECT_EQ(d->ScaleX(), 1.0);                           // destinations untouched

  // Scales 2 and 3 turn the destination frame {4, 6, 54, 31} into {8, 18, 108, 93}. The layer
  // keeps the view position and frame size. The 5 x 5 black mask is stretched over the 50 x 25
  // layer.
  d->SetAlphaBitmap(TBitmap32(5, 5, 0xFF000000));
  areas->RescaleDests(2.0, 3.0);
  EXPECT_EQ(d->BitmapRect(), (TRect{8, 18, 108, 93}));
  EXPECT_EQ(d->BitmapLayer()->Position, (TPoint{4, 6}));
  EXPECT_EQ(d->BitmapLayer()->Bitmap.Width(), 50);
  EXPECT_EQ(d->BitmapLayer()->Bitmap.Height(), 25);
  EXPECT_EQ(d->RescaledAlpha(), TBitmap32(50, 25, 0xFF000000));
  // The label stays centred under the frame.
  const QLabel* label = d->NameLabel();
  // The label's x is the frame left plus half the frame width minus half the text width. Its y is
  // one pixel below the frame bottom: 6 + 25 + 1 = 32.
  const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
  EXPECT_EQ(label->x(), 4 + 50 / 2 - textWidth / 2);
  EXPECT_EQ(label->y(), 6 + 25 + 1);
}

// SetAlphaBitmap only stores the mask. The rescaled copy stays as it was until
// RefreshRescaledAlpha or Rescale rebuilds it at the layer size.
TEST_F(AreasModel, AlphaBitmapReachesTheRescaledMaskOnlyWhenRefreshed) {
  TCopyArea* d = Add()->Dest();
  const TBitmap32 before = d->RescaledAlpha();
  TBitmap32 mask(2, 1);
  mask.SetPixel(0, 0, 0xFFFFFFFF);
  mask.SetPixel(1, 0, 0xFF000000);
  d->SetAlphaBitmap(mask);
  EXPECT_EQ(d->AlphaBitmap(), mask);
  EXPECT_EQ(d->RescaledAlpha(), before);

  d->RefreshRescaledAlpha();
  ASSERT_EQ(d->RescaledAlpha().Width(), 50);
  // sx = 2/50 as a float lies just below 0.04, so column 25 still reads mask column 0.
  EXPECT_EQ(d->RescaledAlpha().Pixel(25, 10), 0xFFFFFFFFu);
  // Column 26 times sx is about 1.04, which truncates to mask column 1, the black pixel.
  EXPECT_EQ(d->RescaledAlpha().Pixel(26, 10), 0xFF000000u);

  // The mask editor draws straight into AlphaBitmap.
  d->AlphaBitmap().Clear(0xFF000000);
  // Rescale rebuilds the rescaled mask from AlphaBitmap even when the scale does not change, so
  // edits made through the reference appear.
  d->Rescale(1.0, 1.0);
  EXPECT_EQ(d->RescaledAlpha(), TBitmap32(50, 25, 0xFF000000));
}

// With no default mask, a new destination gets opaque white at the source picture size, 640 x 480.
TEST_F(AreasModel, NewDestinationsTakeTheDefaultMaskByReferenceOrWhite) {
  TTransferArea* white = Add();
  EXPECT_EQ(white->Dest()->AlphaBitmap(), TBitmap32(640, 480, 0xFFFFFFFF));  // the source picture's size

  TBitmap32 editor(48, 48, 0xFF000000);
  editor.SetPixel(24, 24, 0xFFFFFFFF);
  // The default mask is held by pointer. Each new destination copies the editor's picture as it is
  // at creation time, so the later edit reaches `second` but not `first`. Once the editor's
  // picture is empty, new areas fall back to white.
  areas->SetDefaultMask(&editor);
  TTransferArea* first = Add();
  EXPECT_EQ(first->Dest()->AlphaBitmap(), editor);
  editor.SetPixel(0, 0, 0xFF808080);  // a later edit of the editor's picture
  TTransferArea* second = Add();
  EXPECT_EQ(second->Dest()->AlphaBitmap().Pixel(0, 0), 0xFF808080u);
  EXPECT_EQ(first->Dest()->AlphaBitmap().Pixel(0, 0), 0xFF000000u);

  editor.SetSize(0, 0);
  EXPECT_EQ(Add()->Dest()->AlphaBitmap(), TBitmap32(640, 480, 0xFFFFFFFF));

  // MakeWhiteMask keeps only the size of its argument and fills every pixel with opaque white.
  const TBitmap32& mask = areas->MakeWhiteMask(TBitmap32(3, 2));
  EXPECT_EQ(mask, TBitmap32(3, 2, 0xFFFFFFFF));
}

// SelectionVisible drives only the frame, and LabelVisible drives only the label. Locking hides
// and disables the frame. Unlocking shows it again because SelectionVisible is still true.
TEST_F(AreasModel, VisibilityFlagsDriveFrameAndLabel) {
  TTransferArea* pair = Add();
  TCopyArea* s = pair->Source();
  s->SetSelectionVisible(false);
  EXPECT_FALSE(s->Selection()->VisibleFlag());
  EXPECT_FALSE(s->NameLabel()->isHidden());  // the label follows LabelVisible
  s->SetLabelVisible(false);
  EXPECT_TRUE(s->NameLabel()->isHidden());
  s->SetSelectionVisible(true);
  EXPECT_TRUE(s->Selection()->VisibleFlag());
  EXPECT_TRUE(s->NameLabel()->isHidden());

  s->SetLocked(true);
  EXPECT_FALSE(s->Selection()->VisibleFlag());
  EXPECT_FALSE(s->Selection()->EnabledFlag());
  s->SetLocked(false);
  EXPECT_TRUE(s->Selection()->VisibleFlag());
  EXPECT_TRUE(s->Selection()->EnabledFlag());

  TTransferArea* other = Add();
  // ShowSelections sets the source and the destination flags of every pair in the list, not only
  // of one pair.
  areas->ShowSelections(true, false);
  for (TTransferArea* p : {pair, other}) {
    EXPECT_TRUE(p->Source()->SelectionVisible());
    EXPECT_TRUE(p->Source()->Selection()->VisibleFlag());
    EXPECT_FALSE(p->Dest()->SelectionVisible());
    EXPECT_FALSE(p->Dest()->Selection()->VisibleFlag());
  }
}

// Each move report, OnMoving or OnMoved, yields "moving" then "changed". Each sizing report yields
// "sizing" then "changed". Click and double-click map one to one.
TEST_F(AreasModel, FrameReportsBecomeEventsInOrderUnlessLocked) {
  TCopyArea* s = Add()->Source();
  TJvMovableBevel* frame = s->Selection();
  std::vector<std::string> log;
  // record builds a handler that captures the label by value and the log by reference, and checks
  // that the sender is the source area.
  auto record = [&](const char* what) {
    return [&log, what, s](TCopyArea* sender) {
      EXPECT_EQ(sender, s);
      log.push_back(what);
    };
  };
  s->OnSelectionMoving = record("moving");
  s->OnSelectionSizing = record("sizing");
  s->OnAreaChanged = record("changed");
  s->OnClick = record("click");
  s->OnDblClick = record("dblclick");

  frame->OnMoving(frame);
  frame->OnMoved(frame);
  frame->OnSizing(frame);
  frame->OnSized(frame);
  frame->OnClick(frame);
  frame->OnDblClick(frame);
  EXPECT_EQ(log, (std::vector<std::string>{"moving", "changed", "moving", "changed", "sizing", "changed", "sizing",
                                           "changed", "click", "dblclick"}));

  // OnAreaChanged follows even when the moving event is unassigned.
  log.clear();
  s->OnSelectionMoving = nullptr;
  frame->OnMoved(frame);
  EXPECT_EQ(log, (std::vector<std::string>{"changed"}));

  // Clicking the label counts as a move.
  log.clear();
  QLabel* label = s->NameLabel();
  // A left press and release at (2, 2) in label coordinates is handled like a move: only
  // OnAreaChanged is raised.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(label, &press);
  QApplication::sendEvent(label, &release);
  EXPECT_EQ(log, (std::vector<std::string>{"changed"}));

  // Locked: no frame or label report gets through; ResetEffects still clicks.
  log.clear();
  s->SetLocked(true);
  const TRect bounds = s->FrameBounds();
  // The frame is pushed outside the view while the area is locked. After every report is fired,
  // FrameBounds still equals the earlier bounds, so a locked area neither clamps nor takes the new
  // bounds.
  frame->SetBoundsRect(TRect{-5, -5, 40, 40});
  // The addresses of all eight frame event members are taken so that each one can be invoked,
  // including the start and stop of a move.
  for (const auto* event : {&frame->OnMoving, &frame->OnMoved, &frame->OnSizing, &frame->OnSized, &frame->OnClick,
                            &frame->OnDblClick, &frame->OnStartMoving, &frame->OnStopMoving})
    (*event)(frame);
  QApplication::sendEvent(label, &press);
  QApplication::sendEvent(label, &release);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s->FrameBounds(), bounds);
  // ResetEffects raises OnClick directly, so the lock does not hold it back.
  s->ResetEffects();
  EXPECT_EQ(log, (std::vector<std::string>{"click"}));
}

// Only pairs added after the collection handlers are assigned report to them. The result lists
// `after`'s source, then its destination, for each kind of event.
TEST_F(AreasModel, CollectionEventsReachOnlyPairsCreatedAfterwards) {
  TTransferArea* before = Add();
  std::vector<TCopyArea*> clicked, moved, sized, dbl;
  areas->OnSelectionClick = [&](TCopyArea* a) { clicked.push_back(a); };
  areas->OnSelectionMoving = [&](TCopyArea* a) { moved.push_back(a); };
  areas->OnSelectionSizing = [&](TCopyArea* a) { sized.push_back(a); };
  areas->OnSelectionDblClick = [&](TCopyArea* a) { dbl.push_back(a); };
  TTransferArea* after = Add();

  for (TTransferArea* pair : {before, after}) {
    for (TCopyArea* side : {static_cast<TCopyArea*>(pair->Source()), static_cast<TCopyArea*>(pair->Dest())}) {
      TJvMovableBevel* f = side->Selection();
      f->OnClick(f);
      f->OnMoved(f);
      f->OnSized(f);
      f->OnDblClick(f);
    }
  }
  const std::vector<TCopyArea*> expected{after->Source(), after->Dest()};
  EXPECT_EQ(clicked, expected);
  EXPECT_EQ(moved, expected);
  EXPECT_EQ(sized, expected);
  EXPECT_EQ(dbl, expected);
}

// Mouse input as the window system delivers it to a frame; points in view coordinates.
void SendMouse(QWidget* w, QEvent::Type type, QPoint viewPt, Qt::MouseButton button, Qt::MouseButtons buttons) {
  // The view point is turned into frame-local coordinates by subtracting the frame's position in
  // the view.
  const QPointF local = QPointF(viewPt - w->pos());
  QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Both frames start at {10, 20, 110, 70}. A press at (60, 45) and a release at (75, 50) drag by
// (15, 5), giving {25, 25, 125, 75}. BitmapRect doubles that for the source (scale 2) and keeps it
// for the destination (scale 1).
TEST_F(AreasModel, DraggingFramesWithTheMouseUpdatesTheArea) {
  TTransferArea* pair = Add(TRect{10, 20, 110, 70}, TRect{10, 20, 110, 70});
  for (TCopyArea* side : {static_cast<TCopyArea*>(pair->Source()), static_cast<TCopyArea*>(pair->Dest())}) {
    const bool isDest = side == pair->Dest();
    TJvMovableBevel* f = side->Selection();
    int moving = 0;
    side->OnSelectionMoving = [&](TCopyArea*) { ++moving; };
    SendMouse(f, QEvent::MouseButtonPress, QPoint(60, 45), Qt::LeftButton, Qt::LeftButton);
    // A destination shows only its moving picture while dragged.
    EXPECT_EQ(f->Shape(), isDest ? bsSpacer : bsRubber);
    EXPECT_EQ(side->NameLabel()->isHidden(), isDest);
    SendMouse(f, QEvent::MouseMove, QPoint(70, 48), Qt::NoButton, Qt::LeftButton);
    SendMouse(f, QEvent::MouseMove, QPoint(75, 50), Qt::NoButton, Qt::LeftButton);
    SendMouse(f, QEvent::MouseButtonRelease, QPoint(75, 50), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f->Shape(), bsRubber);
    EXPECT_FALSE(side->NameLabel()->isHidden());
    EXPECT_GE(moving, 3);  // the start, every movement and the end
    EXPECT_EQ(side->FrameBounds(), (TRect{25, 25, 125, 75}));
    EXPECT_EQ(side->BitmapLayer()->Position, (TPoint{25, 25}));
    EXPECT_EQ(side->BitmapRect(), isDest ? (TRect{25, 25, 125, 75}) : (TRect{50, 50, 250, 150}));
  }

  // Sizing by the bottom-right corner: told at the start and the end only.
  TCopyArea* s = pair->Source();
  TJvMovableBevel* f = s->Selection();
  int sizing = 0;
  s->OnSelectionSizing = [&](TCopyArea*) { ++sizing; };
  // The pointer first hovers at (122, 72), 3 pixels inside the bottom-right corner (125, 75), so
  // the press that follows starts a resize instead of a move.
  SendMouse(f, QEvent::MouseMove, QPoint(122, 72), Qt::NoButton, Qt::NoButton);
  SendMouse(f, QEvent::MouseButtonPress, QPoint(122, 72), Qt::LeftButton, Qt::LeftButton);
  SendMouse(f, QEvent::MouseMove, QPoint(142, 82), Qt::NoButton, Qt::LeftButton);
  SendMouse(f, QEvent::MouseMove, QPoint(162, 92), Qt::NoButton, Qt::LeftButton);
  // No sizing event arrives for the moves in between. Only the start and the release of the resize
  // are reported.
  EXPECT_EQ(sizing, 1);
  SendMouse(f, QEvent::MouseButtonRelease, QPoint(162, 92), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(sizing, 2);
  // The corner ends under the pointer.
  EXPECT_EQ(s->FrameBounds(), (TRect{25, 25, 162, 92}));
  // The new size is 162 - 25 = 137 by 92 - 25 = 67, and the layer and its mask follow it.
  EXPECT_EQ(s->BitmapLayer()->Bitmap.Width(), 137);
  EXPECT_EQ(s->BitmapLayer()->Bitmap.Height(), 67);
  EXPECT_EQ(s->RescaledAlpha().Width(), 137);
}

TEST_F(AreasModel, DeletionIsTwoPhaseAndAnnouncesEachRemovedPair) {
  TTransferArea* a = Add();
  TTransferArea* b = Add();
  TTransferArea* c = Add();
  TTransferArea* d = Add();
  std::vector<std::string> removed;
  // The handler runs after the pair has left the list and its party links are cleared, but while
  // its sides can still be read.
  areas->OnAreaRemoved = [&](TTransferArea* pair) {
    // Out of the list, links cleared, still whole.
    EXPECT_EQ(areas->PairOf(pair->Source()), nullptr);
    EXPECT_EQ(pair->Source()->TransferParty(), nullptr);
    removed.push_back(pair->ResourceName().toStdString());
  };

  const TBitmapLayer* aSourceLayer = a->Source()->BitmapLayer().get();
  const TBitmapLayer* aDestLayer = a->Dest()->BitmapLayer().get();
  // QPointer follows the frame and label: they stay alive but hidden until the deferred deletes
  // are flushed.
  QPointer<TJvMovableBevel> aFrame = a->Dest()->Selection();
  QPointer<QLabel> aLabel = a->Dest()->NameLabel();

  // Never transferred: no party, the marked side alone removes its pair.
  areas->DeleteArea(a->Dest());
  EXPECT_EQ(removed, (std::vector<std::string>{"AREA 0"}));
  EXPECT_FALSE(HasLayer(*src, aSourceLayer));
  EXPECT_FALSE(HasLayer(*dst, aDestLayer));
  ASSERT_FALSE(aFrame.isNull());  // freed once its events are over, hidden now
  EXPECT_FALSE(aFrame->VisibleFlag());
  FlushDeferredDeletes();
  EXPECT_TRUE(aFrame.isNull());
  EXPECT_TRUE(aLabel.isNull());

  // Marks alone remove nothing; a purge removes neighbours in one pass.
  b->Source()->SetMarkForDeletion(true);
  c->Dest()->SetMarkForDeletion(true);
  // Marking alone leaves all three pairs listed. PurgeMarked then removes b (source marked) and c
  // (destination marked) in list order and leaves d at index 0.
  EXPECT_EQ(areas->Count(), 3);
  areas->PurgeMarked();
  EXPECT_EQ(removed, (std::vector<std::string>{"AREA 0", "AREA 1", "AREA 2"}));
  ASSERT_EQ(areas->Count(), 1);
  EXPECT_EQ(areas->GetArea(0), d);

  // A null area is ignored and removes nothing.
  areas->DeleteArea(nullptr);
  EXPECT_EQ(areas->Count(), 1);
}

// ClearAll announces each pair in list order, including the transferred one, and then
// OnAreasCleared with the count already 0. Every layer leaves both views.
TEST_F(AreasModel, ClearAllRemovesEveryPairAndAnnouncesTheEnd) {
  Add();
  TTransferArea* transferred = Add();
  transferred->Transfer(1);
  Add();
  std::vector<std::string> log;
  areas->OnAreaRemoved = [&](TTransferArea* pair) { log.push_back(pair->ResourceName().toStdString()); };
  areas->OnAreasCleared = [&] {
    EXPECT_EQ(areas->Count(), 0);
    log.push_back("cleared");
  };
  areas->ClearAll();
  EXPECT_EQ(log, (std::vector<std::string>{"AREA 0", "AREA 1", "AREA 2", "cleared"}));
  EXPECT_EQ(src->LayerCount(), 0);
  EXPECT_EQ(dst->LayerCount(), 0);

  // The creation counter goes on; the name counts from 0 again.
  TTransferArea* next = Add();
  EXPECT_EQ(next->ResourceName(), "AREA 0");
  // The creation counter had reached 3, so the new pair's ID is 3 while its name restarts at "AREA
  // 0".
  EXPECT_EQ(next->Source()->ID(), 3);
}

TEST_F(AreasModel, NoSideKeepsAPartyThatWasRemoved) {
  TTransferArea* a = Add();
  TTransferArea* b = Add();
  // A transfer across pairs links sides of two pairs.
  a->Source()->TransferTo(b->Dest());
  ASSERT_EQ(a->Source()->TransferParty(), b->Dest());
  areas->DeleteArea(b->Source());  // b never transferred itself: only its source is marked
  EXPECT_EQ(areas->Count(), 1);
  // Removing b clears the link that a's source held to b's destination.
  EXPECT_EQ(a->Source()->TransferParty(), nullptr);

  // A pair's own links go with it; the other pair transfers on unharmed.
  TTransferArea* c = Add();
  c->Transfer(1);
  a->Transfer(1);
  EXPECT_EQ(a->Dest()->TransferParty(), a->Source());
  areas->DeleteArea(c->Dest());
  // Deleting c leaves only a. TransferAll then links a's own two sides again.
  EXPECT_EQ(areas->Count(), 1);
  areas->TransferAll();
  EXPECT_EQ(a->Source()->TransferParty(), a->Dest());
}

// Deletions requested while TransferAll runs are held until the pass ends. a's handler deletes a,
// yet the count stays 3, b and c still run, and c's ClearAll is also delayed. Afterwards all three
// pairs are announced, followed by the cleared notice.
TEST_F(AreasModel, DeletingFromInsideATransferWaitsForItsEnd) {
  TTransferArea* a = Add();
  TTransferArea* b = Add();
  TTransferArea* c = Add();
  for (TTransferArea* p : {a, b, c}) {
    // Mode 1 with threshold -1 makes every frame raise OnMotionDetected. OptimizeLevel 1 makes the
    // transfer skip the colour pipeline.
    p->Source()->SetDetectionMode(1);
    p->Source()->SetMotionThreshold(-1);  // every frame is motion
    p->Source()->SetOptimizeLevel(1);
  }
  std::vector<std::string> log;
  a->Source()->OnMotionDetected = [&](TCopyArea* sender, TChangeVector, const TBitmap32&) {
    log.push_back("a");
    areas->DeleteArea(sender);
    EXPECT_EQ(areas->Count(), 3);  // held back while the frame runs
  };
  b->Source()->OnMotionDetected = [&](TCopyArea*, TChangeVector, const TBitmap32&) { log.push_back("b"); };
  c->Source()->OnMotionDetected = [&](TCopyArea*, TChangeVector, const TBitmap32&) {
    log.push_back("c");
    areas->ClearAll();
  };
  std::vector<std::string> removed;
  areas->OnAreaRemoved = [&](TTransferArea* pair) { removed.push_back(pair->ResourceName().toStdString()); };
  areas->OnAreasCleared = [&] { removed.push_back("cleared"); };

  areas->TransferAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));  // list order, every pair ran
  EXPECT_EQ(areas->Count(), 0);
  EXPECT_EQ(removed, (std::vector<std::string>{"AREA 0", "AREA 1", "AREA 2", "cleared"}));
}

TEST_F(AreasModel, AreaSurvivesItsViewDroppingAllLayers) {
  TTransferArea* pair = Add();
  pair->Source()->SetOptimizeLevel(1);
  src->ClearLayers();
  dst->ClearLayers();

  // Transfer puts the dropped layers back on both views. The destination's top-left pixel is
  // source picture pixel (20, 40), the corner of BitmapRect.
  pair->Transfer(1);
  EXPECT_TRUE(HasLayer(*src, pair->Source()->BitmapLayer().get()));
  EXPECT_TRUE(HasLayer(*dst, pair->Dest()->BitmapLayer().get()));
  // The layer really carries the picture: (0, 0) of the layer is (20, 40) of the source.
  EXPECT_EQ(pair->Dest()->BitmapLayer()->Bitmap.Pixel(0, 0), src->Bitmap().Pixel(20, 40));

  // A new source size: layers dropped, then the areas are rescaled.
  src->ClearLayers();
  src->Bitmap().SetSize(320, 240);
  // The source layer was dropped, so RescaleSources adds it back exactly once (LayerCount 1).
  areas->RescaleSources(1.0, 1.0);
  EXPECT_TRUE(HasLayer(*src, pair->Source()->BitmapLayer().get()));
  EXPECT_EQ(src->LayerCount(), 1);

  // Removing the area afterwards takes its layers away for good.
  areas->ClearAll();
  EXPECT_EQ(src->LayerCount(), 0);
  EXPECT_EQ(dst->LayerCount(), 0);
}

// Destroying the collection raises no OnAreaRemoved notices. Once the deferred deletes are
// flushed, both views have no layers and no child widgets.
TEST_F(AreasModel, DestroyingTheCollectionTakesEverythingOffTheViews) {
  TTransferArea* pair = Add();
  QPointer<TJvMovableBevel> frame = pair->Source()->Selection();
  int removed = 0;
  areas->OnAreaRemoved = [&](TTransferArea*) { ++removed; };
  areas.reset();
  FlushDeferredDeletes();
  EXPECT_EQ(removed, 0);  // the owner is going too: no notices
  EXPECT_EQ(src->LayerCount(), 0);
  EXPECT_EQ(dst->LayerCount(), 0);
  EXPECT_TRUE(frame.isNull());
  EXPECT_TRUE(src->children().isEmpty());
  EXPECT_TRUE(dst->children().isEmpty());
}

// After the composition view is destroyed, the destination reports a null Image and a null
// Selection. The transfer, rescale, show and delete calls must still run without it.
TEST_F(AreasModel, ViewsDestroyedFirstLeaveTheAreasSafe) {
  TTransferArea* kept = Add();
  TTransferArea* deleted = Add();
  kept->Source()->SetOptimizeLevel(1);
  areas->TransferAll();

  dst.reset();  // takes the destination frames, labels and layers with it
  EXPECT_EQ(kept->Dest()->Image(), nullptr);
  EXPECT_EQ(kept->Dest()->Selection(), nullptr);
  areas->TransferAll();  // still fills the layer the area holds
  // The layer the area holds is still filled from the source picture even without a view.
  EXPECT_EQ(kept->Dest()->BitmapLayer()->Bitmap.Pixel(0, 0), src->Bitmap().Pixel(20, 40));
  areas->RescaleDests(2.0, 2.0);
  areas->ShowSelections(true, true);
  areas->DeleteArea(deleted->Dest());
  EXPECT_EQ(areas->Count(), 1);

  // With both views gone, transfer, rescale and destroying the collection must all still complete.
  src.reset();
  areas->TransferAll();
  areas->RescaleSources(1.0, 1.0);
  areas.reset();
}

}  // namespace
