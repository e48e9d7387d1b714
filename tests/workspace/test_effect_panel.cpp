// The effect controls under the composition view: what each writes to which
// area, how they show an area, Reset Effects, and the composition following
// a change on the next frame.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "WorkspaceTestSupport.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "ui/AreaFrames.h"
#include "ui/SelectionFrame.h"
#include "workspace/CompositionPanel.h"

namespace {

// Every test gets a 320x240 source picture and composition and an 8x8 mask picture before any area
// is made.
class EffectPanel : public WorkspaceWindowTest {
 protected:
  void SetUp() override {
    WorkspaceWindowTest::SetUp();
    // The source picture is sized directly instead of opening a source, and updateSourceScale
    // follows so that areas are scaled for 320x240.
    window->resetSourcePicture(320, 240);
    window->updateSourceScale();
    window->compositionPicture().setSize(320, 240);
    // Cleared to one colour, so later checks can recognise pixels that no area touched.
    window->compositionPicture().clear(0xFF000000u);
    window->setMaskFromPicture(Image(8, 8, 0xFFFFFFFFu));
  }
  const EffectControls& controls() const { return window->compositionPanel()->effects(); }
  // The same rectangle on both sides, so the area copies a region to the same place.
  TransferArea* addArea(const Rect& r) { return window->createArea(QStringLiteral("AREA"), r, r); }
  // The selection frame drawn for one side; tests call its handlers as the mouse would.
  SelectionFrame* frameOf(const CopyArea* side) const { return window->frames()->frame(side); }
};

}  // namespace

TEST_F(EffectPanel, EachControlWritesTheCurrentAreasDestination) {
  // Each row is one control's change and a check that a side carries the result; the check runs on
  // the current destination, on another area's destination and on the current source.
  struct Row {
    const char* name;
    std::function<void(const EffectControls&)> change;
    std::function<bool(const CopyArea*)> written;
  };
  const Row rows[] = {
      {"angle", [](const EffectControls& c) { c.rotation->setValue(45); },
       [](const CopyArea* d) { return d->angle() == 45.0; }},
      {"opacity", [](const EffectControls& c) { c.opacity->setValue(100); },
       [](const CopyArea* d) { return d->alpha() == 100; }},
      {"luma", [](const EffectControls& c) { c.luma->setValue(40); },
       [](const CopyArea* d) { return d->luma() == 40; }},
      {"saturation", [](const EffectControls& c) { c.saturation->setValue(30); },
       [](const CopyArea* d) { return d->saturation() == 30; }},
      {"gamma", [](const EffectControls& c) { c.gamma->setValue(-20); },
       [](const CopyArea* d) { return d->gamma() == -20; }},
      {"brightness", [](const EffectControls& c) { c.brightness->setValue(35); },
       [](const CopyArea* d) { return d->brightness() == 35; }},
      {"contrast", [](const EffectControls& c) { c.contrast->setValue(-60); },
       [](const CopyArea* d) { return d->contrast() == -60; }},
      {"flip horizontal", [](const EffectControls& c) { c.flipHorizontal->click(); },
       [](const CopyArea* d) { return d->flipH(); }},
      {"flip vertical button", [](const EffectControls& c) { c.flipVerticalButton->click(); },
       [](const CopyArea* d) { return d->flipV(); }},
  };
  // Each row builds its own two areas; the one made last becomes current, as the assertion below
  // requires.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TransferArea* other = addArea({200, 10, 260, 60});
    TransferArea* area = addArea({10, 10, 60, 60});
    ASSERT_EQ(window->currentArea(), area);
    // The value must not be there already, or the row would pass without the control doing
    // anything.
    ASSERT_FALSE(row.written(area->dest()));
    row.change(controls());
    EXPECT_TRUE(row.written(area->dest()));
    EXPECT_FALSE(row.written(other->dest())) << "only the current area";
    EXPECT_FALSE(row.written(area->source())) << "only the destination side";
    // Between rows the areas go, and a short-lived new area is shown so that the next row's
    // controls start from a new area's values.
    window->areas()->clearAll();
    window->showAreaEffects(addArea({0, 0, 10, 10})->dest());  // the controls back to a new area's values
    window->areas()->clearAll();
  }
}

