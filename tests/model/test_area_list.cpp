// The transfer area model: naming, properties and their side effects, the two
// coordinate systems, the frame's reports, deletion and removal notices.
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>

#include "model/ScriptEngine.h"
#include "engine/OrvaneError.h"
#include "AreaTestSupport.h"

using namespace areas_test;

namespace {

using AreasModel = AreasFixture;

TEST_F(AreasModel, AddAreaNamesByTheCurrentCountAndListsSourceNames) {
  TransferArea* a0 = add();
  TransferArea* a1 = add();
  EXPECT_EQ(a0->resourceName(), "AREA 0");
  EXPECT_EQ(a1->source()->resourceName(), "AREA 1");
  EXPECT_EQ(a1->dest()->resourceName(), "AREA 1");
  EXPECT_EQ(a1->dest()->nameLabel()->text(), " AREA 1 ");
  EXPECT_EQ(a1->source()->selection()->hint(), "AREA 1");
  EXPECT_TRUE(a1->source()->selection()->showHint());
  EXPECT_EQ(a0->source()->id(), 0);
  EXPECT_EQ(a1->dest()->id(), 1);
  EXPECT_EQ(a1->source()->transferAreas(), areas.get());
  EXPECT_EQ(a1->dest()->transferArea(), a1);
  EXPECT_EQ(a1->source()->transferParty(), nullptr);

  // The number is the count, not the creation counter: names repeat.
  areas->deleteArea(a0->source());
  TransferArea* a2 = add();
  EXPECT_EQ(a2->resourceName(), "AREA 1");
  EXPECT_EQ(a2->source()->id(), 2);
  EXPECT_EQ(areas->creationCounter(), 3);
  TransferArea* clone = add(Rect{0, 0, 20, 20}, Rect{0, 0, 20, 20}, QStringLiteral("clone"));
  EXPECT_EQ(clone->resourceName(), "clone 2");
  EXPECT_EQ(clone->dest()->nameLabel()->text(), " CLONE 2 ");

  // The list is replaced and names the source sides with their pairs.
  a1->source()->setResourceName(QStringLiteral("renamed"));
  std::vector<AreaName> list{{QStringLiteral("stale"), nullptr}};
  areas->listNames(&list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "renamed");
  EXPECT_EQ(list[0].area, a1);
  EXPECT_EQ(list[1].area, a2);
  EXPECT_EQ(list[2].area, clone);
  areas->listNames(nullptr);

  EXPECT_EQ(areas->getArea(1), a2);
  EXPECT_THROW(areas->getArea(3), std::out_of_range);
  EXPECT_THROW(areas->getArea(-1), std::out_of_range);
}

TEST_F(AreasModel, FreshCopyAreaHasItsInitialState) {
  CopyArea* a = add()->dest();
  EXPECT_FALSE(a->selectionVisible());
  EXPECT_TRUE(a->labelVisible());
  EXPECT_TRUE(a->bip());
  EXPECT_EQ(a->alpha(), 255);
  EXPECT_EQ(a->angle(), 0.0);
  EXPECT_EQ(a->blendMode(), 0);
  EXPECT_EQ(a->hue(), 180);
  EXPECT_EQ(a->luma(), 100);
  EXPECT_EQ(a->saturation(), 100);
  EXPECT_EQ(a->brightness(), 0);
  EXPECT_EQ(a->contrast(), 0);
  EXPECT_EQ(a->gamma(), 0);
  EXPECT_EQ(a->detectionMode(), -1);
  EXPECT_EQ(a->refreshCountdown(), -1);
  EXPECT_EQ(a->optimizeLevel(), 0);
  EXPECT_FALSE(a->locked() || a->flipH() || a->flipV() || a->optimizedTransfer() || a->displayMotion() ||
               a->updateBackgroundNow() || a->suspendMotionAction() || a->markForDeletion());
  EXPECT_TRUE(a->background().empty());
  EXPECT_EQ(a->motionThreshold(), 0.0f);
  EXPECT_EQ(a->maxchange(), 0);
  EXPECT_NE(a->motionAction(), nullptr);
  EXPECT_TRUE(a->actionString().empty());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(a->toneTable()[i], i) << i;

  // The frame shows although the flag is False; the label shows the name.
  EXPECT_TRUE(a->selection()->visibleFlag());
  EXPECT_EQ(a->selection()->parentWidget(), dst.get());
  EXPECT_FALSE(a->nameLabel()->isHidden());
  EXPECT_EQ(a->selection()->cursor().shape(), Qt::PointingHandCursor);

  // The layer lies on the view at the frame, sized like it, drawn blended.
  const auto& layer = a->bitmapLayer();
  EXPECT_TRUE(hasLayer(*dst, layer.get()));
  EXPECT_EQ(layer->position, (Point{0, 0}));
  EXPECT_EQ(layer->bitmap.width(), 50);
  EXPECT_EQ(layer->bitmap.height(), 25);
  EXPECT_EQ(layer->bitmap.drawMode(), DrawMode::Blend);
  EXPECT_EQ(layer->masterAlpha, 255);
  EXPECT_EQ(a->rescaledAlpha().width(), 50);
  EXPECT_EQ(a->rescaledAlpha().height(), 25);

  // The source side keeps the initial mask: 64 x 64 of transparent white.
  const Image& mask = add()->source()->alphaBitmap();
  EXPECT_EQ(mask.width(), 64);
  EXPECT_EQ(mask.height(), 64);
  EXPECT_EQ(mask.pixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(mask.pixel(63, 63), 0x00FFFFFFu);
}

TEST_F(AreasModel, ViewWithoutClientAreaIsRefusedAndLeavesNothing) {
  ImageView empty;
  empty.resize(0, 0);
  empty.bitmap().setSize(10, 10);
  EXPECT_THROW({ SourceCopyArea area(&empty, Rect{0, 0, 5, 5}, QStringLiteral("x")); }, OrvaneError);
  EXPECT_THROW({ SourceCopyArea area(nullptr, Rect{0, 0, 5, 5}, QStringLiteral("x")); }, OrvaneError);
  EXPECT_EQ(empty.layerCount(), 0);
  EXPECT_TRUE(empty.children().isEmpty());
}

// Tone table figures after one setter on a fresh area.
struct ToneCase {
  const char* name;
  std::function<void(CopyArea&)> set;
  std::vector<std::pair<int, int>> entries;  // index, value
};

TEST_F(AreasModel, BrightnessContrastGammaRebuildTheToneTable) {
  const std::vector<ToneCase> cases{
      {"brightness 50", [](CopyArea& a) { a.setBrightness(50); }, {{0, 128}, {128, 255}, {255, 255}}},
      {"brightness 100", [](CopyArea& a) { a.setBrightness(100); }, {{0, 255}, {77, 255}, {255, 255}}},
      {"brightness -100", [](CopyArea& a) { a.setBrightness(-100); }, {{0, 0}, {200, 0}, {255, 0}}},
      {"contrast -100", [](CopyArea& a) { a.setContrast(-100); }, {{0, 128}, {100, 128}, {255, 128}}},
      {"gamma 100", [](CopyArea& a) { a.setGamma(100); }, {{128, 0}, {192, 15}, {255, 255}}},
      {"gamma -100", [](CopyArea& a) { a.setGamma(-100); }, {{0, 0}, {1, 147}, {255, 255}}},
  };
  for (const auto& c : cases) {
    CopyArea* a = add()->dest();
    c.set(*a);
    for (const auto& [index, value] : c.entries) EXPECT_EQ(a->toneTable()[index], value) << c.name << " [" << index << "]";
    // Hue, saturation and luma only store.
    const ToneCurve before = a->toneTable();
    a->setHue(0);
    a->setLuma(10);
    a->setSaturation(0);
    EXPECT_EQ(a->toneTable(), before) << c.name;
    a->resetEffects();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(a->toneTable()[i], i) << c.name << " after reset, entry " << i;
  }
}

TEST_F(AreasModel, SettersReachTheLayerAndTheDetectionState) {
  CopyArea* a = add()->dest();
  const auto& layer = a->bitmapLayer();

  a->setAlpha(192);
  EXPECT_EQ(layer->masterAlpha, 192);
  EXPECT_EQ(layer->bitmap.masterAlpha(), 192);
  a->setAlpha(300);  // the blend formulas use the low byte
  EXPECT_EQ(a->alpha(), 300);
  EXPECT_EQ(layer->masterAlpha, 44);

  a->setAngle(12.345);
  EXPECT_EQ(a->angle(), 12.345);
  EXPECT_EQ(layer->angle, 12.345f);

  a->setBlendMode(13);
  EXPECT_EQ(layer->blendMode, 13);
  EXPECT_EQ(layer->bitmap.drawMode(), DrawMode::Blend);

  a->setDetectionMode(5);
  EXPECT_EQ(a->refreshCountdown(), 5);
  a->setDetectionMode(0);
  EXPECT_EQ(a->refreshCountdown(), 0);

  a->setMotionThreshold(1.2 * 0.6941253);
  EXPECT_EQ(a->motionThreshold(), static_cast<float>(1.2 * 0.6941253));
  EXPECT_EQ(a->changes().threshold, a->motionThreshold());
}

TEST_F(AreasModel, ResetEffectsAndCopyEffectsFromGoThroughTheSetters) {
  TransferArea* pair = add();
  CopyArea* from = pair->dest();
  from->setAlpha(10);
  from->setAngle(33.5);
  from->setBlendMode(7);
  from->setHue(90);
  from->setSaturation(40);
  from->setLuma(60);
  from->setBrightness(20);
  from->setContrast(-30);
  from->setGamma(50);
  from->setFlipH(true);

  CopyArea* to = add()->dest();
  to->copyEffectsFrom(from);
  EXPECT_EQ(to->alpha(), 10);
  EXPECT_EQ(to->bitmapLayer()->masterAlpha, 10);
  EXPECT_EQ(to->bitmapLayer()->angle, 33.5f);
  EXPECT_EQ(to->bitmapLayer()->blendMode, 7);
  EXPECT_EQ(to->hue(), 90);
  EXPECT_EQ(to->saturation(), 40);
  EXPECT_EQ(to->luma(), 60);
  EXPECT_EQ(to->tone().brightness(), 20);
  EXPECT_EQ(to->contrast(), -30);
  EXPECT_EQ(to->gamma(), 50);
  EXPECT_EQ(to->toneTable(), from->toneTable());
  EXPECT_FALSE(to->flipH());  // flips are not effects
  to->copyEffectsFrom(nullptr);
  EXPECT_EQ(to->alpha(), 10);

  int clicks = 0;
  to->onClick = [&](CopyArea* sender) {
    EXPECT_EQ(sender, to);
    ++clicks;
  };
  to->resetEffects();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(to->alpha(), 255);
  EXPECT_EQ(to->bitmapLayer()->masterAlpha, 255);
  EXPECT_EQ(to->bitmapLayer()->angle, 0.0f);
  EXPECT_EQ(to->blendMode(), 0);
  EXPECT_EQ(to->hue(), 180);
  EXPECT_EQ(to->saturation(), 100);
  EXPECT_EQ(to->luma(), 100);
  EXPECT_EQ(to->gamma(), 0);
}

// BitmapRect = the frame bounds times the scale, rounded half to even.
struct RectCase {
  int32_t pictureWidth, pictureHeight;  // on a 320 x 240 view
  Rect frame;
  Rect expected;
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
    ImageView view;
    view.resize(320, 240);
    view.bitmap().setSize(c.pictureWidth, c.pictureHeight);
    SourceCopyArea a(&view, c.frame, QStringLiteral("a"));
    EXPECT_EQ(a.scaleX(), c.pictureWidth / 320.0);
    EXPECT_EQ(a.bitmapRect(), c.expected) << c.pictureWidth << "x" << c.pictureHeight;
    EXPECT_EQ(a.selectionLeft(), c.frame.left);
    EXPECT_EQ(a.selectionWidth(), c.frame.right - c.frame.left);
    EXPECT_EQ(a.selectionHeight(), c.frame.bottom - c.frame.top);
  }
}

// A frame placed partly outside its 320 x 240 view, then reported moved or sized.
struct ClampCase {
  Rect frame;  // as placed (may reach outside)
  Rect expected;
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
      CopyArea* a = add(Rect{0, 0, 10, 10})->source();
      a->selection()->setBoundsRect(c.frame);
      int events = 0;
      a->onAreaChanged = [&](CopyArea*) { ++events; };
      if (sized)
        a->selection()->onSized(a->selection());
      else
        a->selection()->onMoved(a->selection());
      EXPECT_EQ(events, 1);
      EXPECT_EQ(a->frameBounds(), c.expected) << (sized ? "sized " : "moved ") << c.frame.left << "," << c.frame.top;
      EXPECT_EQ(a->selection()->boundsRect(), c.expected);
      const Rect doubled{c.expected.left * 2, c.expected.top * 2, c.expected.right * 2, c.expected.bottom * 2};
      EXPECT_EQ(a->bitmapRect(), doubled);
      EXPECT_EQ(a->bitmapLayer()->position, (Point{c.expected.left, c.expected.top}));
      // Only sizing resizes the layer bitmap and its mask.
      const int32_t layerWidth = sized ? c.expected.right - c.expected.left : 10;
      EXPECT_EQ(a->bitmapLayer()->bitmap.width(), layerWidth);
      EXPECT_EQ(a->rescaledAlpha().width(), layerWidth);
    }
  }
}

