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
#include "actions/actionEngineImpl.h"
#include "areas/MovableShapeImpl.h"
#include "areas/TransferAreasImpl.h"
#include "capture/GrabThread.h"
#include "engine/Blend.h"
#include "motion/frmAreaMotionWizardImpl.h"
#include "workspace/ImageView.h"
#include "workspace/MovablePanel.h"

namespace {

constexpr TColor32 kRed = 0xFFFF0000u;
constexpr TColor32 kBlack = 0xFF000000u;

// No MIDI ports at all: the calibration window needs an output of its own.
class TNoMidi : public TMidiDeviceOutput {
 protected:
  std::vector<std::string> ListPorts() override { return {}; }
  void OpenPort(int) override {}
  void ClosePort() noexcept override {}
  void Send(const unsigned char*, size_t) override {}
};

class AreaEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(TCorvinaForm::StoreFilePath());
    form = std::make_unique<TTestForm>();
    form->StartUpTimer()->stop();
    wizard = new TfrmAreaMotionWizard(nullptr, std::make_unique<TNoMidi>());
    wizard->SetMessageBox([](const QString&) {});
    form->SetMotionWizard(wizard);
    ASSERT_EQ(form->SrcView()->size(), QSize(320, 240));
    ASSERT_EQ(form->DestView()->size(), QSize(320, 240));
    SetSourcePicture(640, 480);
    form->DestView()->Bitmap().SetSize(320, 240);
    form->DestView()->Bitmap().Clear(kBlack);
    // White masks: layer pixels are then the source pixels, fully opaque.
    form->SetMaskFromBitmap(TBitmap32(8, 8, 0xFFFFFFFFu));
  }
  void TearDown() override {
    form.reset();
    delete wizard.data();
    QFile::remove(TCorvinaForm::StoreFilePath());
  }
  void SetSourcePicture(int w, int h) {
    form->ResetSourcePicture(w, h);
    form->UpdateSourceScale();
  }
  void Drag(int x0, int y0, int x1, int y1) {
    form->SrcViewMouseDown(Qt::LeftButton, x0, y0);
    form->SrcViewMouseMove(x1, y1);
    form->SrcViewMouseUp(Qt::LeftButton, x1, y1);
  }
  QAction* Act(const char* name) { return form->Action(QString::fromLatin1(name)); }

  std::unique_ptr<TTestForm> form;
  QPointer<TfrmAreaMotionWizard> wizard;
};

TEST_F(AreaEditing, DraggingOnTheSourceViewMakesAnAreaOfTheRoundedRectangles) {
  struct TRow {
    const char* what;
    QSize picture;   // source picture in the 320 x 240 view
    QSize destView;  // composition view
    TRect drag;      // press point, release point
    bool area;
    TRect bitmapRect;
    TRect destRect;
  };
  const TRow rows[] = {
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
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.what);
    form->DestView()->resize(r.destView);
    SetSourcePicture(r.picture.width(), r.picture.height());
    const int before = form->Areas()->Count();
    Drag(r.drag.Left, r.drag.Top, r.drag.Right, r.drag.Bottom);
    EXPECT_FALSE(form->Dragging());
    EXPECT_EQ(form->DragBitmapRect(), r.bitmapRect);
    ASSERT_EQ(form->Areas()->Count(), before + (r.area ? 1 : 0));
    if (r.area) {
      TTransferArea* area = form->Areas()->TransferAreasList().back().get();
      EXPECT_EQ(form->DragDestRect(), r.destRect);
      EXPECT_EQ(area->Source()->FrameBounds(), r.drag);
      EXPECT_EQ(area->Dest()->FrameBounds(), r.destRect);
      EXPECT_EQ(area->Source()->BitmapRect(), r.bitmapRect);
      EXPECT_EQ(form->CurrentArea(), area);
      EXPECT_EQ(form->CurrentCopyArea(), area->Dest());
      EXPECT_EQ(form->NamedCopyArea(), area->Dest());
      EXPECT_EQ(form->edtSelectionName()->currentText(), area->Dest()->ResourceName());
      EXPECT_FALSE(form->DragFrame()->VisibleFlag());
    } else {
      // The frame stays showing the last rectangle.
      EXPECT_TRUE(form->DragFrame()->VisibleFlag());
    }
  }
}

