// Area editing in the workspace: drawing areas on the source view, naming,
// cloning, deleting, the name box, the frame events, the calibration window's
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

namespace {

constexpr Argb kRed = 0xFFFF0000u;
constexpr Argb kBlack = 0xFF000000u;

// No MIDI ports at all: the calibration window needs an output of its own.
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
    form = std::make_unique<TestWorkspaceWindow>();
    form->startUpTimer()->stop();
    wizard = new CalibrationPanel(nullptr, std::make_unique<NoMidi>());
    wizard->setMessageBox([](const QString&) {});
    form->setMotionWizard(wizard);
    ASSERT_EQ(form->srcView()->size(), QSize(320, 240));
    ASSERT_EQ(form->destView()->size(), QSize(320, 240));
    setSourcePicture(640, 480);
    form->compositionPicture().setSize(320, 240);
    form->compositionPicture().clear(kBlack);
    // White masks: layer pixels are then the source pixels, fully opaque.
    form->setMaskFromBitmap(Image(8, 8, 0xFFFFFFFFu));
  }
  void TearDown() override {
    form.reset();
    delete wizard.data();
    QFile::remove(WorkspaceWindow::storeFilePath());
  }
  void setSourcePicture(int w, int h) {
    form->resetSourcePicture(w, h);
    form->updateSourceScale();
  }
  void drag(int x0, int y0, int x1, int y1) {
    form->srcViewMouseDown(Qt::LeftButton, x0, y0);
    form->srcViewMouseMove(x1, y1);
    form->srcViewMouseUp(Qt::LeftButton, x1, y1);
  }
  QAction* act(const char* name) { return form->action(QString::fromLatin1(name)); }
  SelectionFrame* frameOf(const CopyArea* side) const { return form->frames()->frame(side); }

  std::unique_ptr<TestWorkspaceWindow> form;
  QPointer<CalibrationPanel> wizard;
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
    form->destView()->resize(r.destView);
    setSourcePicture(r.picture.width(), r.picture.height());
    const int before = form->areas()->count();
    drag(r.drag.left, r.drag.top, r.drag.right, r.drag.bottom);
    EXPECT_FALSE(form->dragging());
    EXPECT_EQ(form->dragBitmapRect(), r.bitmapRect);
    ASSERT_EQ(form->areas()->count(), before + (r.area ? 1 : 0));
    if (r.area) {
      TransferArea* area = form->areas()->areas().back().get();
      EXPECT_EQ(form->dragDestRect(), r.destRect);
      EXPECT_EQ(area->source()->frameBounds(), r.drag);
      EXPECT_EQ(area->dest()->frameBounds(), r.destRect);
      EXPECT_EQ(area->source()->bitmapRect(), r.bitmapRect);
      EXPECT_EQ(form->currentArea(), area);
      EXPECT_EQ(form->currentCopyArea(), area->dest());
      EXPECT_EQ(form->namedCopyArea(), area->dest());
      EXPECT_EQ(form->edtSelectionName()->currentText(), area->dest()->name());
      EXPECT_TRUE(form->dragFrame()->isHidden());
    } else {
      // The frame stays showing the last rectangle.
      EXPECT_FALSE(form->dragFrame()->isHidden());
    }
  }
}