TEST_F(AreasModel, RescaleRederivesPictureRectangleLayerAndMask) {
  TransferArea* pair = add(Rect{10, 20, 110, 70}, Rect{4, 6, 54, 31});
  CopyArea* s = pair->source();
  CopyArea* d = pair->dest();
  EXPECT_EQ(s->bitmapRect(), (Rect{20, 40, 220, 140}));

  areas->rescaleSources(1.5, 0.75);
  EXPECT_EQ(s->scaleX(), 1.5);
  EXPECT_EQ(s->scaleY(), 0.75);
  EXPECT_EQ(s->bitmapRect(), (Rect{15, 15, 165, 52}));  // 52.5 rounds to 52
  EXPECT_EQ(d->scaleX(), 1.0);                           // destinations untouched

  d->setAlphaBitmap(Image(5, 5, 0xFF000000));
  areas->rescaleDests(2.0, 3.0);
  EXPECT_EQ(d->bitmapRect(), (Rect{8, 18, 108, 93}));
  EXPECT_EQ(d->bitmapLayer()->position, (Point{4, 6}));
  EXPECT_EQ(d->bitmapLayer()->bitmap.width(), 50);
  EXPECT_EQ(d->bitmapLayer()->bitmap.height(), 25);
  EXPECT_EQ(d->rescaledAlpha(), Image(50, 25, 0xFF000000));
  // The label stays centred under the frame.
  const QLabel* label = d->nameLabel();
  const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
  EXPECT_EQ(label->x(), 4 + 50 / 2 - textWidth / 2);
  EXPECT_EQ(label->y(), 6 + 25 + 1);
}