TEST_F(EffectPanel, HueWritesAndShowsItsNumberOnlyWithACurrentArea) {
  // No area: the slider moves, nothing is written, the number field keeps its text.
  controls().hue->setValue(90);
  // Without an area the number field keeps 180, a new area's hue, instead of the slider's 90.
  EXPECT_EQ(controls().hueValue->text(), QStringLiteral("180"));

  // Back to 180 before an area exists.
  controls().hue->setValue(180);
  TransferArea* area = addArea({10, 10, 60, 60});
  // With a current area the same slider writes 90 into its destination, and the field follows.
  controls().hue->setValue(90);
  EXPECT_EQ(area->dest()->hue(), 90);
  EXPECT_EQ(controls().hueValue->text(), QStringLiteral("90"));
  controls().luma->setValue(55);
  controls().saturation->setValue(7);
  EXPECT_EQ(controls().lumaValue->text(), QStringLiteral("55"));
  EXPECT_EQ(controls().saturationValue->text(), QStringLiteral("7"));
}

TEST_F(EffectPanel, ShowingAnAreaClampsAndWritesBackWhatTheControlsShow) {
  TransferArea* area = addArea({10, 10, 60, 60});
  CopyArea* dest = area->dest();
  // Values away from every default of a new area, including a fractional angle.
  dest->setAngle(359.5);
  dest->setAlpha(77);
  dest->setBlendMode(15);
  dest->setHue(20);
  dest->setLuma(30);
  dest->setSaturation(40);
  dest->setGamma(-5);
  dest->setBrightness(6);
  dest->setContrast(-7);
  dest->setFlipV(true);
  // A click on the frame shows the side.
  frameOf(dest)->onClick(frameOf(dest));
  // The rotation slider holds whole degrees: 359.5 shows as 359, and showing the side writes 359.0
  // back into it.
  EXPECT_EQ(controls().rotation->value(), 359);
  EXPECT_EQ(dest->angle(), 359.0) << "the shown angle is written back";
  EXPECT_EQ(controls().opacity->value(), 77);
  EXPECT_EQ(controls().blend->currentIndex(), 15);
  EXPECT_EQ(controls().hue->value(), 20);
  EXPECT_EQ(controls().hueValue->text(), QStringLiteral("20"));
  EXPECT_EQ(controls().luma->value(), 30);
  EXPECT_EQ(controls().saturation->value(), 40);
  EXPECT_EQ(controls().gamma->value(), -5);
  EXPECT_EQ(controls().brightness->value(), 6);
  EXPECT_EQ(controls().contrast->value(), -7);
  // Flip H was never set, flip V was.
  EXPECT_FALSE(controls().flipHorizontal->isChecked());
  EXPECT_TRUE(controls().flipVertical->isChecked());
  EXPECT_EQ(dest->alpha(), 77);
  EXPECT_EQ(dest->hue(), 20);

  // A new area shows its own (default) values.
  TransferArea* fresh = addArea({100, 10, 160, 60});
  EXPECT_EQ(controls().rotation->value(), 0);
  // 180 is the hue every new area has.
  EXPECT_EQ(controls().hue->value(), 180);
  EXPECT_FALSE(controls().flipVertical->isChecked());
  EXPECT_EQ(fresh->dest()->hue(), 180);
  EXPECT_EQ(dest->hue(), 20) << "showing one area never writes into another";
  EXPECT_TRUE(dest->flipV());
}

TEST_F(EffectPanel, SizingAnotherAreasFrameShowsItWithoutCopyingItIntoTheCurrentOne) {
  TransferArea* named = addArea({200, 10, 260, 60});
  named->dest()->setHue(33);
  named->dest()->setAlpha(90);
  TransferArea* current = addArea({10, 10, 60, 60});
  ASSERT_EQ(window->currentArea(), current);

  // setBand then onSized is what a user resizing the other area's frame to 200,10,70,40 produces.
  frameOf(named->dest())->setBand(200, 10, 70, 40);
  frameOf(named->dest())->onSized(frameOf(named->dest()));
  // Sizing puts the other side in the name box without making its area current.
  EXPECT_EQ(window->currentArea(), current);
  EXPECT_EQ(window->namedSide(), named->dest());
  EXPECT_EQ(controls().hue->value(), 33);
  // The current area keeps a new area's hue 180 and alpha 255: the values shown were not written
  // into it.
  EXPECT_EQ(current->dest()->hue(), 180);
  EXPECT_EQ(current->dest()->alpha(), 255);

  // The blend list writes to the side the name box shows; choosing is the user's act.
  emit controls().blend->activated(4);
  EXPECT_EQ(named->dest()->blendMode(), 4);
  EXPECT_EQ(current->dest()->blendMode(), 0);
  // Setting the list's position from code writes nothing.
  controls().blend->setCurrentIndex(9);
  EXPECT_EQ(named->dest()->blendMode(), 4);
}