TEST_F(AreaEditing, MouseOnTheSourceViewDrawsAndTheStatusFollows) {
  auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), form->srcView()->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(form->srcView(), &e);
  };
  send(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(form->dragging());
  EXPECT_FALSE(form->dragFrame()->isHidden());
  EXPECT_EQ(form->statusText(), QStringLiteral("(10-20) - (0x0)"));
  send(QEvent::MouseMove, {4, 8}, Qt::NoButton, Qt::LeftButton);
  // Left of and above the press point the frame is inverted.
  EXPECT_EQ(form->dragFrame()->boundsRect(), (Rect{10, 20, 4, 8}));
  EXPECT_EQ(form->statusText(), QStringLiteral("(10-20) - (-6x-12)"));
  send(QEvent::MouseMove, {110, 70}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(form->statusText(), QStringLiteral("(10-20) - (100x50)"));
  // Another button's release does not end the drag; its press would.
  send(QEvent::MouseButtonRelease, {110, 70}, Qt::RightButton, Qt::LeftButton);
  EXPECT_TRUE(form->dragging());
  send(QEvent::MouseButtonRelease, {110, 70}, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(form->areas()->count(), 1);
  EXPECT_EQ(form->statusText(), QStringLiteral("(10-20) - (100x50)"));

  // Embedded, the view draws nothing and takes no focus.
  form->setEmbedded(true);
  form->setStatusText(QStringLiteral("kept"));
  form->setFocus();
  send(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {150, 150}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {150, 150}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(form->dragging());
  EXPECT_EQ(form->areas()->count(), 1);
  EXPECT_EQ(form->statusText(), QStringLiteral("kept"));
  EXPECT_FALSE(form->pnlSource()->hasFocus());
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
  TransferArea* a0 = form->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  TransferArea* a1 = form->createArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  EXPECT_EQ(a0->source()->name(), QStringLiteral("AREA 0"));
  EXPECT_EQ(a1->dest()->name(), QStringLiteral("AREA 1"));
  EXPECT_EQ(form->currentArea(), a1);
  EXPECT_EQ(form->edtSelectionName()->currentText(), QStringLiteral("AREA 1"));

  // The number is the count: after deleting AREA 0 the next new one is AREA 1 again.
  form->selectArea(a0);
  act("actDeleteSelection")->trigger();
  drag(20, 100, 80, 150);
  ASSERT_EQ(form->areas()->count(), 2);
  EXPECT_EQ(form->currentArea()->source()->name(), QStringLiteral("AREA 1"));

  TransferArea* original = form->currentArea();
  original->dest()->setAlpha(100);
  original->dest()->setAngle(30);
  original->dest()->setBlendMode(12);
  original->dest()->setHue(90);
  original->dest()->setGamma(5);
  original->dest()->setFlipH(true);
  act("actClone")->trigger();
  ASSERT_EQ(form->areas()->count(), 3);
  TransferArea* clone = form->currentArea();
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
  EXPECT_EQ(form->currentCopyArea(), clone->dest());

  // Nothing to clone or select: nothing happens.
  form->cloneArea(QStringLiteral("X"), nullptr);
  form->selectArea(nullptr);
  EXPECT_EQ(form->areas()->count(), 3);
  EXPECT_EQ(form->currentArea(), clone);
}

TEST_F(AreaEditing, NameBoxListsSelectsAndRenames) {
  TransferArea* a0 = form->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  TransferArea* a1 = form->createArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  QComboBox* box = form->edtSelectionName();

  // Before the first transfer a side has no party: only the named side changes.
  box->setEditText(QStringLiteral("early"));
  emit box->lineEdit()->editingFinished();
  EXPECT_EQ(a1->dest()->name(), QStringLiteral("early"));
  EXPECT_EQ(a1->source()->name(), QStringLiteral("AREA 1"));

  form->areas()->transferAll();  // the pairs' sides become parties
  box->setEditText(QStringLiteral("door"));
  emit box->lineEdit()->editingFinished();
  EXPECT_EQ(a1->dest()->name(), QStringLiteral("door"));
  EXPECT_EQ(a1->source()->name(), QStringLiteral("door"));
  EXPECT_EQ(form->frames()->label(a1->source())->text(), QStringLiteral(" DOOR "));

  // The drop-down lists source names; choosing one selects its area but
  // leaves the text typed meanwhile alone until then.
  box->showPopup();
  box->hidePopup();
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(0), QStringLiteral("AREA 0"));
  EXPECT_EQ(box->itemText(1), QStringLiteral("door"));
  box->setCurrentIndex(0);
  emit box->activated(0);
  EXPECT_EQ(form->currentArea(), a0);
  EXPECT_EQ(form->namedCopyArea(), a0->dest());
  EXPECT_EQ(box->currentText(), QStringLiteral("AREA 0"));
  // Typing selects nothing.
  emit box->activated(-1);
  EXPECT_EQ(form->currentArea(), a0);

  // An item older than a deletion finds no area.
  box->showPopup();
  box->hidePopup();
  form->areas()->deleteArea(a1->source());
  EXPECT_EQ(box->count(), 1) << "the deleted area's item goes";
  emit box->activated(5);
  EXPECT_EQ(form->currentArea(), a0);
}

TEST_F(AreaEditing, CurrentAreaGetsTheMotionSensorAndTheSelectionMenu) {
  TransferArea* area = form->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  CopyArea* source = area->source();
  EXPECT_EQ(source->detectionMode(), 1);
  EXPECT_TRUE(source->displayMotion());
  EXPECT_EQ(source->optimizeLevel(), 2);
  EXPECT_EQ(source->scriptEngine()->midiOutput(), wizard->midiOutput());
  EXPECT_EQ(wizard->boundArea(), area);
  EXPECT_TRUE(wizard->showStatisticsBox()->isChecked()) << "the window shows the switched-on display";
  EXPECT_EQ(form->sensorCaption()->caption(), QStringLiteral("AREA 0 - Motion Sensor"));
  EXPECT_EQ(frameOf(source)->popUpMenu(), form->popSelection());
  EXPECT_EQ(frameOf(area->dest())->popUpMenu(), form->popSelection());

  // Embedded: the binding moves, the menu is not attached.
  form->setEmbedded(true);
  TransferArea* other = form->createArea(QStringLiteral("MIRROR"), {100, 10, 160, 60}, {100, 0, 160, 50});
  EXPECT_EQ(wizard->boundArea(), other);
  EXPECT_EQ(frameOf(other->source())->popUpMenu(), nullptr);
  EXPECT_EQ(frameOf(other->dest())->popUpMenu(), nullptr);
}

TEST_F(AreaEditing, FrameEventsPickTheCopyArea) {
  TransferArea* a0 = form->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  TransferArea* a1 = form->createArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  form->areas()->transferAll();

  // A click on a source frame makes that side current and its area current.
  frameOf(a0->source())->onClick(frameOf(a0->source()));
  EXPECT_EQ(form->currentArea(), a0);
  EXPECT_EQ(form->currentCopyArea(), a0->source());
  EXPECT_EQ(form->namedCopyArea(), a0->dest()) << "a source shows its party's name";
  EXPECT_EQ(form->statusText(), QStringLiteral("(10-10) - (50x50)"));
  EXPECT_EQ(wizard->boundArea(), a0);

  // Sizing another area's frame: its side is current, the area is not.
  frameOf(a1->dest())->setBand(100, 0, 80, 40);
  frameOf(a1->dest())->onSized(frameOf(a1->dest()));
  EXPECT_EQ(form->currentArea(), a0);
  EXPECT_EQ(form->currentCopyArea(), a1->dest());
  EXPECT_EQ(form->statusText(), QStringLiteral("(100-0) - (80x40)"));

  // Moving only reports the rectangle.
  frameOf(a0->source())->setBand(20, 30, 50, 50);
  frameOf(a0->source())->onMoved(frameOf(a0->source()));
  EXPECT_EQ(form->statusText(), QStringLiteral("(20-30) - (50x50)"));
  EXPECT_EQ(form->currentCopyArea(), a1->dest());

  // A locked side raises no clicks.
  a1->source()->setLocked(true);
  frameOf(a1->source())->onClick(frameOf(a1->source()));
  EXPECT_EQ(form->currentArea(), a0);
}

TEST_F(AreaEditing, DeletingDropsEveryReferenceAndFollowsTheUpdateRule) {
  EXPECT_FALSE(act("actDeleteSelection")->isEnabled());
  EXPECT_FALSE(act("actDeleteAll")->isEnabled());
  TransferArea* a0 = form->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  form->createArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  for (const char* name : {"actDeleteSelection", "actClone", "actReset", "actMotion", "actDeleteAll"})
    EXPECT_TRUE(act(name)->isEnabled()) << name;

  // Delete Area removes the current pair; nothing names it afterwards.
  act("actDeleteSelection")->trigger();
  EXPECT_EQ(form->areas()->count(), 1);
  EXPECT_EQ(form->currentArea(), nullptr);
  EXPECT_EQ(form->currentCopyArea(), nullptr);
  EXPECT_EQ(form->namedCopyArea(), nullptr);
  EXPECT_EQ(wizard->boundArea(), nullptr);
  EXPECT_EQ(form->edtSelectionName()->currentText(), QString());
  EXPECT_FALSE(act("actDeleteSelection")->isEnabled());
  EXPECT_TRUE(act("actDeleteAll")->isEnabled());
  // Commands that need a current area now do nothing.
  act("actClone")->activate(QAction::Trigger);
  form->cloneArea(QStringLiteral("CLONE"), form->currentArea());
  EXPECT_EQ(form->areas()->count(), 1);
  // The grab step's mask hook and a rename find nothing to touch.
  form->applyMaskToArea();
  form->renameArea();

  // Delete All asks first; No keeps everything.
  form->selectArea(a0);
  form->answers = {false, true};
  act("actDeleteAll")->trigger();
  EXPECT_EQ(form->areas()->count(), 1);
  EXPECT_EQ(form->currentArea(), a0);
  act("actDeleteAll")->trigger();
  EXPECT_EQ(form->questions, QStringList(2, QStringLiteral("Do you really want to delete all existing selections?")));
  EXPECT_EQ(form->areas()->count(), 0);
  EXPECT_EQ(form->currentArea(), nullptr);
  EXPECT_EQ(form->currentCopyArea(), nullptr);
  EXPECT_EQ(wizard->boundArea(), nullptr);
  EXPECT_FALSE(act("actDeleteAll")->isEnabled());
  EXPECT_FALSE(act("actClone")->isEnabled());
}

TEST_F(AreaEditing, OpeningASourceDropsTheAreasAndTheReferences) {
  form->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  form->openSource(0, 0);
  EXPECT_EQ(form->areas()->count(), 0);
  EXPECT_EQ(form->currentArea(), nullptr);
  EXPECT_EQ(form->currentCopyArea(), nullptr);
  EXPECT_EQ(wizard->boundArea(), nullptr);
  form->pipeline()->stop();
}

TEST_F(AreaEditing, AreaSurvivesANewSourcePictureAndItsLayerFollowsTheFrame) {
  TransferArea* area = form->createArea(QStringLiteral("AREA"), {100, 50, 140, 90}, {100, 50, 140, 90});
  // A new source size; the area stays usable.
  setSourcePicture(320, 240);
  form->pipeline()->source().picture().clear(kRed);
  form->areas()->transferAll();
  EXPECT_TRUE(form->pipeline()->composition().hasLayer(area->dest()->layer().get()));
  const Image& layer = area->dest()->layer()->image;
  ASSERT_EQ(layer.width(), 40);
  EXPECT_EQ(layer.pixel(20, 20), kRed);

  // The composition view draws the layer at its frame, in view pixels, also
  // when its picture has another size than the view.
  form->compositionPicture().setSize(640, 480);
  form->compositionPicture().clear(kBlack);
  form->updateCompositionLayout();
  form->pipeline()->compose();
  const Image& shown = form->pipeline()->composed();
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
  form->pipeline()->compose();
  EXPECT_EQ(form->pipeline()->composed().pixel(120, 70), blendPixel(12, kRed, kBlack, 128));
  form->setCompositionPicture(form->compositionPicture());
  EXPECT_EQ(&form->destView()->shownImage(), &form->pipeline()->composed());
}

TEST_F(AreaEditing, ToggleViewSelectionShowsAndHidesAllFrames) {
  TransferArea* area = form->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  QAction* toggle = act("actViewSelection");
  EXPECT_FALSE(toggle->isChecked());
  emit form->destView()->clicked();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(form->frames()->selectionVisible(area->source()));
  EXPECT_TRUE(form->frames()->selectionVisible(area->dest()));
  toggle->trigger();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(form->frames()->selectionVisible(area->source()));
  EXPECT_FALSE(form->frames()->selectionVisible(area->dest()));
}

TEST_F(AreaEditing, ShowingTheFormEmbedsTheCalibrationWindow) {
  form->show();
  ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
  EXPECT_EQ(wizard->parentWidget(), form->pnlMotionSensor());
  EXPECT_FALSE(wizard->isWindow());
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_GE(wizard->geometry().top(), form->sensorCaption()->geometry().bottom());
  EXPECT_TRUE(form->pnlMotionSensor()->contentsRect().contains(wizard->geometry()));
  // The form owns it now: freeing the form frees it, bound area and all.
  form->createArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  form.reset();
  EXPECT_TRUE(wizard.isNull());
}

}  // namespace