TEST_F(AreasModel, AlphaBitmapReachesTheRescaledMaskOnlyWhenRefreshed) {
  CopyArea* d = add()->dest();
  const Image before = d->rescaledAlpha();
  Image mask(2, 1);
  mask.setPixel(0, 0, 0xFFFFFFFF);
  mask.setPixel(1, 0, 0xFF000000);
  d->setAlphaBitmap(mask);
  EXPECT_EQ(d->alphaBitmap(), mask);
  EXPECT_EQ(d->rescaledAlpha(), before);

  d->refreshRescaledAlpha();
  ASSERT_EQ(d->rescaledAlpha().width(), 50);
  // sx = 2/50 as a float lies just below 0.04, so column 25 still reads mask column 0.
  EXPECT_EQ(d->rescaledAlpha().pixel(25, 10), 0xFFFFFFFFu);
  EXPECT_EQ(d->rescaledAlpha().pixel(26, 10), 0xFF000000u);

  // The mask editor draws straight into AlphaBitmap.
  d->alphaBitmap().clear(0xFF000000);
  d->rescale(1.0, 1.0);
  EXPECT_EQ(d->rescaledAlpha(), Image(50, 25, 0xFF000000));
}

TEST_F(AreasModel, NewDestinationsTakeTheDefaultMaskByReferenceOrWhite) {
  TransferArea* white = add();
  EXPECT_EQ(white->dest()->alphaBitmap(), Image(640, 480, 0xFFFFFFFF));  // the source picture's size

  Image editor(48, 48, 0xFF000000);
  editor.setPixel(24, 24, 0xFFFFFFFF);
  areas->setDefaultMask(&editor);
  TransferArea* first = add();
  EXPECT_EQ(first->dest()->alphaBitmap(), editor);
  editor.setPixel(0, 0, 0xFF808080);  // a later edit of the editor's picture
  TransferArea* second = add();
  EXPECT_EQ(second->dest()->alphaBitmap().pixel(0, 0), 0xFF808080u);
  EXPECT_EQ(first->dest()->alphaBitmap().pixel(0, 0), 0xFF000000u);

  editor.setSize(0, 0);
  EXPECT_EQ(add()->dest()->alphaBitmap(), Image(640, 480, 0xFFFFFFFF));

  const Image& mask = areas->makeWhiteMask(Image(3, 2));
  EXPECT_EQ(mask, Image(3, 2, 0xFFFFFFFF));
}

