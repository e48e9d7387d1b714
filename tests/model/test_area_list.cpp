// The transfer area model: naming, properties and their side effects, the two
// coordinate systems, the user's frame changes, deletion and removal notices.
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
  EXPECT_EQ(a0->name(), "AREA 0");
  EXPECT_EQ(a1->source()->name(), "AREA 1");
  EXPECT_EQ(a1->dest()->name(), "AREA 1");
  EXPECT_TRUE(a1->source()->isSource());
  EXPECT_FALSE(a1->dest()->isSource());
  EXPECT_EQ(a0->source()->id(), 0);
  EXPECT_EQ(a1->dest()->id(), 1);
  EXPECT_EQ(a1->source()->areaList(), areas.get());
  EXPECT_EQ(a1->dest()->transferArea(), a1);
  EXPECT_EQ(a1->source()->transferParty(), nullptr);

  // The number is the count, not the creation counter: names repeat.
  areas->deleteArea(a0->source());
  TransferArea* a2 = add();
  EXPECT_EQ(a2->name(), "AREA 1");
  EXPECT_EQ(a2->source()->id(), 2);
  EXPECT_EQ(areas->creationCounter(), 3);
  TransferArea* clone = add(Rect{0, 0, 20, 20}, Rect{0, 0, 20, 20}, QStringLiteral("clone"));
  EXPECT_EQ(clone->name(), "clone 2");

  // The list names the source sides with their pairs.
  int renamed = 0;
  QObject::connect(a1->source(), &CopyArea::nameChanged, [&] { ++renamed; });
  a1->source()->setName(QStringLiteral("renamed"));
  EXPECT_EQ(renamed, 1);
  const std::vector<AreaName> list = areas->names();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "renamed");
  EXPECT_EQ(list[0].area, a1);
  EXPECT_EQ(list[1].area, a2);
  EXPECT_EQ(list[2].area, clone);

  EXPECT_EQ(areas->area(1), a2);
  EXPECT_THROW(areas->area(3), std::out_of_range);
  EXPECT_THROW(areas->area(-1), std::out_of_range);
}

TEST_F(AreasModel, FreshCopyAreaHasItsInitialState) {
  CopyArea* a = add()->dest();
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
               a->updateBackgroundNow() || a->scriptSuspended() || a->markedForDeletion());
  EXPECT_TRUE(a->background().empty());
  EXPECT_EQ(a->motionThreshold(), 0.0f);
  EXPECT_EQ(a->peakChangedPixels(), 0);
  EXPECT_NE(a->scriptEngine(), nullptr);
  EXPECT_TRUE(a->script().empty());
  for (int i = 0; i < 256; ++i) ASSERT_EQ(a->toneTable()[i], i) << i;

  // The layer lies on the composition at the frame, sized like it, opaque;
  // a source side has none.
  const auto& layer = a->layer();
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(dst->hasLayer(layer.get()));
  EXPECT_EQ(layer->position, (Point{0, 0}));
  EXPECT_EQ(layer->image.width(), 50);
  EXPECT_EQ(layer->image.height(), 25);
  EXPECT_EQ(layer->opacity, 255);
  EXPECT_EQ(layer->blendMode, 0);
  EXPECT_EQ(add()->source()->layer(), nullptr);
  EXPECT_EQ(a->scaledMask().width(), 50);
  EXPECT_EQ(a->scaledMask().height(), 25);

  // The source side keeps the initial mask: 64 x 64 of transparent white.
  const Image& mask = add()->source()->mask();
  EXPECT_EQ(mask.width(), 64);
  EXPECT_EQ(mask.height(), 64);
  EXPECT_EQ(mask.pixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(mask.pixel(63, 63), 0x00FFFFFFu);
}