TEST_F(EffectPanel, ResetEffectsRestoresTheDefaultsAndKeepsTheFlips) {
  TransferArea* area = addArea({10, 10, 60, 60});
  const EffectControls& c = controls();
  c.rotation->setValue(90);
  c.opacity->setValue(10);
  // The blend list is driven through activated, the user's signal, since setting its index from
  // code writes nothing.
  emit c.blend->activated(3);
  c.hue->setValue(10);
  c.luma->setValue(20);
  c.saturation->setValue(30);
  c.gamma->setValue(40);
  c.brightness->setValue(50);
  c.contrast->setValue(60);
  c.flipHorizontal->click();
  // A source-side hue, to show that reset reaches the source side too.
  area->source()->setHue(5);
  // The source side is current after a click on its frame; reset ends on the destination.
  frameOf(area->source())->onClick(frameOf(area->source()));

  window->commands().resetEffects->trigger();
  const int shown[] = {c.rotation->value(), c.opacity->value(), c.hue->value(), c.luma->value(),
                       c.saturation->value(), c.gamma->value(), c.brightness->value(), c.contrast->value()};
  // In the order of shown: rotation 0, opacity 255, hue 180, luma and saturation 100, gamma,
  // brightness and contrast 0.
  const int expected[] = {0, 255, 180, 100, 100, 0, 0, 0};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(shown[i], expected[i]) << "slider " << i;
  EXPECT_EQ(c.blend->currentIndex(), 0);
  // The horizontal flip set before the reset stays.
  EXPECT_TRUE(c.flipHorizontal->isChecked());
  EXPECT_FALSE(c.flipVertical->isChecked());
  const CopyArea* d = area->dest();
  EXPECT_EQ(d->angle(), 0.0);
  EXPECT_EQ(d->alpha(), 255);
  EXPECT_EQ(d->blendMode(), 0);
  EXPECT_EQ(d->hue(), 180);
  EXPECT_EQ(d->contrast(), 0);
  EXPECT_TRUE(d->flipH());
  // The source side's hue of 5 is back to 180 as well.
  EXPECT_EQ(area->source()->hue(), 180);
  EXPECT_EQ(window->currentSide(), area->dest());
  EXPECT_EQ(window->currentArea(), area);
}

TEST_F(EffectPanel, TheFlipButtonTwiceLeavesBoxAndAreaAsTheyWere) {
  TransferArea* area = addArea({10, 10, 60, 60});
  // Both starting states of the box; setChecked alone must already write the flip into the area.
  for (bool start : {false, true}) {
    controls().flipHorizontal->setChecked(start);
    ASSERT_EQ(area->dest()->flipH(), start);
    // The button toggles the area's flip; a second click brings box and area back to where they
    // began.
    controls().flipHorizontalButton->click();
    EXPECT_EQ(area->dest()->flipH(), !start);
    controls().flipHorizontalButton->click();
    EXPECT_EQ(controls().flipHorizontal->isChecked(), start);
    EXPECT_EQ(area->dest()->flipH(), start);
  }
}

TEST_F(EffectPanel, TheCompositionShowsAChangeOnTheNextFrame) {
  // A source of one colour, an area copying part of it to the same place.
  window->pipeline()->source().picture().clear(0xFF3070C0u);
  TransferArea* area = addArea({40, 40, 120, 120});
  // Each frame here is built by transferAll followed by compose, without running the pipeline.
  window->areas()->transferAll();
  window->pipeline()->compose();
  const Image before = window->pipeline()->composed();
  ASSERT_NE(before.pixel(80, 80), 0xFF000000u) << "the area shows";
  // Outside the area the composition keeps the colour it was cleared to in SetUp.
  ASSERT_EQ(before.pixel(20, 20), 0xFF000000u);

  // Hue 0 instead of a new area's 180 changes the copied pixels in the next composed frame.
  controls().hue->setValue(0);
  window->areas()->transferAll();
  window->pipeline()->compose();
  const Image& after = window->pipeline()->composed();
  EXPECT_NE(after.pixel(80, 80), before.pixel(80, 80)) << "the hue turned";
  EXPECT_EQ(after.pixel(20, 20), before.pixel(20, 20)) << "outside the area nothing changed";
  // (200,200) also lies outside the area's 40..120 square.
  EXPECT_EQ(after.pixel(200, 200), before.pixel(200, 200));
  EXPECT_EQ(area->dest()->hue(), 0);
}