TEST_F(AreasModel, VisibilityFlagsDriveFrameAndLabel) {
  TransferArea* pair = add();
  CopyArea* s = pair->source();
  s->setSelectionVisible(false);
  EXPECT_FALSE(s->selection()->visibleFlag());
  EXPECT_FALSE(s->nameLabel()->isHidden());  // the label follows LabelVisible
  s->setLabelVisible(false);
  EXPECT_TRUE(s->nameLabel()->isHidden());
  s->setSelectionVisible(true);
  EXPECT_TRUE(s->selection()->visibleFlag());
  EXPECT_TRUE(s->nameLabel()->isHidden());

  s->setLocked(true);
  EXPECT_FALSE(s->selection()->visibleFlag());
  EXPECT_FALSE(s->selection()->enabledFlag());
  s->setLocked(false);
  EXPECT_TRUE(s->selection()->visibleFlag());
  EXPECT_TRUE(s->selection()->enabledFlag());

  TransferArea* other = add();
  areas->showSelections(true, false);
  for (TransferArea* p : {pair, other}) {
    EXPECT_TRUE(p->source()->selectionVisible());
    EXPECT_TRUE(p->source()->selection()->visibleFlag());
    EXPECT_FALSE(p->dest()->selectionVisible());
    EXPECT_FALSE(p->dest()->selection()->visibleFlag());
  }
}