TEST_F(AreaEditing, MouseOnTheSourceViewDrawsAndTheStatusFollows) {
  auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), form->SrcView()->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(form->SrcView(), &e);
  };
  send(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(form->Dragging());
  EXPECT_TRUE(form->DragFrame()->VisibleFlag());
  EXPECT_EQ(form->StatusText(), QStringLiteral("(10-20) - (0x0)"));
  send(QEvent::MouseMove, {4, 8}, Qt::NoButton, Qt::LeftButton);
  // Left of and above the press point the frame is inverted.
  EXPECT_EQ(form->DragFrame()->BoundsRect(), (TRect{10, 20, 4, 8}));
  EXPECT_EQ(form->StatusText(), QStringLiteral("(10-20) - (-6x-12)"));
  send(QEvent::MouseMove, {110, 70}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(form->StatusText(), QStringLiteral("(10-20) - (100x50)"));
  // Another button's release does not end the drag; its press would.
  send(QEvent::MouseButtonRelease, {110, 70}, Qt::RightButton, Qt::LeftButton);
  EXPECT_TRUE(form->Dragging());
  send(QEvent::MouseButtonRelease, {110, 70}, Qt::LeftButton, Qt::NoButton);
  ASSERT_EQ(form->Areas()->Count(), 1);
  EXPECT_EQ(form->StatusText(), QStringLiteral("(10-20) - (100x50)"));

  // Embedded, the view draws nothing and takes no focus.
  form->SetEmbedded(true);
  form->SetStatusText(QStringLiteral("kept"));
  form->setFocus();
  send(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {150, 150}, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {150, 150}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(form->Dragging());
  EXPECT_EQ(form->Areas()->Count(), 1);
  EXPECT_EQ(form->StatusText(), QStringLiteral("kept"));
  EXPECT_FALSE(form->pnlSource()->hasFocus());
}

TEST_F(AreaEditing, RectStatusTextIsCornerAndSize) {
  struct TRow {
    TRect r;
    const char* text;
  };
  const TRow rows[] = {{{10, 20, 110, 70}, "(10-20) - (100x50)"},
                       {{0, 0, 0, 0}, "(0-0) - (0x0)"},
                       {{30, 40, 20, 10}, "(30-40) - (-10x-30)"}};
  for (const TRow& r : rows) EXPECT_EQ(TCorvinaForm::RectStatusText(r.r), QString::fromLatin1(r.text));
}

TEST_F(AreaEditing, NamesCountTheAreasAndClonesCopyEffects) {
  TTransferArea* a0 = form->CreateArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  TTransferArea* a1 = form->CreateArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  EXPECT_EQ(a0->Source()->ResourceName(), QStringLiteral("AREA 0"));
  EXPECT_EQ(a1->Dest()->ResourceName(), QStringLiteral("AREA 1"));
  EXPECT_EQ(form->CurrentArea(), a1);
  EXPECT_EQ(form->edtSelectionName()->currentText(), QStringLiteral("AREA 1"));

  // The number is the count: after deleting AREA 0 the next new one is AREA 1 again.
  form->SelectArea(a0);
  Act("actDeleteSelection")->trigger();
  Drag(20, 100, 80, 150);
  ASSERT_EQ(form->Areas()->Count(), 2);
  EXPECT_EQ(form->CurrentArea()->Source()->ResourceName(), QStringLiteral("AREA 1"));

  TTransferArea* original = form->CurrentArea();
  original->Dest()->SetAlpha(100);
  original->Dest()->SetAngle(30);
  original->Dest()->SetBlendMode(12);
  original->Dest()->SetHue(90);
  original->Dest()->SetGamma(5);
  original->Dest()->SetFlipH(true);
  Act("actClone")->trigger();
  ASSERT_EQ(form->Areas()->Count(), 3);
  TTransferArea* clone = form->CurrentArea();
  ASSERT_NE(clone, original);
  EXPECT_EQ(clone->Source()->ResourceName(), QStringLiteral("CLONE 2"));
  EXPECT_EQ(clone->Source()->FrameBounds(), original->Source()->FrameBounds());
  EXPECT_EQ(clone->Dest()->FrameBounds(), original->Dest()->FrameBounds());
  EXPECT_EQ(clone->Dest()->Alpha(), 100);
  EXPECT_EQ(clone->Dest()->Angle(), 30);
  EXPECT_EQ(clone->Dest()->BlendMode(), 12);
  EXPECT_EQ(clone->Dest()->Hue(), 90);
  EXPECT_EQ(clone->Dest()->Gamma(), 5);
  EXPECT_FALSE(clone->Dest()->FlipH()) << "flips are not copied";
  EXPECT_EQ(form->CurrentCopyArea(), clone->Dest());

  // Nothing to clone or select: nothing happens.
  form->CloneArea(QStringLiteral("X"), nullptr);
  form->SelectArea(nullptr);
  EXPECT_EQ(form->Areas()->Count(), 3);
  EXPECT_EQ(form->CurrentArea(), clone);
}

TEST_F(AreaEditing, NameBoxListsSelectsAndRenames) {
  TTransferArea* a0 = form->CreateArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  TTransferArea* a1 = form->CreateArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  QComboBox* box = form->edtSelectionName();

  // Before the first transfer a side has no party: only the named side changes.
  box->setEditText(QStringLiteral("early"));
  emit box->lineEdit()->editingFinished();
  EXPECT_EQ(a1->Dest()->ResourceName(), QStringLiteral("early"));
  EXPECT_EQ(a1->Source()->ResourceName(), QStringLiteral("AREA 1"));

  form->TransferAll();  // the pairs' sides become parties
  box->setEditText(QStringLiteral("door"));
  emit box->lineEdit()->editingFinished();
  EXPECT_EQ(a1->Dest()->ResourceName(), QStringLiteral("door"));
  EXPECT_EQ(a1->Source()->ResourceName(), QStringLiteral("door"));
  EXPECT_EQ(a1->Source()->NameLabel()->text(), QStringLiteral(" DOOR "));

  // The drop-down lists source names; choosing one selects its area but
  // leaves the text typed meanwhile alone until then.
  box->showPopup();
  box->hidePopup();
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(0), QStringLiteral("AREA 0"));
  EXPECT_EQ(box->itemText(1), QStringLiteral("door"));
  box->setCurrentIndex(0);
  emit box->activated(0);
  EXPECT_EQ(form->CurrentArea(), a0);
  EXPECT_EQ(form->NamedCopyArea(), a0->Dest());
  EXPECT_EQ(box->currentText(), QStringLiteral("AREA 0"));
  // Typing selects nothing.
  emit box->activated(-1);
  EXPECT_EQ(form->CurrentArea(), a0);

  // An item older than a deletion finds no area.
  box->showPopup();
  box->hidePopup();
  form->Areas()->DeleteArea(a1->Source());
  EXPECT_EQ(box->count(), 1) << "the deleted area's item goes";
  emit box->activated(5);
  EXPECT_EQ(form->CurrentArea(), a0);
}

TEST_F(AreaEditing, CurrentAreaGetsTheMotionSensorAndTheSelectionMenu) {
  TTransferArea* area = form->CreateArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  TSourceCopyArea* source = area->Source();
  EXPECT_EQ(source->DetectionMode(), 1);
  EXPECT_TRUE(source->DisplayMotion());
  EXPECT_EQ(source->OptimizeLevel(), 2);
  EXPECT_EQ(source->MotionAction()->MidiOutput(), wizard->mo());
  EXPECT_EQ(wizard->BoundArea(), area);
  EXPECT_TRUE(wizard->cbShow()->isChecked()) << "the window shows the switched-on display";
  EXPECT_EQ(form->SensorCaption()->Caption(), QStringLiteral("AREA 0 - Motion Sensor"));
  EXPECT_EQ(source->Selection()->PopUpMenu(), form->popSelection());
  EXPECT_EQ(area->Dest()->Selection()->PopUpMenu(), form->popSelection());

  // Embedded: the binding moves, the menu is not attached.
  form->SetEmbedded(true);
  TTransferArea* other = form->CreateArea(QStringLiteral("MIRROR"), {100, 10, 160, 60}, {100, 0, 160, 50});
  EXPECT_EQ(wizard->BoundArea(), other);
  EXPECT_EQ(other->Source()->Selection()->PopUpMenu(), nullptr);
  EXPECT_EQ(other->Dest()->Selection()->PopUpMenu(), nullptr);
}

TEST_F(AreaEditing, FrameEventsPickTheCopyArea) {
  TTransferArea* a0 = form->CreateArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  TTransferArea* a1 = form->CreateArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  form->TransferAll();

  // A click on a source frame makes that side current and its area current.
  a0->Source()->SelectionClick();
  EXPECT_EQ(form->CurrentArea(), a0);
  EXPECT_EQ(form->CurrentCopyArea(), a0->Source());
  EXPECT_EQ(form->NamedCopyArea(), a0->Dest()) << "a source shows its party's name";
  EXPECT_EQ(form->StatusText(), QStringLiteral("(10-10) - (50x50)"));
  EXPECT_EQ(wizard->BoundArea(), a0);

  // Sizing another area's frame: its side is current, the area is not.
  a1->Dest()->Selection()->SetBand(100, 0, 80, 40);
  a1->Dest()->SelectionSized();
  EXPECT_EQ(form->CurrentArea(), a0);
  EXPECT_EQ(form->CurrentCopyArea(), a1->Dest());
  EXPECT_EQ(form->StatusText(), QStringLiteral("(100-0) - (80x40)"));

  // Moving only reports the rectangle.
  a0->Source()->Selection()->SetBand(20, 30, 50, 50);
  a0->Source()->SelectionMoved();
  EXPECT_EQ(form->StatusText(), QStringLiteral("(20-30) - (50x50)"));
  EXPECT_EQ(form->CurrentCopyArea(), a1->Dest());

  // A locked side raises no clicks.
  a1->Source()->SetLocked(true);
  a1->Source()->SelectionClick();
  EXPECT_EQ(form->CurrentArea(), a0);
}

TEST_F(AreaEditing, DeletingDropsEveryReferenceAndFollowsTheUpdateRule) {
  EXPECT_FALSE(Act("actDeleteSelection")->isEnabled());
  EXPECT_FALSE(Act("actDeleteAll")->isEnabled());
  TTransferArea* a0 = form->CreateArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  form->CreateArea(QStringLiteral("AREA"), {100, 10, 160, 60}, {100, 0, 160, 50});
  for (const char* name : {"actDeleteSelection", "actClone", "actReset", "actMotion", "actDeleteAll"})
    EXPECT_TRUE(Act(name)->isEnabled()) << name;

  // Delete Area removes the current pair; nothing names it afterwards.
  Act("actDeleteSelection")->trigger();
  EXPECT_EQ(form->Areas()->Count(), 1);
  EXPECT_EQ(form->CurrentArea(), nullptr);
  EXPECT_EQ(form->CurrentCopyArea(), nullptr);
  EXPECT_EQ(form->NamedCopyArea(), nullptr);
  EXPECT_EQ(wizard->BoundArea(), nullptr);
  EXPECT_EQ(form->edtSelectionName()->currentText(), QString());
  EXPECT_FALSE(Act("actDeleteSelection")->isEnabled());
  EXPECT_TRUE(Act("actDeleteAll")->isEnabled());
  // Commands that need a current area now do nothing.
  Act("actClone")->activate(QAction::Trigger);
  form->CloneArea(QStringLiteral("CLONE"), form->CurrentArea());
  EXPECT_EQ(form->Areas()->Count(), 1);
  // The grab step's mask hook and a rename find nothing to touch.
  form->ApplyMaskToArea();
  form->RenameArea();

  // Delete All asks first; No keeps everything.
  form->SelectArea(a0);
  form->answers = {false, true};
  Act("actDeleteAll")->trigger();
  EXPECT_EQ(form->Areas()->Count(), 1);
  EXPECT_EQ(form->CurrentArea(), a0);
  Act("actDeleteAll")->trigger();
  EXPECT_EQ(form->questions, QStringList(2, QStringLiteral("Do you really want to delete all existing selections?")));
  EXPECT_EQ(form->Areas()->Count(), 0);
  EXPECT_EQ(form->CurrentArea(), nullptr);
  EXPECT_EQ(form->CurrentCopyArea(), nullptr);
  EXPECT_EQ(wizard->BoundArea(), nullptr);
  EXPECT_FALSE(Act("actDeleteAll")->isEnabled());
  EXPECT_FALSE(Act("actClone")->isEnabled());
}

TEST_F(AreaEditing, OpeningASourceDropsTheAreasAndTheReferences) {
  form->CreateArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  form->OpenSource(0, 0);
  EXPECT_EQ(form->Areas()->Count(), 0);
  EXPECT_EQ(form->CurrentArea(), nullptr);
  EXPECT_EQ(form->CurrentCopyArea(), nullptr);
  EXPECT_EQ(wizard->BoundArea(), nullptr);
  StopGrabbing();
}

TEST_F(AreaEditing, AreaSurvivesANewSourcePictureAndItsLayerFollowsTheFrame) {
  TTransferArea* area = form->CreateArea(QStringLiteral("AREA"), {100, 50, 140, 90}, {100, 50, 140, 90});
  // A new source size drops the view's layers; the area stays usable.
  SetSourcePicture(320, 240);
  form->SrcView()->Bitmap().Clear(kRed);
  form->TransferAll();
  EXPECT_EQ(form->SrcView()->LayerCount(), 1) << "the source side's layer is back";
  const TBitmap32& layer = area->Dest()->BitmapLayer()->Bitmap;
  ASSERT_EQ(layer.Width(), 40);
  EXPECT_EQ(layer.Pixel(20, 20), kRed);

  // The composition view draws the layer at its frame, in view pixels, also
  // when its picture has another size than the view.
  form->DestView()->Bitmap().SetSize(640, 480);
  form->DestView()->Bitmap().Clear(kBlack);
  form->UpdateCompositionLayout();
  const TBitmap32& shown = form->DestView()->Composed();
  const TColor32 red = BlendPixel(0, kRed, kBlack, 255);
  ASSERT_EQ(shown.Width(), 320);
  EXPECT_EQ(shown.Pixel(100, 50), red);
  EXPECT_EQ(shown.Pixel(139, 89), red);
  EXPECT_EQ(shown.Pixel(99, 70), kBlack);
  EXPECT_EQ(shown.Pixel(140, 70), kBlack);
  EXPECT_EQ(shown.Pixel(120, 90), kBlack);

  // The destination's alpha and blend mode act when the view draws.
  area->Dest()->SetAlpha(128);
  area->Dest()->SetBlendMode(12);
  EXPECT_EQ(form->DestView()->Composed().Pixel(120, 70), BlendPixel(12, kRed, kBlack, 128));
}

TEST_F(AreaEditing, ToggleViewSelectionShowsAndHidesAllFrames) {
  TTransferArea* area = form->CreateArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  QAction* toggle = Act("actViewSelection");
  EXPECT_FALSE(toggle->isChecked());
  emit form->DestView()->Clicked();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(area->Source()->SelectionVisible());
  EXPECT_TRUE(area->Dest()->SelectionVisible());
  toggle->trigger();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(area->Source()->SelectionVisible());
  EXPECT_FALSE(area->Dest()->SelectionVisible());
}

TEST_F(AreaEditing, ShowingTheFormEmbedsTheCalibrationWindow) {
  form->show();
  ASSERT_TRUE(WaitUntil([&] { return form->isVisible(); }));
  EXPECT_EQ(wizard->parentWidget(), form->pnlMotionSensor());
  EXPECT_FALSE(wizard->isWindow());
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_GE(wizard->geometry().top(), form->SensorCaption()->geometry().bottom());
  EXPECT_TRUE(form->pnlMotionSensor()->contentsRect().contains(wizard->geometry()));
  // The form owns it now: freeing the form frees it, bound area and all.
  form->CreateArea(QStringLiteral("AREA"), {10, 10, 60, 60}, {0, 0, 50, 50});
  form.reset();
  EXPECT_TRUE(wizard.isNull());
}

}  // namespace