TEST_F(AreasModel, ViewWithoutClientAreaIsRefusedAndLeavesNothing) {
  Canvas empty;
  empty.setViewSize(0, 0);
  empty.picture().setSize(10, 10);
  EXPECT_THROW({ CopyArea area(CopyArea::Side::Dest, &empty, Rect{0, 0, 5, 5}, QStringLiteral("x")); }, OrvaneError);
  EXPECT_THROW({ CopyArea area(CopyArea::Side::Dest, nullptr, Rect{0, 0, 5, 5}, QStringLiteral("x")); }, OrvaneError);
  EXPECT_EQ(empty.layerCount(), 0);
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
  const auto& layer = a->layer();

  a->setAlpha(192);
  EXPECT_EQ(layer->opacity, 192);
  a->setAlpha(300);  // the blend formulas use the low byte
  EXPECT_EQ(a->alpha(), 300);
  EXPECT_EQ(layer->opacity, 44);

  a->setAngle(12.345);
  EXPECT_EQ(a->angle(), 12.345);
  EXPECT_EQ(layer->angle, 12.345f);

  a->setBlendMode(13);
  EXPECT_EQ(layer->blendMode, 13);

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
  EXPECT_EQ(to->layer()->opacity, 10);
  EXPECT_EQ(to->layer()->angle, 33.5f);
  EXPECT_EQ(to->layer()->blendMode, 7);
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

  int reset = 0;
  QObject::connect(to, &CopyArea::effectsReset, [&] { ++reset; });
  to->resetEffects();
  EXPECT_EQ(reset, 1);
  EXPECT_EQ(to->alpha(), 255);
  EXPECT_EQ(to->layer()->opacity, 255);
  EXPECT_EQ(to->layer()->angle, 0.0f);
  EXPECT_EQ(to->blendMode(), 0);
  EXPECT_EQ(to->hue(), 180);
  EXPECT_EQ(to->saturation(), 100);
  EXPECT_EQ(to->luma(), 100);
  EXPECT_EQ(to->gamma(), 0);
}

// bitmapRect = the frame bounds times the scale, rounded half to even.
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
    Canvas canvas;
    canvas.setViewSize(320, 240);
    canvas.picture().setSize(c.pictureWidth, c.pictureHeight);
    CopyArea a(CopyArea::Side::Source, &canvas, c.frame, QStringLiteral("a"));
    EXPECT_EQ(a.scaleX(), c.pictureWidth / 320.0);
    EXPECT_EQ(a.bitmapRect(), c.expected) << c.pictureWidth << "x" << c.pictureHeight;
    EXPECT_EQ(a.frameBounds(), c.frame);
  }
}

// A frame the user left partly outside its 320 x 240 view.
struct ClampCase {
  Rect frame;  // as left (may reach outside)
  Rect expected;
};

TEST_F(AreasModel, FrameBoundsAreClampedToTheViewAndEverythingFollows) {
  const std::vector<ClampCase> cases{
      {{-20, -5, 80, 45}, {0, 0, 100, 50}},          // snaps back, keeps its size
      {{300, 200, 400, 300}, {300, 200, 320, 240}},  // narrowed to the view
      {{-10, 230, 40, 260}, {0, 230, 50, 240}},
      {{10, 10, 60, 60}, {10, 10, 60, 60}},
  };
  for (const auto& c : cases) {
    TransferArea* pair = add(Rect{0, 0, 10, 10}, Rect{0, 0, 10, 10});
    for (CopyArea* side : {pair->source(), pair->dest()}) {
      int changed = 0;
  QObject::connect(side, &CopyArea::geometryChanged, [&] { ++changed; });
      side->setFrameBounds(c.frame);
      EXPECT_EQ(changed, 1);
      EXPECT_EQ(side->frameBounds(), c.expected) << c.frame.left << "," << c.frame.top;
      const int scale = side->isSource() ? 2 : 1;
      const Rect scaled{c.expected.left * scale, c.expected.top * scale, c.expected.right * scale,
                        c.expected.bottom * scale};
      EXPECT_EQ(side->bitmapRect(), scaled);
      EXPECT_EQ(side->scaledMask().width(), c.expected.width());
    }
    const auto& layer = pair->dest()->layer();
    EXPECT_EQ(layer->position, (Point{c.expected.left, c.expected.top}));
    EXPECT_EQ(layer->image.width(), c.expected.width());
    EXPECT_EQ(layer->image.height(), c.expected.height());
  }

  // A move keeps the layer's picture; a locked side takes no frame at all.
  CopyArea* d = add(Rect{0, 0, 10, 10}, Rect{10, 10, 60, 40})->dest();
  d->layer()->image.setPixel(0, 0, 0xFF123456u);
  d->setFrameBounds(Rect{20, 20, 70, 50});
  EXPECT_EQ(d->layer()->image.pixel(0, 0), 0xFF123456u);
  EXPECT_EQ(d->layer()->position, (Point{20, 20}));
  int locked = 0;
  QObject::connect(d, &CopyArea::lockedChanged, [&] { ++locked; });
  d->setLocked(true);
  EXPECT_EQ(locked, 1);
  int changed = 0;
  QObject::connect(d, &CopyArea::geometryChanged, [&] { ++changed; });
  d->setFrameBounds(Rect{0, 0, 5, 5});
  EXPECT_EQ(d->frameBounds(), (Rect{20, 20, 70, 50}));
  EXPECT_EQ(changed, 0);
}