TEST_F(AreasModel, FrameReportsBecomeEventsInOrderUnlessLocked) {
  CopyArea* s = add()->source();
  SelectionFrame* frame = s->selection();
  std::vector<std::string> log;
  auto record = [&](const char* what) {
    return [&log, what, s](CopyArea* sender) {
      EXPECT_EQ(sender, s);
      log.push_back(what);
    };
  };
  s->onSelectionMoving = record("moving");
  s->onSelectionSizing = record("sizing");
  s->onAreaChanged = record("changed");
  s->onClick = record("click");
  s->onDblClick = record("dblclick");

  frame->onMoving(frame);
  frame->onMoved(frame);
  frame->onSizing(frame);
  frame->onSized(frame);
  frame->onClick(frame);
  frame->onDblClick(frame);
  EXPECT_EQ(log, (std::vector<std::string>{"moving", "changed", "moving", "changed", "sizing", "changed", "sizing",
                                           "changed", "click", "dblclick"}));

  // OnAreaChanged follows even when the moving event is unassigned.
  log.clear();
  s->onSelectionMoving = nullptr;
  frame->onMoved(frame);
  EXPECT_EQ(log, (std::vector<std::string>{"changed"}));

  // Clicking the label counts as a move.
  log.clear();
  QLabel* label = s->nameLabel();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(label, &press);
  QApplication::sendEvent(label, &release);
  EXPECT_EQ(log, (std::vector<std::string>{"changed"}));

  // Locked: no frame or label report gets through; ResetEffects still clicks.
  log.clear();
  s->setLocked(true);
  const Rect bounds = s->frameBounds();
  frame->setBoundsRect(Rect{-5, -5, 40, 40});
  for (const auto* event : {&frame->onMoving, &frame->onMoved, &frame->onSizing, &frame->onSized, &frame->onClick,
                            &frame->onDblClick, &frame->onStartMoving, &frame->onStopMoving})
    (*event)(frame);
  QApplication::sendEvent(label, &press);
  QApplication::sendEvent(label, &release);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(s->frameBounds(), bounds);
  s->resetEffects();
  EXPECT_EQ(log, (std::vector<std::string>{"click"}));
}

