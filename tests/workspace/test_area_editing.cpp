// Area editing in the workspace: drawing areas on the source view, naming,
// cloning, deleting, the name box, the frame events, the calibration panel's
// binding, and the composition view showing an area's layer.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "WorkspaceTestSupport.h"
#include "model/ScriptEngine.h"
#include "ui/SelectionFrame.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "ui/AreaFrames.h"
#include "engine/Blend.h"
#include "ui/CalibrationPanel.h"
#include "ui/ImageView.h"
#include "ui/MovablePanel.h"
#include "workspace/CompositionPanel.h"
#include "workspace/MaskEditor.h"
#include "workspace/SensorPanel.h"
#include "workspace/SourcePanel.h"

namespace {

constexpr Argb kRed = 0xFFFF0000u;
constexpr Argb kBlack = 0xFF000000u;

// No MIDI ports at all: the calibration panel needs an output of its own.
class NoMidi : public MidiDeviceOutput {
 protected:
  std::vector<std::string> listPorts() override { return {}; }
  void openPort(int) override {}
  void closePort() noexcept override {}
  void send(const unsigned char*, size_t) override {}
};

class AreaEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(WorkspaceWindow::storeFilePath());
    window = std::make_unique<TestWorkspaceWindow>();
    window->startUpTimer()->stop();
    calibration = new CalibrationPanel(nullptr, std::make_unique<NoMidi>());
    calibration->setMessageBox([](const QString&) {});
    window->setCalibrationPanel(calibration);
    ASSERT_EQ(window->sourceView()->size(), QSize(320, 240));
    ASSERT_EQ(window->compositionView()->size(), QSize(320, 240));
    setSourcePicture(640, 480);
    window->compositionPicture().setSize(320, 240);
    window->compositionPicture().clear(kBlack);
    // White masks: layer pixels are then the source pixels, fully opaque.
    window->setMaskFromPicture(Image(8, 8, 0xFFFFFFFFu));
  }
  void TearDown() override {
    window.reset();
    delete calibration.data();
    QFile::remove(WorkspaceWindow::storeFilePath());
  }
  void setSourcePicture(int w, int h) {
    window->resetSourcePicture(w, h);
    window->updateSourceScale();
  }
  void drag(int x0, int y0, int x1, int y1) {
    window->sourceViewPressed(Qt::LeftButton, x0, y0);
    window->sourceViewMoved(x1, y1);
    window->sourceViewReleased(Qt::LeftButton, x1, y1);
  }
  SelectionFrame* frameOf(const CopyArea* side) const { return window->frames()->frame(side); }

  std::unique_ptr<TestWorkspaceWindow> window;
  QPointer<CalibrationPanel> calibration;
};