// While the user drags an edge past the opposite one, the frame is inverted;
// the side takes it as it is until the drag ends.
TEST_F(AreasModel, AnInvertedFrameIsTakenAsItIs) {
  CopyArea* d = add(Rect{0, 0, 10, 10}, Rect{50, 40, 100, 80})->dest();
  d->setFrameBounds(Rect{50, 40, 30, 80});
  EXPECT_EQ(d->frameBounds(), (Rect{50, 40, 30, 80}));
  EXPECT_TRUE(d->layer()->image.empty());
  d->setFrameBounds(Rect{30, 40, 50, 80});
  EXPECT_EQ(d->layer()->image.width(), 20);
}

TEST_F(AreasModel, RescaleRederivesPictureRectangleLayerAndMask) {
  TransferArea* pair = add(Rect{10, 20, 110, 70}, Rect{4, 6, 54, 31});
  CopyArea* s = pair->source();
  CopyArea* d = pair->dest();
  EXPECT_EQ(s->bitmapRect(), (Rect{20, 40, 220, 140}));

  int sourceChanged = 0;
  QObject::connect(s, &CopyArea::geometryChanged, [&] { ++sourceChanged; });
  areas->rescaleSources(1.5, 0.75);
  EXPECT_EQ(sourceChanged, 1);
  EXPECT_EQ(s->scaleX(), 1.5);
  EXPECT_EQ(s->scaleY(), 0.75);
  EXPECT_EQ(s->bitmapRect(), (Rect{15, 15, 165, 52}));  // 52.5 rounds to 52
  EXPECT_EQ(d->scaleX(), 1.0);                           // destinations untouched

  d->setMask(Image(5, 5, 0xFF000000));
  areas->rescaleDests(2.0, 3.0);
  EXPECT_EQ(d->bitmapRect(), (Rect{8, 18, 108, 93}));
  EXPECT_EQ(d->layer()->position, (Point{4, 6}));
  EXPECT_EQ(d->layer()->image.width(), 50);
  EXPECT_EQ(d->layer()->image.height(), 25);
  EXPECT_EQ(d->scaledMask(), Image(50, 25, 0xFF000000));
}

TEST_F(AreasModel, AlphaBitmapReachesTheRescaledMaskOnlyWhenRefreshed) {
  CopyArea* d = add()->dest();
  const Image before = d->scaledMask();
  Image mask(2, 1);
  mask.setPixel(0, 0, 0xFFFFFFFF);
  mask.setPixel(1, 0, 0xFF000000);
  d->setMask(mask);
  EXPECT_EQ(d->mask(), mask);
  EXPECT_EQ(d->scaledMask(), before);

  d->refreshScaledMask();
  ASSERT_EQ(d->scaledMask().width(), 50);
  // sx = 2/50 as a float lies just below 0.04, so column 25 still reads mask column 0.
  EXPECT_EQ(d->scaledMask().pixel(25, 10), 0xFFFFFFFFu);
  EXPECT_EQ(d->scaledMask().pixel(26, 10), 0xFF000000u);

  // The mask editor draws straight into AlphaBitmap.
  d->mask().clear(0xFF000000);
  d->rescale(1.0, 1.0);
  EXPECT_EQ(d->scaledMask(), Image(50, 25, 0xFF000000));
}

TEST_F(AreasModel, NewDestinationsTakeTheDefaultMaskByReferenceOrWhite) {
  TransferArea* white = add();
  EXPECT_EQ(white->dest()->mask(), Image(640, 480, 0xFFFFFFFF));  // the source picture's size

  Image editor(48, 48, 0xFF000000);
  editor.setPixel(24, 24, 0xFFFFFFFF);
  areas->setDefaultMask(&editor);
  TransferArea* first = add();
  EXPECT_EQ(first->dest()->mask(), editor);
  editor.setPixel(0, 0, 0xFF808080);  // a later edit of the editor's picture
  TransferArea* second = add();
  EXPECT_EQ(second->dest()->mask().pixel(0, 0), 0xFF808080u);
  EXPECT_EQ(first->dest()->mask().pixel(0, 0), 0xFF000000u);

  editor.setSize(0, 0);
  EXPECT_EQ(add()->dest()->mask(), Image(640, 480, 0xFFFFFFFF));

  const Image& mask = areas->makeWhiteMask(Image(3, 2));
  EXPECT_EQ(mask, Image(3, 2, 0xFFFFFFFF));
}