TEST_F(AreasModel, CollectionEventsReachOnlyPairsCreatedAfterwards) {
  TransferArea* before = add();
  std::vector<CopyArea*> clicked, moved, sized, dbl;
  areas->onSelectionClick = [&](CopyArea* a) { clicked.push_back(a); };
  areas->onSelectionMoving = [&](CopyArea* a) { moved.push_back(a); };
  areas->onSelectionSizing = [&](CopyArea* a) { sized.push_back(a); };
  areas->onSelectionDblClick = [&](CopyArea* a) { dbl.push_back(a); };
  TransferArea* after = add();

  for (TransferArea* pair : {before, after}) {
    for (CopyArea* side : {static_cast<CopyArea*>(pair->source()), static_cast<CopyArea*>(pair->dest())}) {
      SelectionFrame* f = side->selection();
      f->onClick(f);
      f->onMoved(f);
      f->onSized(f);
      f->onDblClick(f);
    }
  }
  const std::vector<CopyArea*> expected{after->source(), after->dest()};
  EXPECT_EQ(clicked, expected);
  EXPECT_EQ(moved, expected);
  EXPECT_EQ(sized, expected);
  EXPECT_EQ(dbl, expected);
}

// Mouse input as the window system delivers it to a frame; points in view coordinates.
void sendMouse(QWidget* w, QEvent::Type type, QPoint viewPt, Qt::MouseButton button, Qt::MouseButtons buttons) {
  const QPointF local = QPointF(viewPt - w->pos());
  QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

TEST_F(AreasModel, DraggingFramesWithTheMouseUpdatesTheArea) {
  TransferArea* pair = add(Rect{10, 20, 110, 70}, Rect{10, 20, 110, 70});
  for (CopyArea* side : {static_cast<CopyArea*>(pair->source()), static_cast<CopyArea*>(pair->dest())}) {
    const bool isDest = side == pair->dest();
    SelectionFrame* f = side->selection();
    int moving = 0;
    side->onSelectionMoving = [&](CopyArea*) { ++moving; };
    sendMouse(f, QEvent::MouseButtonPress, QPoint(60, 45), Qt::LeftButton, Qt::LeftButton);
    // A destination shows only its moving picture while dragged.
    EXPECT_EQ(f->shape(), isDest ? bsSpacer : bsRubber);
    EXPECT_EQ(side->nameLabel()->isHidden(), isDest);
    sendMouse(f, QEvent::MouseMove, QPoint(70, 48), Qt::NoButton, Qt::LeftButton);
    sendMouse(f, QEvent::MouseMove, QPoint(75, 50), Qt::NoButton, Qt::LeftButton);
    sendMouse(f, QEvent::MouseButtonRelease, QPoint(75, 50), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(f->shape(), bsRubber);
    EXPECT_FALSE(side->nameLabel()->isHidden());
    EXPECT_GE(moving, 3);  // the start, every movement and the end
    EXPECT_EQ(side->frameBounds(), (Rect{25, 25, 125, 75}));
    EXPECT_EQ(side->bitmapLayer()->position, (Point{25, 25}));
    EXPECT_EQ(side->bitmapRect(), isDest ? (Rect{25, 25, 125, 75}) : (Rect{50, 50, 250, 150}));
  }

  // Sizing by the bottom-right corner: told at the start and the end only.
  CopyArea* s = pair->source();
  SelectionFrame* f = s->selection();
  int sizing = 0;
  s->onSelectionSizing = [&](CopyArea*) { ++sizing; };
  sendMouse(f, QEvent::MouseMove, QPoint(122, 72), Qt::NoButton, Qt::NoButton);
  sendMouse(f, QEvent::MouseButtonPress, QPoint(122, 72), Qt::LeftButton, Qt::LeftButton);
  sendMouse(f, QEvent::MouseMove, QPoint(142, 82), Qt::NoButton, Qt::LeftButton);
  sendMouse(f, QEvent::MouseMove, QPoint(162, 92), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(sizing, 1);
  sendMouse(f, QEvent::MouseButtonRelease, QPoint(162, 92), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(sizing, 2);
  // The corner ends under the pointer.
  EXPECT_EQ(s->frameBounds(), (Rect{25, 25, 162, 92}));
  EXPECT_EQ(s->bitmapLayer()->bitmap.width(), 137);
  EXPECT_EQ(s->bitmapLayer()->bitmap.height(), 67);
  EXPECT_EQ(s->rescaledAlpha().width(), 137);
}

TEST_F(AreasModel, DeletionIsTwoPhaseAndAnnouncesEachRemovedPair) {
  TransferArea* a = add();
  TransferArea* b = add();
  TransferArea* c = add();
  TransferArea* d = add();
  std::vector<std::string> removed;
  areas->onAreaRemoved = [&](TransferArea* pair) {
    // Out of the list, links cleared, still whole.
    EXPECT_EQ(areas->pairOf(pair->source()), nullptr);
    EXPECT_EQ(pair->source()->transferParty(), nullptr);
    removed.push_back(pair->resourceName().toStdString());
  };

  const ImageLayer* aSourceLayer = a->source()->bitmapLayer().get();
  const ImageLayer* aDestLayer = a->dest()->bitmapLayer().get();
  QPointer<SelectionFrame> aFrame = a->dest()->selection();
  QPointer<QLabel> aLabel = a->dest()->nameLabel();

  // Never transferred: no party, the marked side alone removes its pair.
  areas->deleteArea(a->dest());
  EXPECT_EQ(removed, (std::vector<std::string>{"AREA 0"}));
  EXPECT_FALSE(hasLayer(*src, aSourceLayer));
  EXPECT_FALSE(hasLayer(*dst, aDestLayer));
  ASSERT_FALSE(aFrame.isNull());  // freed once its events are over, hidden now
  EXPECT_FALSE(aFrame->visibleFlag());
  flushDeferredDeletes();
  EXPECT_TRUE(aFrame.isNull());
  EXPECT_TRUE(aLabel.isNull());

  // Marks alone remove nothing; a purge removes neighbours in one pass.
  b->source()->setMarkForDeletion(true);
  c->dest()->setMarkForDeletion(true);
  EXPECT_EQ(areas->count(), 3);
  areas->purgeMarked();
  EXPECT_EQ(removed, (std::vector<std::string>{"AREA 0", "AREA 1", "AREA 2"}));
  ASSERT_EQ(areas->count(), 1);
  EXPECT_EQ(areas->getArea(0), d);

  areas->deleteArea(nullptr);
  EXPECT_EQ(areas->count(), 1);
}

TEST_F(AreasModel, ClearAllRemovesEveryPairAndAnnouncesTheEnd) {
  add();
  TransferArea* transferred = add();
  transferred->transfer(1);
  add();
  std::vector<std::string> log;
  areas->onAreaRemoved = [&](TransferArea* pair) { log.push_back(pair->resourceName().toStdString()); };
  areas->onAreasCleared = [&] {
    EXPECT_EQ(areas->count(), 0);
    log.push_back("cleared");
  };
  areas->clearAll();
  EXPECT_EQ(log, (std::vector<std::string>{"AREA 0", "AREA 1", "AREA 2", "cleared"}));
  EXPECT_EQ(src->layerCount(), 0);
  EXPECT_EQ(dst->layerCount(), 0);

  // The creation counter goes on; the name counts from 0 again.
  TransferArea* next = add();
  EXPECT_EQ(next->resourceName(), "AREA 0");
  EXPECT_EQ(next->source()->id(), 3);
}

TEST_F(AreasModel, NoSideKeepsAPartyThatWasRemoved) {
  TransferArea* a = add();
  TransferArea* b = add();
  // A transfer across pairs links sides of two pairs.
  a->source()->transferTo(b->dest());
  ASSERT_EQ(a->source()->transferParty(), b->dest());
  areas->deleteArea(b->source());  // b never transferred itself: only its source is marked
  EXPECT_EQ(areas->count(), 1);
  EXPECT_EQ(a->source()->transferParty(), nullptr);

  // A pair's own links go with it; the other pair transfers on unharmed.
  TransferArea* c = add();
  c->transfer(1);
  a->transfer(1);
  EXPECT_EQ(a->dest()->transferParty(), a->source());
  areas->deleteArea(c->dest());
  EXPECT_EQ(areas->count(), 1);
  areas->transferAll();
  EXPECT_EQ(a->source()->transferParty(), a->dest());
}

TEST_F(AreasModel, DeletingFromInsideATransferWaitsForItsEnd) {
  TransferArea* a = add();
  TransferArea* b = add();
  TransferArea* c = add();
  for (TransferArea* p : {a, b, c}) {
    p->source()->setDetectionMode(1);
    p->source()->setMotionThreshold(-1);  // every frame is motion
    p->source()->setOptimizeLevel(1);
  }
  std::vector<std::string> log;
  a->source()->onMotionDetected = [&](CopyArea* sender, ChangeVector, const Image&) {
    log.push_back("a");
    areas->deleteArea(sender);
    EXPECT_EQ(areas->count(), 3);  // held back while the frame runs
  };
  b->source()->onMotionDetected = [&](CopyArea*, ChangeVector, const Image&) { log.push_back("b"); };
  c->source()->onMotionDetected = [&](CopyArea*, ChangeVector, const Image&) {
    log.push_back("c");
    areas->clearAll();
  };
  std::vector<std::string> removed;
  areas->onAreaRemoved = [&](TransferArea* pair) { removed.push_back(pair->resourceName().toStdString()); };
  areas->onAreasCleared = [&] { removed.push_back("cleared"); };

  areas->transferAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));  // list order, every pair ran
  EXPECT_EQ(areas->count(), 0);
  EXPECT_EQ(removed, (std::vector<std::string>{"AREA 0", "AREA 1", "AREA 2", "cleared"}));
}

TEST_F(AreasModel, AreaSurvivesItsViewDroppingAllLayers) {
  TransferArea* pair = add();
  pair->source()->setOptimizeLevel(1);
  src->clearLayers();
  dst->clearLayers();

  pair->transfer(1);
  EXPECT_TRUE(hasLayer(*src, pair->source()->bitmapLayer().get()));
  EXPECT_TRUE(hasLayer(*dst, pair->dest()->bitmapLayer().get()));
  // The layer really carries the picture: (0, 0) of the layer is (20, 40) of the source.
  EXPECT_EQ(pair->dest()->bitmapLayer()->bitmap.pixel(0, 0), src->bitmap().pixel(20, 40));

  // A new source size: layers dropped, then the areas are rescaled.
  src->clearLayers();
  src->bitmap().setSize(320, 240);
  areas->rescaleSources(1.0, 1.0);
  EXPECT_TRUE(hasLayer(*src, pair->source()->bitmapLayer().get()));
  EXPECT_EQ(src->layerCount(), 1);

  // Removing the area afterwards takes its layers away for good.
  areas->clearAll();
  EXPECT_EQ(src->layerCount(), 0);
  EXPECT_EQ(dst->layerCount(), 0);
}

TEST_F(AreasModel, DestroyingTheCollectionTakesEverythingOffTheViews) {
  TransferArea* pair = add();
  QPointer<SelectionFrame> frame = pair->source()->selection();
  int removed = 0;
  areas->onAreaRemoved = [&](TransferArea*) { ++removed; };
  areas.reset();
  flushDeferredDeletes();
  EXPECT_EQ(removed, 0);  // the owner is going too: no notices
  EXPECT_EQ(src->layerCount(), 0);
  EXPECT_EQ(dst->layerCount(), 0);
  EXPECT_TRUE(frame.isNull());
  EXPECT_TRUE(src->children().isEmpty());
  EXPECT_TRUE(dst->children().isEmpty());
}

TEST_F(AreasModel, ViewsDestroyedFirstLeaveTheAreasSafe) {
  TransferArea* kept = add();
  TransferArea* deleted = add();
  kept->source()->setOptimizeLevel(1);
  areas->transferAll();

  dst.reset();  // takes the destination frames, labels and layers with it
  EXPECT_EQ(kept->dest()->image(), nullptr);
  EXPECT_EQ(kept->dest()->selection(), nullptr);
  areas->transferAll();  // still fills the layer the area holds
  EXPECT_EQ(kept->dest()->bitmapLayer()->bitmap.pixel(0, 0), src->bitmap().pixel(20, 40));
  areas->rescaleDests(2.0, 2.0);
  areas->showSelections(true, true);
  areas->deleteArea(deleted->dest());
  EXPECT_EQ(areas->count(), 1);

  src.reset();
  areas->transferAll();
  areas->rescaleSources(1.0, 1.0);
  areas.reset();
}

}  // namespace