TEST_F(AreaEditing, DraggingOnTheSourceViewMakesAnAreaOfTheRoundedRectangles) {
  struct Row {
    const char* what;
    QSize picture;   // source picture in the 320 x 240 view
    QSize destView;  // composition view
    Rect drag;      // press point, release point
    bool area;
    Rect bitmapRect;
    Rect destRect;
  };
  const Row rows[] = {
      {"scale 2", {640, 480}, {320, 240}, {10, 20, 110, 70}, true, {20, 40, 220, 140}, {10, 20, 110, 70}},
      // 1.5: x 1 -> 1.5 -> 2, x 3 -> 4.5 -> 4 (halves to even)
      {"ties to even, 2 x 2", {480, 360}, {320, 240}, {1, 1, 3, 3}, true, {2, 2, 4, 4}, {1, 1, 3, 3}},
      {"one picture pixel wide", {480, 360}, {320, 240}, {1, 1, 2, 9}, false, {2, 2, 3, 14}, {}},
      {"one pixel high", {320, 240}, {320, 240}, {10, 10, 30, 11}, false, {10, 10, 30, 11}, {}},
      {"smallest area", {320, 240}, {320, 240}, {10, 10, 12, 12}, true, {10, 10, 12, 12}, {10, 10, 12, 12}},
      // half-size composition: 3 -> 1.5 -> 2, 5 -> 2.5 -> 2, 7 -> 3.5 -> 4, 11 -> 5.5 -> 6
      {"destination ties", {320, 240}, {160, 120}, {3, 5, 7, 11}, true, {3, 5, 7, 11}, {2, 2, 4, 6}},
      {"towards the upper left", {640, 480}, {320, 240}, {110, 70, 10, 20}, false, {220, 140, 20, 40}, {}},
      {"up only", {320, 240}, {320, 240}, {10, 70, 110, 20}, false, {10, 70, 110, 20}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    window->compositionView()->resize(r.destView);
    setSourcePicture(r.picture.width(), r.picture.height());
    const int before = window->areas()->count();
    drag(r.drag.left, r.drag.top, r.drag.right, r.drag.bottom);
    EXPECT_FALSE(window->dragging());
    EXPECT_EQ(window->dragBitmapRect(), r.bitmapRect);
    ASSERT_EQ(window->areas()->count(), before + (r.area ? 1 : 0));
    if (r.area) {
      TransferArea* area = window->areas()->areas().back().get();
      EXPECT_EQ(window->dragDestRect(), r.destRect);
      EXPECT_EQ(area->source()->frameBounds(), r.drag);
      EXPECT_EQ(area->dest()->frameBounds(), r.destRect);
      EXPECT_EQ(area->source()->bitmapRect(), r.bitmapRect);
      EXPECT_EQ(window->currentArea(), area);
      EXPECT_EQ(window->currentSide(), area->dest());
      EXPECT_EQ(window->namedSide(), area->dest());
      EXPECT_EQ(window->areaNameBox()->currentText(), area->dest()->name());
      EXPECT_TRUE(window->dragFrame()->isHidden());
    } else {
      // The frame stays showing the last rectangle.
      EXPECT_FALSE(window->dragFrame()->isHidden());
    }
  }
}

TEST_F(AreaEditing, MouseOnTheSourceViewDrawsAndTheStatusFollows) {
  auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), window->sourceView()->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(window->sourceView(), &e);
  };
  send(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(window->dragging());
  EXPECT_FALSE(window->dragFrame()->isHidden());
  EXPECT_EQ(window->statusText(), QStringLiteral("(10-20) - (0x0)"));
  send(QEvent::MouseMove, {4, 8}, Qt::NoButton, Qt::LeftButton);
  // Left of and above the press point the frame is inverted.
  EXPECT_EQ(window->dragFrame()->boundsRect(), (Rect{10, 20, 4, 8}));
  EXPECT_EQ(window->statusText(), QStringLiteral("(10-20) - (-6x-12)"));
  send(QEvent::MouseMove, {110, 70}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(window->statusText(), QStringLiteral("(10-20) - (100x50)"));
  // Another button's release does not end the drag; its press would.
  send(QEvent::MouseButtonRelease, {110, 70}, Qt::RightButton, Qt::LeftButton);
  EXPECT_TRUE(window->dragging());
  send(QEvent::MouseButtonRelease, {110, 70}, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(window->areas()->count(), 1);
  EXPECT_EQ(window->statusText(), QStringLiteral("(10-20) - (100x50)"));

  // Embedded, the view draws nothing and takes no focus.
  window->setEmbedded(true);
  window->setStatusText(QStringLiteral("kept"));
  window->setFocus();
  send(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {150, 150}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {150, 150}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(window->dragging());
  EXPECT_EQ(window->areas()->count(), 1);
  EXPECT_EQ(window->statusText(), QStringLiteral("kept"));
  EXPECT_FALSE(window->sourcePanel()->hasFocus());
}

TEST_F(AreaEditing, RectStatusTextIsCornerAndSize) {
  struct Row {
    Rect r;
    const char* text;
  };
  const Row rows[] = {{{10, 20, 110, 70}, "(10-20) - (100x50)"},
                       {{0, 0, 0, 0}, "(0-0) - (0x0)"},
                       {{30, 40, 20, 10}, "(30-40) - (-10x-30)"}};
  for (const Row& r : rows) EXPECT_EQ(WorkspaceWindow::rectStatusText(r.r), QString::fromLatin1(r.text));
}

TEST_F(AreaEditing, NamesCountTheAreasAndClonesCopyEffects) {
  TransferArea* a0 = window->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  TransferArea* a1 = window->createArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  EXPECT_EQ(a0->source()->name(), QStringLiteral("AREA 0"));
  EXPECT_EQ(a1->dest()->name(), QStringLiteral("AREA 1"));
  EXPECT_EQ(window->currentArea(), a1);
  EXPECT_EQ(window->areaNameBox()->currentText(), QStringLiteral("AREA 1"));

  // The number is the count: after deleting AREA 0 the next new one is AREA 1 again.
  window->selectArea(a0);
  window->commands().deleteArea->trigger();
  drag(20, 100, 80, 150);
  ASSERT_EQ(window->areas()->count(), 2);
  EXPECT_EQ(window->currentArea()->source()->name(), QStringLiteral("AREA 1"));

  TransferArea* original = window->currentArea();
  original->dest()->setAlpha(100);
  original->dest()->setAngle(30);
  original->dest()->setBlendMode(12);
  original->dest()->setHue(90);
  original->dest()->setGamma(5);
  original->dest()->setFlipH(true);
  window->commands().cloneArea->trigger();
  ASSERT_EQ(window->areas()->count(), 3);
  TransferArea* clone = window->currentArea();
  ASSERT_NE(clone, original);
  EXPECT_EQ(clone->source()->name(), QStringLiteral("CLONE 2"));
  EXPECT_EQ(clone->source()->frameBounds(), original->source()->frameBounds());
  EXPECT_EQ(clone->dest()->frameBounds(), original->dest()->frameBounds());
  EXPECT_EQ(clone->dest()->alpha(), 100);
  EXPECT_EQ(clone->dest()->angle(), 30);
  EXPECT_EQ(clone->dest()->blendMode(), 12);
  EXPECT_EQ(clone->dest()->hue(), 90);
  EXPECT_EQ(clone->dest()->gamma(), 5);
  EXPECT_FALSE(clone->dest()->flipH()) << "flips are not copied";
  EXPECT_EQ(window->currentSide(), clone->dest());
  // The frames are drawn by inverting the picture: a clone's frame with the
  // same dash as its original's would undo it, and both would vanish.
  for (int sample = 0; sample < 6; ++sample) {
    EXPECT_NE(frameOf(clone->source())->penStyle(), frameOf(original->source())->penStyle()) << sample;
    EXPECT_NE(frameOf(clone->dest())->penStyle(), frameOf(original->dest())->penStyle()) << sample;
    pump(130);
  }

  // Nothing to clone or select: nothing happens.
  window->cloneArea(QStringLiteral("X"), nullptr);
  window->selectArea(nullptr);
  EXPECT_EQ(window->areas()->count(), 3);
  EXPECT_EQ(window->currentArea(), clone);
}

TEST_F(AreaEditing, NameBoxListsSelectsAndRenames) {
  TransferArea* a0 = window->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  TransferArea* a1 = window->createArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  QComboBox* box = window->areaNameBox();

  // Before the first transfer a side has no party: only the named side changes.
  box->setEditText(QStringLiteral("early"));
  emit box->lineEdit()->editingFinished();
  EXPECT_EQ(a1->dest()->name(), QStringLiteral("early"));
  EXPECT_EQ(a1->source()->name(), QStringLiteral("AREA 1"));

  window->areas()->transferAll();  // the pairs' sides become parties
  box->setEditText(QStringLiteral("door"));
  emit box->lineEdit()->editingFinished();
  EXPECT_EQ(a1->dest()->name(), QStringLiteral("door"));
  EXPECT_EQ(a1->source()->name(), QStringLiteral("door"));
  EXPECT_EQ(window->frames()->label(a1->source())->text(), QStringLiteral(" DOOR "));

  // The drop-down lists source names; choosing one selects its area but
  // leaves the text typed meanwhile alone until then.
  box->showPopup();
  box->hidePopup();
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(0), QStringLiteral("AREA 0"));
  EXPECT_EQ(box->itemText(1), QStringLiteral("door"));
  box->setCurrentIndex(0);
  emit box->activated(0);
  EXPECT_EQ(window->currentArea(), a0);
  EXPECT_EQ(window->namedSide(), a0->dest());
  EXPECT_EQ(box->currentText(), QStringLiteral("AREA 0"));
  // Typing selects nothing.
  emit box->activated(-1);
  EXPECT_EQ(window->currentArea(), a0);

  // An item older than a deletion finds no area.
  box->showPopup();
  box->hidePopup();
  window->areas()->deleteArea(a1->source());
  EXPECT_EQ(box->count(), 1) << "the deleted area's item goes";
  emit box->activated(5);
  EXPECT_EQ(window->currentArea(), a0);
}

TEST_F(AreaEditing, CurrentAreaGetsTheMotionSensorAndTheSelectionMenu) {
  TransferArea* area = window->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  CopyArea* source = area->source();
  EXPECT_EQ(source->detectionMode(), 1);
  // The window is hidden, its sensor panel with it: no motion overlay.
  EXPECT_FALSE(source->displayMotion());
  EXPECT_EQ(source->optimizeLevel(), 2);
  EXPECT_EQ(source->scriptEngine()->midiOutput(), calibration->midiOutput());
  EXPECT_EQ(calibration->boundArea(), area);
  EXPECT_FALSE(calibration->showStatisticsBox()->isChecked()) << "the panel's switch shows the overlay's state";
  EXPECT_EQ(window->sensorPanel()->caption()->caption(), QStringLiteral("AREA 0 - Motion Sensor"));
  EXPECT_EQ(frameOf(source)->popUpMenu(), window->selectionMenu());
  EXPECT_EQ(frameOf(area->dest())->popUpMenu(), window->selectionMenu());

  // Embedded: the binding moves, the menu is not attached.
  window->setEmbedded(true);
  TransferArea* other = window->createArea(QStringLiteral("MIRROR"), {100, 10, 160, 60}, {100, 0, 160, 50});
  EXPECT_EQ(calibration->boundArea(), other);
  EXPECT_EQ(frameOf(other->source())->popUpMenu(), nullptr);
  EXPECT_EQ(frameOf(other->dest())->popUpMenu(), nullptr);
}

// The overlay costs time on every frame and only the sensor panel explains
// it: areas draw it only while that panel shows.
TEST_F(AreaEditing, TheMotionOverlayFollowsTheSensorPanel) {
  TransferArea* a0 = window->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  EXPECT_FALSE(a0->source()->displayMotion());
  window->show();
  ASSERT_TRUE(waitUntil([&] { return window->sensorPanel()->isVisible(); }));
  EXPECT_TRUE(a0->source()->displayMotion()) << "showing the panel switches the current area's overlay on";
  EXPECT_TRUE(calibration->showStatisticsBox()->isChecked());

  TransferArea* a1 = window->createArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  EXPECT_TRUE(a1->source()->displayMotion());
  EXPECT_FALSE(a0->source()->displayMotion()) << "the area no longer current lets it go";

  // Hiding the panel switches off every area's overlay, however it was switched on.
  a0->source()->setDisplayMotion(true);
  window->sensorPanel()->hide();
  EXPECT_FALSE(a0->source()->displayMotion());
  EXPECT_FALSE(a1->source()->displayMotion());
  EXPECT_FALSE(calibration->showStatisticsBox()->isChecked());
  TransferArea* a2 = window->createArea(QStringLiteral("AREA"), {10, 100, 60, 150}, {0, 100, 50, 150});
  EXPECT_FALSE(a2->source()->displayMotion()) << "a new current area while the panel is hidden";

  window->sensorPanel()->show();
  EXPECT_TRUE(a2->source()->displayMotion());
  EXPECT_FALSE(a1->source()->displayMotion());
  // Hiding the window hides the panel too.
  window->hide();
  EXPECT_FALSE(a2->source()->displayMotion());
}

TEST_F(AreaEditing, FrameEventsPickTheCopyArea) {
  TransferArea* a0 = window->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  TransferArea* a1 = window->createArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  window->areas()->transferAll();

  // A click on a source frame makes that side current and its area current.
  frameOf(a0->source())->onClick(frameOf(a0->source()));
  EXPECT_EQ(window->currentArea(), a0);
  EXPECT_EQ(window->currentSide(), a0->source());
  EXPECT_EQ(window->namedSide(), a0->dest()) << "a source shows its party's name";
  EXPECT_EQ(window->statusText(), QStringLiteral("(10-10) - (50x50)"));
  EXPECT_EQ(calibration->boundArea(), a0);

  // Sizing another area's frame: its side is current, the area is not.
  frameOf(a1->dest())->setBand(100, 0, 80, 40);
  frameOf(a1->dest())->onSized(frameOf(a1->dest()));
  EXPECT_EQ(window->currentArea(), a0);
  EXPECT_EQ(window->currentSide(), a1->dest());
  EXPECT_EQ(window->statusText(), QStringLiteral("(100-0) - (80x40)"));

  // Moving only reports the rectangle.
  frameOf(a0->source())->setBand(20, 30, 50, 50);
  frameOf(a0->source())->onMoved(frameOf(a0->source()));
  EXPECT_EQ(window->statusText(), QStringLiteral("(20-30) - (50x50)"));
  EXPECT_EQ(window->currentSide(), a1->dest());

  // A locked side raises no clicks.
  a1->source()->setLocked(true);
  frameOf(a1->source())->onClick(frameOf(a1->source()));
  EXPECT_EQ(window->currentArea(), a0);
}

TEST_F(AreaEditing, DeletingDropsEveryReferenceAndFollowsTheUpdateRule) {
  EXPECT_FALSE(window->commands().deleteArea->isEnabled());
  EXPECT_FALSE(window->commands().deleteAllAreas->isEnabled());
  TransferArea* a0 = window->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  window->createArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  const WorkspaceActions& c = window->commands();
  for (const QAction* a : {c.deleteArea, c.cloneArea, c.resetEffects, c.motion, c.deleteAllAreas})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

  // Delete Area removes the current pair; nothing names it afterwards.
  window->commands().deleteArea->trigger();
  EXPECT_EQ(window->areas()->count(), 1);
  EXPECT_EQ(window->currentArea(), nullptr);
  EXPECT_EQ(window->currentSide(), nullptr);
  EXPECT_EQ(window->namedSide(), nullptr);
  EXPECT_EQ(calibration->boundArea(), nullptr);
  EXPECT_EQ(window->areaNameBox()->currentText(), QString());
  EXPECT_FALSE(window->commands().deleteArea->isEnabled());
  EXPECT_TRUE(window->commands().deleteAllAreas->isEnabled());
  // Commands that need a current area now do nothing.
  window->commands().cloneArea->activate(QAction::Trigger);
  window->cloneArea(QStringLiteral("CLONE"), window->currentArea());
  EXPECT_EQ(window->areas()->count(), 1);
  // The grab step's mask hook and a rename find nothing to touch.
  window->applyMaskToArea();
  window->renameArea();

  // Delete All asks first; No keeps everything.
  window->selectArea(a0);
  window->answers = {false, true};
  window->commands().deleteAllAreas->trigger();
  EXPECT_EQ(window->areas()->count(), 1);
  EXPECT_EQ(window->currentArea(), a0);
  window->commands().deleteAllAreas->trigger();
  EXPECT_EQ(window->questions, QStringList(2, QStringLiteral("Do you really want to delete all existing selections?")));
  EXPECT_EQ(window->areas()->count(), 0);
  EXPECT_EQ(window->currentArea(), nullptr);
  EXPECT_EQ(window->currentSide(), nullptr);
  EXPECT_EQ(calibration->boundArea(), nullptr);
  EXPECT_FALSE(window->commands().deleteAllAreas->isEnabled());
  EXPECT_FALSE(window->commands().cloneArea->isEnabled());
}

TEST_F(AreaEditing, OpeningASourceDropsTheAreasAndTheReferences) {
  window->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  window->openSource(0, 0);
  EXPECT_EQ(window->areas()->count(), 0);
  EXPECT_EQ(window->currentArea(), nullptr);
  EXPECT_EQ(window->currentSide(), nullptr);
  EXPECT_EQ(calibration->boundArea(), nullptr);
  window->pipeline()->stop();
}

TEST_F(AreaEditing, AreaSurvivesANewSourcePictureAndItsLayerFollowsTheFrame) {
  TransferArea* area = window->createArea(QStringLiteral("AREA"), {100, 50, 140, 90}, {100, 50, 140, 90});
  // A new source size; the area stays usable.
  setSourcePicture(320, 240);
  window->pipeline()->source().picture().clear(kRed);
  window->areas()->transferAll();
  EXPECT_TRUE(window->pipeline()->composition().hasLayer(area->dest()->layer().get()));
  const Image& layer = area->dest()->layer()->image;
  ASSERT_EQ(layer.width(), 40);
  EXPECT_EQ(layer.pixel(20, 20), kRed);

  // The composition view draws the layer at its frame, in view pixels, also
  // when its picture has another size than the view.
  window->compositionPicture().setSize(640, 480);
  window->compositionPicture().clear(kBlack);
  window->updateCompositionLayout();
  window->pipeline()->compose();
  const Image& shown = window->pipeline()->composed();
  const Argb red = blendPixel(0, kRed, kBlack, 255);
  ASSERT_EQ(shown.width(), 320);
  EXPECT_EQ(shown.pixel(100, 50), red);
  EXPECT_EQ(shown.pixel(139, 89), red);
  EXPECT_EQ(shown.pixel(99, 70), kBlack);
  EXPECT_EQ(shown.pixel(140, 70), kBlack);
  EXPECT_EQ(shown.pixel(120, 90), kBlack);

  // The destination's alpha and blend mode act when the pipeline composes,
  // and the composition view shows what it composed.
  area->dest()->setAlpha(128);
  area->dest()->setBlendMode(12);
  window->pipeline()->compose();
  EXPECT_EQ(window->pipeline()->composed().pixel(120, 70), blendPixel(12, kRed, kBlack, 128));
  window->setCompositionPicture(window->compositionPicture());
  EXPECT_EQ(&window->compositionView()->shownImage(), &window->pipeline()->composed());
}

TEST_F(AreaEditing, ToggleViewSelectionShowsAndHidesAllFrames) {
  TransferArea* area = window->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  QAction* toggle = window->commands().toggleSelections;
  EXPECT_FALSE(toggle->isChecked());
  emit window->compositionView()->clicked();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(window->frames()->selectionVisible(area->source()));
  EXPECT_TRUE(window->frames()->selectionVisible(area->dest()));
  toggle->trigger();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(window->frames()->selectionVisible(area->source()));
  EXPECT_FALSE(window->frames()->selectionVisible(area->dest()));
}

TEST_F(AreaEditing, ShowingTheWindowEmbedsTheCalibrationPanel) {
  window->show();
  ASSERT_TRUE(waitUntil([&] { return window->isVisible(); }));
  EXPECT_EQ(calibration->parentWidget(), window->sensorPanel());
  EXPECT_FALSE(calibration->isWindow());
  EXPECT_TRUE(calibration->isVisible());
  EXPECT_GE(calibration->geometry().top(), window->sensorPanel()->caption()->geometry().bottom());
  EXPECT_TRUE(window->sensorPanel()->contentsRect().contains(calibration->geometry()));
  // The window owns it now: freeing the window frees it, bound area and all.
  window->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  window.reset();
  EXPECT_TRUE(calibration.isNull());
}

}  // namespace