TEST_F(AreasModel, DeletionIsTwoPhaseAndAnnouncesEachRemovedPair) {
  TransferArea* a = add();
  TransferArea* b = add();
  TransferArea* c = add();
  TransferArea* d = add();
  std::vector<std::string> removed;
  QObject::connect(areas.get(), &AreaList::areaRemoved, [&](TransferArea* pair) {
    // Out of the list, links cleared, still whole.
    EXPECT_EQ(areas->pairOf(pair->source()), nullptr);
    EXPECT_EQ(pair->source()->transferParty(), nullptr);
    removed.push_back(pair->name().toStdString());
  });

  const ImageLayer* aDestLayer = a->dest()->layer().get();

  // Never transferred: no party, the marked side alone removes its pair.
  areas->deleteArea(a->dest());
  EXPECT_EQ(removed, (std::vector<std::string>{"AREA 0"}));
  EXPECT_FALSE(dst->hasLayer(aDestLayer));

  // Marks alone remove nothing; a purge removes neighbours in one pass.
  b->source()->setMarkedForDeletion(true);
  c->dest()->setMarkedForDeletion(true);
  EXPECT_EQ(areas->count(), 3);
  areas->purgeMarked();
  EXPECT_EQ(removed, (std::vector<std::string>{"AREA 0", "AREA 1", "AREA 2"}));
  ASSERT_EQ(areas->count(), 1);
  EXPECT_EQ(areas->area(0), d);

  areas->deleteArea(nullptr);
  EXPECT_EQ(areas->count(), 1);
}

TEST_F(AreasModel, ClearAllRemovesEveryPairAndAnnouncesTheEnd) {
  add();
  TransferArea* transferred = add();
  transferred->transfer();
  add();
  std::vector<std::string> log;
  QObject::connect(areas.get(), &AreaList::areaRemoved,
                   [&](TransferArea* pair) { log.push_back(pair->name().toStdString()); });
  QObject::connect(areas.get(), &AreaList::areasCleared, [&] {
    EXPECT_EQ(areas->count(), 0);
    log.push_back("cleared");
  });
  areas->clearAll();
  EXPECT_EQ(log, (std::vector<std::string>{"AREA 0", "AREA 1", "AREA 2", "cleared"}));
  EXPECT_EQ(dst->layerCount(), 0);

  // The creation counter goes on; the name counts from 0 again.
  TransferArea* next = add();
  EXPECT_EQ(next->name(), "AREA 0");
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
  c->transfer();
  a->transfer();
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
  a->source()->onMotionDetected = [&](CopyArea* sender, const ChangeVector&, const Image&) {
    log.push_back("a");
    areas->deleteArea(sender);
    EXPECT_EQ(areas->count(), 3);  // held back while the frame runs
  };
  b->source()->onMotionDetected = [&](CopyArea*, const ChangeVector&, const Image&) { log.push_back("b"); };
  c->source()->onMotionDetected = [&](CopyArea*, const ChangeVector&, const Image&) {
    log.push_back("c");
    areas->clearAll();
  };
  std::vector<std::string> removed;
  QObject::connect(areas.get(), &AreaList::areaRemoved,
                   [&](TransferArea* pair) { removed.push_back(pair->name().toStdString()); });
  QObject::connect(areas.get(), &AreaList::areasCleared, [&] { removed.push_back("cleared"); });

  areas->transferAll();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));  // list order, every pair ran
  EXPECT_EQ(areas->count(), 0);
  EXPECT_EQ(removed, (std::vector<std::string>{"AREA 0", "AREA 1", "AREA 2", "cleared"}));
}

TEST_F(AreasModel, AreaSurvivesItsCanvasDroppingAllLayers) {
  TransferArea* pair = add();
  pair->source()->setOptimizeLevel(1);
  dst->clearLayers();

  pair->transfer();
  EXPECT_TRUE(dst->hasLayer(pair->dest()->layer().get()));
  // The layer really carries the picture: (0, 0) of the layer is (20, 40) of the source.
  EXPECT_EQ(pair->dest()->layer()->image.pixel(0, 0), src->picture().pixel(20, 40));

  // A new composition size: layers dropped, then the areas are rescaled.
  dst->clearLayers();
  dst->picture().setSize(160, 120);
  areas->rescaleDests(0.5, 0.5);
  EXPECT_TRUE(dst->hasLayer(pair->dest()->layer().get()));
  EXPECT_EQ(dst->layerCount(), 1);

  // Removing the area afterwards takes its layer away for good.
  areas->clearAll();
  EXPECT_EQ(dst->layerCount(), 0);
}

TEST_F(AreasModel, DestroyingTheListTakesEveryLayerOffTheCanvas) {
  add();
  add();
  int removed = 0;
  QObject::connect(areas.get(), &AreaList::areaRemoved, [&](TransferArea*) { ++removed; });
  areas.reset();
  EXPECT_EQ(removed, 0);  // the owner is going too: no notices
  EXPECT_EQ(dst->layerCount(), 0);
}

}  // namespace
