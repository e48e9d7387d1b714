#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "WorkspaceTestSupport.h"
#include "model/FramePipeline.h"
#include "platform/SaveFailure.h"
#include "platform/SettingsStore.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"
#include "ui/MovablePanel.h"

namespace {

class CorvinaForm : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(WorkspaceWindow::storeFilePath());
    form = std::make_unique<TestWorkspaceWindow>();
    // Most tests drive the steps themselves; the start step has its own test.
    form->startUpTimer()->stop();
  }
  void TearDown() override {
    form.reset();
    QFile::remove(WorkspaceWindow::storeFilePath());
  }
  std::unique_ptr<TestWorkspaceWindow> form;
};

QStringList menuEntries(const QMenu* menu) {
  QStringList entries;
  for (const QAction* a : menu->actions()) entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return entries;
}

// ---- the form as built --------------------------------------------------------------------

TEST_F(CorvinaForm, ActionsCarryTheirCaptionsHintsAndShortcuts) {
  struct Row {
    const char* name;
    const char* caption;
    const char* hint;
    const char* shortcut;
  };
  const Row rows[] = {
      {"actCameraSettings", "Camera &Settings", "Camera Settings", "Ctrl+S"},
      {"actCaptureSettings", "&Format Settings", "", "Ctrl+Shift+S"},
      {"actCompression", "Compression", "Capture Compression", "Ctrl+X"},
      {"actRecording", "&Recording", "Togle Recording", "F5"},
      {"actViewSelection", "&Toggle View Selection", "Togle selection visibility", "Ctrl+Space"},
      {"actLoad", "&Load Picture", "Load picture", "F3"},
      {"actDeleteSelection", "&Delete Area", "Delete current area", "Ctrl+Del"},
      {"actDeleteAll", "Delete &All Areas", "Delete all areas", "Ctrl+Alt+Del"},
      {"actClone", "&Clone", "", "Ctrl+D"},
      {"actReset", "Reset &Effects", "Reset all effects to defaults", "Ctrl+R"},
      {"actDestScaleToFit", "Scale to Fit", "Scale Composition View to mattch size/aspect", "Ctrl+2"},
      {"actSrcScaleToFit", "Scale to Fit", "Scale the Source View to mattch size/aspect", "Ctrl+1"},
      {"actClear", "Clear", "", ""},
      {"actRecOption", "&Options", "", "Ctrl+S"},
      {"actMotion", "actMotion", "", ""},
  };
  const QList<QAction*> list = form->actionList1();
  ASSERT_EQ(list.size(), static_cast<qsizetype>(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const QAction* a = list[static_cast<qsizetype>(i)];
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(a->objectName(), QString::fromLatin1(rows[i].name));
    EXPECT_EQ(a->text(), QString::fromLatin1(rows[i].caption));
    EXPECT_EQ(a->statusTip(), QString::fromLatin1(rows[i].hint));
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(rows[i].shortcut)));
    EXPECT_EQ(form->action(QString::fromLatin1(rows[i].name)), a);
  }
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Corvina Beta - https://veltrani.example"));

  QStringList maskCaptions;
  for (const QAction* a : form->actionList2()) maskCaptions << a->text();
  EXPECT_EQ(maskCaptions, (QStringList{"New", "Invert", "Blur", "actBlurMore", "Import", "Save", "Paint Tool",
                                       "Eraser Tool"}));
}

TEST_F(CorvinaForm, PopupMenusListTheirEntries) {
  EXPECT_EQ(menuEntries(form->popSource()),
            (QStringList{"Camera &Settings", "&Format Settings", "-", "Delete &All Areas"}));
  EXPECT_EQ(menuEntries(form->popDest()), (QStringList{"&Load Picture", "Clear", "-", "&Recording"}));
  EXPECT_EQ(menuEntries(form->popMask()), (QStringList{"New", "-", "Paint Tool", "Eraser Tool", "-", "Blur",
                                                       "Invert", "Import", "Save"}));
  EXPECT_EQ(menuEntries(form->popSelection()),
            (QStringList{"&Toggle View Selection", "-", "&Delete Area", "Delete &All Areas", "-", "&Clone", "-",
                         "Reset &Effects", "-", "&Mask", "-", "Camera &Settings", "&Format Settings", "-",
                         "&Recording"}));
  const QMenu* mask = form->popSelection()->actions()[9]->menu();
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(menuEntries(mask), (QStringList{"New", "-", "Paint Tool", "Eraser Tool", "-", "Blur", "Invert", "-",
                                            "Import", "Save"}));
  EXPECT_EQ(form->srcView()->popupMenu(), form->popSource());
  EXPECT_EQ(form->destView()->popupMenu(), form->popDest());
  EXPECT_EQ(form->crtMask()->popupMenu(), form->popMask());
}

TEST_F(CorvinaForm, PanelsViewsAndControlsStartAtTheirDesignState) {
  struct PanelRow {
    MovablePanel* panel;
    QRect geometry;
    QSize minimum;
  };
  const PanelRow panels[] = {
      {form->pnlSource(), QRect(2, 3, 332, 433), QSize(324, 148)},
      {form->pnlDest(), QRect(336, 3, 330, 433), QSize(250, 148)},
      {form->pnlMaskEditor(), QRect(2, 440, 303, 433), QSize(128, 148)},
      {form->pnlMotionSensor(), QRect(670, 3, 377, 148), QSize(128, 148)},
  };
  for (const PanelRow& r : panels) {
    SCOPED_TRACE(r.panel->objectName().toStdString());
    EXPECT_EQ(r.panel->geometry(), r.geometry);
    EXPECT_EQ(r.panel->minimumSize(), r.minimum);
    EXPECT_TRUE(r.panel->movable());
    EXPECT_TRUE(r.panel->sizeable());
    EXPECT_EQ(r.panel->borderWidth(), 3);
  }
  EXPECT_EQ(form->sourceViewCaption()->caption(), QStringLiteral("Source View"));
  EXPECT_EQ(form->compositionCaption()->caption(), QStringLiteral("Composition View"));
  EXPECT_EQ(form->maskEditorCaption()->caption(), QStringLiteral("Mask Editor"));
  EXPECT_EQ(form->sensorCaption()->caption(), QStringLiteral("Motion Sensor"));
  // Inactive titles: grey to silver with black text; the sensor keeps grey to navy.
  EXPECT_EQ(form->maskEditorCaption()->endColor(), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(form->maskEditorCaption()->textColor(), QColor(Qt::black));
  EXPECT_EQ(form->sensorCaption()->endColor(), QColor(0, 0, 0x80));
  EXPECT_EQ(form->sensorCaption()->textColor(), QColor(Qt::white));

  EXPECT_EQ(form->srcView()->geometry(), QRect(6, 51, 320, 240));
  EXPECT_EQ(form->destView()->geometry(), QRect(6, 51, 320, 240));
  EXPECT_EQ(form->srcView()->background(), QColor(Qt::black));
  EXPECT_EQ(form->cbFramerate()->text(), QStringLiteral("25"));
  EXPECT_TRUE(form->cbDevices()->isEditable());
  EXPECT_TRUE(form->cbModes()->isEditable());
  EXPECT_EQ(form->cbDevices()->currentText(), QString());
  EXPECT_EQ(form->cbDevices()->findText(QStringLiteral("Test Pattern")), 0);
  EXPECT_EQ(form->cbDestBlend()->count(), 28);
  EXPECT_EQ(form->cbDestBlend()->itemText(27), QStringLiteral("Custom BlendMap"));
  EXPECT_EQ(form->cbResolution()->count(), 9);
  EXPECT_FALSE(form->cbResolution()->isVisibleTo(form.get()));
  EXPECT_EQ(form->startUpTimer()->interval(), 500);
  EXPECT_EQ(form->tmrResize()->interval(), 250);
  EXPECT_FALSE(form->tmrResize()->isActive());
  const QList<QLabel*> panelsOfStatus = form->sb()->findChildren<QLabel*>();
  ASSERT_FALSE(panelsOfStatus.isEmpty());
  EXPECT_EQ(panelsOfStatus.first()->width(), 300);
  // The default mask: a soft white disc on black, 48 x 48.
  EXPECT_EQ(form->maskPicture().width(), 48);
  EXPECT_GT(intensity(form->maskPicture().pixel(24, 24)), 250);
  EXPECT_EQ(form->maskPicture().pixel(0, 0), 0xFF000000u);
}

TEST_F(CorvinaForm, AreaCommandsFollowTheCurrentAreaAndTheAreaCount) {
  struct Row {
    bool currentArea;
    int areas;
    bool areaCommands;  // Delete Area, Clone, Reset Effects, actMotion
    bool deleteAll;
  };
  const Row rows[] = {{false, 0, false, false}, {false, 1, false, true}, {true, 1, true, true},
                       {true, 3, true, true},    {true, 0, true, false}};
  for (const Row& r : rows) {
    form->fakeCurrentArea = r.currentArea;
    form->fakeAreaCount = r.areas;
    form->actionList1Update();
    SCOPED_TRACE(testing::Message() << "current " << r.currentArea << ", areas " << r.areas);
    EXPECT_EQ(form->hasArea(), r.currentArea);
    for (const char* name : {"actDeleteSelection", "actClone", "actReset", "actMotion"})
      EXPECT_EQ(form->action(QString::fromLatin1(name))->isEnabled(), r.areaCommands) << name;
    EXPECT_EQ(form->action(QStringLiteral("actDeleteAll"))->isEnabled(), r.deleteAll);
  }
  // Menus refresh the rule before they open.
  form->fakeAreaCount = 2;
  emit form->popSource()->aboutToShow();
  EXPECT_TRUE(form->action(QStringLiteral("actDeleteAll"))->isEnabled());
}

TEST_F(CorvinaForm, CompressionOnlyTellsItIsNotImplemented) {
  form->action(QStringLiteral("actCompression"))->trigger();
  EXPECT_EQ(form->messages, QStringList{"This functionality is not implemented yet."});
}

TEST_F(CorvinaForm, MaskFromBitmapIsTheOpaqueGreyOfThePicture) {
  Image picture(3, 1);
  picture.setPixel(0, 0, 0xFFFF0000u);  // red: (61 * 255) >> 8 = 60
  picture.setPixel(1, 0, 0x00FFFFFFu);  // white, transparent: the alpha is not kept
  picture.setPixel(2, 0, 0x80102030u);
  form->setMaskFromBitmap(picture);
  const Image& mask = form->maskPicture();
  ASSERT_EQ(mask.width(), 3);
  EXPECT_EQ(mask.pixel(0, 0), 0xFF3C3C3Cu);
  EXPECT_EQ(mask.pixel(1, 0), 0xFFFFFFFFu);
  const uint32_t g = (61u * 0x10 + 174u * 0x20 + 21u * 0x30) >> 8;
  EXPECT_EQ(mask.pixel(2, 0), 0xFF000000u | (g << 16) | (g << 8) | g);
  EXPECT_FALSE(form->maskChanged());
}

// ---- frame rate ----------------------------------------------------------------------------------

TEST_F(CorvinaForm, RateFromTextReadsTheEditOrFallsBackTo15) {
  struct Row {
    const char* text;
    int rate;
    const char* textAfter;
  };
  const Row rows[] = {{"25", 25, "25"}, {"025", 25, "025"}, {"-3", -3, "-3"}, {"abc", 15, "15"},
                       {"", 15, "15"},   {"2.5", 15, "15"}};
  for (const Row& r : rows) {
    // Set while a source change runs, so the edit's own handler stays out of it.
    form->selectSource(QStringLiteral("no such device"), -1, QString::fromLatin1(r.text));
    SCOPED_TRACE(r.text);
    EXPECT_EQ(form->cbFramerate()->text(), QString::fromLatin1(r.text));
    EXPECT_EQ(form->rateFromText(), r.rate);
    // Writing "15" was a change: the handler applied it.
    EXPECT_EQ(form->cbFramerate()->text(), QString::fromLatin1(r.textAfter));
  }
}

TEST_F(CorvinaForm, ApplyRateClampsAndRestartsTheClock) {
  struct Row {
    int asked;
    int rate;
  };
  const Row rows[] = {{0, 1}, {-5, 1}, {1, 1}, {25, 25}, {90, 90}, {120, 90}};
  for (const Row& r : rows) {
    form->applyRate(r.asked);
    SCOPED_TRACE(r.asked);
    EXPECT_EQ(form->grabRate(), r.rate);
    ASSERT_TRUE(form->pipeline()->isRunning());
    EXPECT_EQ(form->pipeline()->clock().rate(), r.rate);
    EXPECT_EQ(form->scrCamera().keyFramesEvery, r.rate * 10);
    EXPECT_EQ(form->scrCamera().playBackFps, r.rate);
    EXPECT_EQ(form->scrCamera().recordMspf, r.rate);
  }
}

TEST_F(CorvinaForm, TypingARateAppliesAndNormalisesIt) {
  struct Row {
    const char* typed;
    const char* shown;
    int rate;
  };
  const Row rows[] = {{"025", "25", 25}, {"0", "1", 1}, {"120", "90", 90}, {"7", "7", 7}, {" 12", "12", 12}};
  for (const Row& r : rows) {
    form->cbFramerate()->setText(QString::fromLatin1(r.typed));
    SCOPED_TRACE(r.typed);
    EXPECT_EQ(form->cbFramerate()->text(), QString::fromLatin1(r.shown));
    EXPECT_EQ(form->grabRate(), r.rate);
    ASSERT_TRUE(form->pipeline()->isRunning());
    EXPECT_EQ(form->pipeline()->clock().rate(), r.rate);
  }
  // A text that is no number changes nothing.
  form->cbFramerate()->setText(QStringLiteral("x"));
  EXPECT_EQ(form->grabRate(), 12);
  EXPECT_TRUE(form->pipeline()->isRunning());
  EXPECT_EQ(form->pipeline()->clock().rate(), 12);
  EXPECT_EQ(form->cbFramerate()->text(), QStringLiteral("x"));
  // Enter applies the edit as well.
  form->cbFramerate()->setText(QStringLiteral("30"));
  form->applyRate(5);
  emit form->cbFramerate()->returnPressed();
  EXPECT_EQ(form->grabRate(), 30);
}

// ---- status text and scales -------------------------------------------------------------------

TEST_F(CorvinaForm, FrameInfoShowsSizeAndViewAspect) {
  struct Row {
    int pictureW, pictureH, viewW, viewH;
    const char* text;
  };
  const Row rows[] = {{640, 480, 320, 240, " 640x480 Aspect : 1.00 - "},
                       {640, 480, 320, 180, " 640x480 Aspect : 1.33 - "},
                       {1280, 720, 320, 240, " 1280x720 Aspect : 0.75 - "}};
  for (const Row& r : rows) {
    form->srcView()->resize(r.viewW, r.viewH);
    form->resetSourcePicture(r.pictureW, r.pictureH);
    form->showFrameInfo();
    EXPECT_EQ(form->statusText(), QString::fromLatin1(r.text));
  }
  // An empty picture leaves the text alone.
  form->resetSourcePicture(0, 0);
  form->showFrameInfo();
  EXPECT_EQ(form->statusText(), QStringLiteral(" 1280x720 Aspect : 0.75 - "));
}

TEST_F(CorvinaForm, SourceScaleIsPicturePixelsPerViewPixel) {
  form->resetSourcePicture(640, 480);
  form->updateSourceScale();
  EXPECT_EQ(form->sourceScaleX(), 2.0);
  EXPECT_EQ(form->sourceScaleY(), 2.0);
  EXPECT_EQ(form->statusText(), QStringLiteral(" 640x480 Aspect : 1.00 - "));

  form->srcView()->resize(400, 300);
  form->resetSourcePicture(100, 200);
  form->updateSourceScale();
  EXPECT_EQ(form->sourceScaleX(), 0.25);
  EXPECT_EQ(form->sourceScaleY(), 200.0 / 300.0);

  // No picture, or a view without area: the scales and the text stay.
  form->resetSourcePicture(0, 0);
  form->setStatusText(QStringLiteral("kept"));
  form->updateSourceScale();
  EXPECT_EQ(form->sourceScaleX(), 0.25);
  EXPECT_EQ(form->statusText(), QStringLiteral("kept"));
  form->resetSourcePicture(50, 50);
  form->srcView()->resize(0, 300);
  form->updateSourceScale();
  EXPECT_EQ(form->sourceScaleX(), 0.25);
  EXPECT_EQ(form->statusText(), QStringLiteral("kept"));
}

TEST_F(CorvinaForm, ResetSourcePictureDropsLayersAndFillsBlack) {
  ImageView* view = form->srcView();
  Canvas& source = form->pipeline()->source();
  source.addLayer();
  view->setScale(3.0);
  source.picture().setSize(4, 4);
  source.picture().clear(0xFF123456u);
  form->resetSourcePicture(640, 480);
  EXPECT_EQ(source.layerCount(), 0);
  EXPECT_EQ(view->scale(), 1.0);
  ASSERT_EQ(view->shownImage().width(), 640);
  ASSERT_EQ(view->shownImage().height(), 480);
  for (int y = 0; y < 480; y += 53)
    for (int x = 0; x < 640; x += 37) ASSERT_EQ(view->shownImage().pixel(x, y), 0xFF000000u);
  EXPECT_EQ(view->shownImage().pixel(639, 479), 0xFF000000u);
}

// ---- layout of the shown form ---------------------------------------------------------------------

class ShownCorvinaForm : public CorvinaForm {
 protected:
  void SetUp() override {
    CorvinaForm::SetUp();
    form->show();
    ASSERT_TRUE(waitUntil([&] { return form->isVisible() && form->destView()->isVisible(); }));
    // The first showing's resize starts the snap timer once; let it pass.
    ASSERT_TRUE(waitUntil([&] { return !form->tmrResize()->isActive(); }, 2000));
  }
  // Sizes the composition panel so that its view gets the given size.
  void setDestViewSize(int w, int h) {
    MovablePanel* panel = form->pnlDest();
    panel->resize(panel->width() + w - form->destView()->width(), panel->height() + h - form->destView()->height());
    ASSERT_TRUE(waitUntil([&] { return form->destView()->size() == QSize(w, h); }, 2000));
  }
};

TEST_F(ShownCorvinaForm, CompositionViewSnapsToMultiplesOf16) {
  struct Row {
    QSize set;
    QSize snapped;
  };
  const Row rows[] = {{{330, 250}, {336, 256}}, {{320, 240}, {320, 240}}, {{321, 255}, {336, 256}},
                       {{352, 241}, {352, 256}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.set.width() << "x" << r.set.height());
    setDestViewSize(r.set.width(), r.set.height());
    EXPECT_EQ(form->lblStoreResolution()->text(), QString::asprintf("%dx%d", r.set.width(), r.set.height()));
    EXPECT_TRUE(form->tmrResize()->isActive());
    EXPECT_EQ(form->destView()->size(), r.set) << "not before the timer";
    ASSERT_TRUE(waitUntil([&] { return !form->tmrResize()->isActive(); }, 2000));
    pump(20);
    EXPECT_EQ(form->destView()->size(), r.snapped);
    EXPECT_EQ(form->lblStoreResolution()->text(),
              QString::asprintf("%dx%d", r.snapped.width(), r.snapped.height()));
  }
}

TEST_F(ShownCorvinaForm, CompositionLayoutFollowsTheView) {
  setDestViewSize(336, 256);
  form->updateCompositionLayout();
  const QPoint origin = form->destView()->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(form->destScreenOrigin(), (Point{origin.x(), origin.y()}));
  EXPECT_EQ(form->scrCamera().screenLeft, origin.x());
  EXPECT_EQ(form->scrCamera().screenTop, origin.y());
  EXPECT_EQ(form->scrCamera().screenWidth, 336);
  EXPECT_EQ(form->scrCamera().screenHeight, 256);
  EXPECT_EQ(form->lblStoreResolution()->text(), QStringLiteral("336x256"));
}

TEST_F(ShownCorvinaForm, ClearMakesAWhitePictureOfTheViewSize) {
  setDestViewSize(336, 256);
  form->lblStoreResolution()->setText(QString());
  form->action(QStringLiteral("actClear"))->trigger();
  const Image& picture = form->destView()->shownImage();
  ASSERT_EQ(picture.width(), 336);
  ASSERT_EQ(picture.height(), 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 336; ++x) ASSERT_EQ(picture.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
  EXPECT_EQ(form->lblStoreResolution()->text(), QStringLiteral("336x256"));
}

TEST_F(ShownCorvinaForm, ScaleToFitGrowsTheFormByThePictureSize) {
  // Small enough that the grown form still fits the screen and stays whole.
  form->resize(500, 400);
  ASSERT_TRUE(waitUntil([&] { return form->size() == QSize(500, 400); }));
  struct Row {
    bool source;
    int pictureW, pictureH;
    int wider, taller, sourcePanelTaller;
  };
  const Row rows[] = {{true, 640, 480, 95, 71, 71},
                       {true, 400, 300, 80, 60, 60},
                       {true, 320, 240, 0, 0, 0},
                       {false, 400, 300, 80, 60, 0},
                       {false, 200, 100, -120, -140, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.source ? "source " : "composition ") << r.pictureW << "x" << r.pictureH);
    const QSize before = form->size();
    const int panelBefore = form->pnlSource()->height();
    if (r.source) {
      form->srcView()->resize(320, 240);
      form->resetSourcePicture(r.pictureW, r.pictureH);
      form->action(QStringLiteral("actSrcScaleToFit"))->trigger();
    } else {
      form->destView()->resize(320, 240);
      form->setCompositionPicture(Image(r.pictureW, r.pictureH, 0xFF000000u));
      form->action(QStringLiteral("actDestScaleToFit"))->trigger();
    }
    EXPECT_EQ(form->width(), before.width() + r.wider);
    EXPECT_EQ(form->height(), before.height() + r.taller);
    EXPECT_EQ(form->pnlSource()->height(), panelBefore + r.sourcePanelTaller);
  }
}

TEST_F(ShownCorvinaForm, ScaleToFitCentresTheFormAndHalvesWhatDoesNotFit) {
  const QRect desk = form->screen()->geometry();
  form->srcView()->resize(320, 240);
  form->resetSourcePicture(320, 240);  // no growth: only the placement acts

  form->resize(420, 300);
  ASSERT_TRUE(waitUntil([&] { return form->size() == QSize(420, 300); }));
  form->srcScaleToFit();
  const int frameW = form->frameGeometry().width();
  const int frameH = form->frameGeometry().height();
  EXPECT_TRUE(waitUntil([&] {
    return form->frameGeometry().topLeft() ==
           QPoint(desk.left() + desk.width() / 2 - frameW / 2, desk.top() + desk.height() / 2 - frameH / 2);
  }));
  EXPECT_EQ(form->size(), QSize(420, 300));

  form->resize(desk.width() + 200, desk.height() + 100);
  ASSERT_TRUE(waitUntil([&] { return form->width() == desk.width() + 200; }));
  const int extraW = form->frameGeometry().width() - form->width();
  const int extraH = form->frameGeometry().height() - form->height();
  const int bigW = form->frameGeometry().width();
  const int bigH = form->frameGeometry().height();
  form->srcScaleToFit();
  EXPECT_TRUE(waitUntil([&] { return form->frameGeometry().topLeft() == desk.topLeft(); }));
  EXPECT_TRUE(waitUntil([&] { return form->size() == QSize(bigW / 2 - extraW, bigH / 2 - extraH); }));
}

TEST_F(ShownCorvinaForm, RecordingLockKeepsTheWindowInPlaceAndSize) {
  form->move(40, 30);
  ASSERT_TRUE(waitUntil([&] { return form->pos() == QPoint(40, 30); }));
  const QSize size = form->size();

  form->setRecordingLock(true);
  form->move(200, 150);
  form->resize(size.width() + 50, size.height() + 50);
  pump(100);
  EXPECT_EQ(form->pos(), QPoint(40, 30));
  EXPECT_EQ(form->size(), size);

  form->setRecordingLock(false);
  form->move(200, 150);
  form->resize(size.width() + 50, size.height() + 50);
  EXPECT_TRUE(waitUntil([&] { return form->pos() == QPoint(200, 150); }));
  EXPECT_TRUE(waitUntil([&] { return form->size() == size + QSize(50, 50); }));
}

// ---- composition picture files -----------------------------------------------------------------------

TEST_F(CorvinaForm, LoadPictureReplacesTheCompositionPictureOrLeavesIt) {
  QTemporaryDir dir;
  QImage image(5, 3, QImage::Format_RGB32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.setPixel(x, y, qRgb(x * 40, y * 80, 7));
  const QString png = dir.filePath(QStringLiteral("picture.png"));
  ASSERT_TRUE(image.save(png));
  const QString bmp = dir.filePath(QStringLiteral("picture.bmp"));
  ASSERT_TRUE(image.save(bmp));
  const QString notAPicture = dir.filePath(QStringLiteral("text.jpg"));
  {
    QFile f(notAPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
  }

  const Image initial(7, 7, 0xFF445566u);
  for (const QString& bad : {QString(), dir.filePath(QStringLiteral("missing.png")), notAPicture, dir.path()}) {
    form->setCompositionPicture(initial);
    EXPECT_FALSE(form->loadCompositionPicture(bad)) << bad.toStdString();
    EXPECT_TRUE(form->destView()->shownImage() == initial) << bad.toStdString();
  }
  for (const QString& good : {png, bmp}) {
    form->setCompositionPicture(initial);
    EXPECT_TRUE(form->loadCompositionPicture(good));
    const Image& picture = form->destView()->shownImage();
    ASSERT_EQ(picture.width(), 5);
    ASSERT_EQ(picture.height(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(picture.pixel(x, y), color32(x * 40, y * 80, 7));
  }

  // Load Picture: the dialog's choice is loaded; Cancel leaves the picture.
  form->setCompositionPicture(initial);
  form->fileToOpen.clear();
  form->action(QStringLiteral("actLoad"))->trigger();
  EXPECT_EQ(form->openDialogTitle, QStringLiteral("Choose a image"));
  EXPECT_TRUE(form->destView()->shownImage() == initial);
  form->fileToOpen = png;
  form->action(QStringLiteral("actLoad"))->trigger();
  EXPECT_EQ(form->destView()->shownImage().width(), 5);
  EXPECT_EQ(form->openDlg().fileName, png);
  EXPECT_EQ(form->openDialogRuns, 2);
  // A double click on the composition view is Load Picture too.
  form->setCompositionPicture(initial);
  emit form->destView()->doubleClicked();
  EXPECT_EQ(form->openDialogRuns, 3);
  EXPECT_EQ(form->destView()->shownImage().width(), 5);
}

// ---- start-up, stored properties, closing -------------------------------------------------------------

TEST_F(CorvinaForm, StartUpRunsHalfASecondAfterCreationWhileHidden) {
  QTemporaryDir dir;
  QImage image(4, 2, QImage::Format_RGB32);
  image.fill(qRgb(1, 2, 3));
  ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("start.png"))));

  form.reset();
  form = std::make_unique<TestWorkspaceWindow>();
  form->openDlg().fileName = dir.filePath(QStringLiteral("start.png"));
  EXPECT_TRUE(form->startUpTimer()->isActive());
  EXPECT_TRUE(form->startUpTimer()->isSingleShot());
  EXPECT_FALSE(form->pipeline()->isRunning());
  ASSERT_TRUE(waitUntil([&] { return !form->startUpTimer()->isActive(); }, 3000));
  EXPECT_FALSE(form->isVisible());
  // No device text: nothing opened, yet the clock runs at the edit's rate.
  ASSERT_TRUE(form->pipeline()->isRunning());
  EXPECT_EQ(form->pipeline()->clock().rate(), 25);
  EXPECT_EQ(form->grabRate(), 25);
  EXPECT_FALSE(form->capture()->isOpen());
  EXPECT_EQ(form->cbResolution()->currentIndex(), 1);
  EXPECT_EQ(form->lblStoreResolution()->text(), QStringLiteral("320x240"));
  EXPECT_EQ(form->destView()->shownImage().width(), 4);
  EXPECT_EQ(form->destView()->shownImage().pixel(3, 1), color32(1, 2, 3));
  // Without a device the frame stays empty and so does the source picture.
  ASSERT_TRUE(waitUntil([&] { return form->pipeline()->steps() > 0; }, 2000));
  EXPECT_TRUE(form->srcView()->shownImage().empty());
}

const char* const kStoredNames[] = {
    "openDlg.FileName", "openDlg.InitialDir", "SaveDlg.FileName", "SaveDlg.FilterIndex", "SaveDlg.InitialDir",
    "pnlDest.Left", "pnlDest.Top", "pnlDest.Width", "pnlDest.Height", "pnlSource.Top", "pnlSource.Left",
    "pnlSource.Width", "pnlSource.Height", "pnlMaskEditor.Left", "pnlMaskEditor.Top", "pnlMaskEditor.Width",
    "pnlMaskEditor.Height", "pnlMotionSensor.Left", "pnlMotionSensor.Top", "cbDevices.Text", "cbModes.Text",
    "capFileName.FileName", "capFileName.Text", "ScrCamera.CompressionQuality", "ScrCamera.KeyFramesEvery",
    "ScrCamera.PlayBack_FPS", "ScrCamera.Record_MSPF", "ScrCamera.SelectedCompressor", "ScrCamera.UseAudioRecord",
    "ScrCamera.UseColorAdjusting", "ScrCamera.UseContrast", "ScrCamera.UseNoise", "ScrCamera.UseSaturation",
    "ScrCamera.EffectBlueValue", "ScrCamera.EffectBrightness", "ScrCamera.EffectContrast",
    "ScrCamera.EffectGreenValue", "ScrCamera.EffectNoise", "ScrCamera.EffectRedValue", "ScrCamera.EffectSaturation",
    "ScrCamera.FilterColor", "ScrCamera.GrayScale"};

TEST_F(CorvinaForm, StoredPropertiesAreSavedOnCloseAndRestoredOnFirstShow) {
  ASSERT_EQ(std::size(kStoredNames), 42u);
  form->pnlDest()->setGeometry(340, 10, 350, 420);
  form->pnlSource()->setGeometry(4, 8, 330, 440);
  form->pnlMaskEditor()->setGeometry(700, 12, 280, 400);
  form->pnlMotionSensor()->move(20, 460);
  form->cbDevices()->setEditText(QStringLiteral("Test Pattern"));
  form->cbModes()->setEditText(QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
  form->capFileName()->setText(QStringLiteral("/tmp/take.avi"));
  form->openDlg().fileName = QStringLiteral("/pictures/a.png");
  form->openDlg().initialDir = QStringLiteral("/pictures");
  form->saveDlg().filterIndex = 3;
  form->applyRate(30);  // the recorder's rate values
  form->scrCamera().grayScale = true;
  form->close();
  EXPECT_FALSE(form->pipeline()->isRunning()) << "closing stops the clock";

  // Every name in the workspace's own store, in its group; Booleans as TRUE/FALSE.
  const QString path = WorkspaceWindow::storeFilePath();
  EXPECT_TRUE(path.endsWith(QStringLiteral("/Veltrani/Corvina.conf")));
  {
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("MainForm"));
    const QStringList keys = ini.childKeys();
    for (const char* name : kStoredNames) EXPECT_TRUE(keys.contains(QString::fromLatin1(name))) << name;
    EXPECT_EQ(ini.value(QStringLiteral("pnlDest.Left")).toString(), QStringLiteral("340"));
    EXPECT_EQ(ini.value(QStringLiteral("ScrCamera.GrayScale")).toString(), QStringLiteral("TRUE"));
    EXPECT_EQ(ini.value(QStringLiteral("ScrCamera.UseNoise")).toString(), QStringLiteral("FALSE"));
  }

  auto second = std::make_unique<TestWorkspaceWindow>();
  second->startUpTimer()->stop();
  // Nothing is restored before the first showing.
  EXPECT_EQ(second->pnlDest()->geometry(), QRect(336, 3, 330, 433));
  EXPECT_EQ(second->cbDevices()->currentText(), QString());
  second->show();
  ASSERT_TRUE(waitUntil([&] { return second->isVisible(); }));
  EXPECT_EQ(second->pnlDest()->geometry(), QRect(340, 10, 350, 420));
  EXPECT_EQ(second->pnlSource()->geometry(), QRect(4, 8, 330, 440));
  EXPECT_EQ(second->pnlMaskEditor()->geometry(), QRect(700, 12, 280, 400));
  EXPECT_EQ(second->pnlMotionSensor()->pos(), QPoint(20, 460));
  EXPECT_EQ(second->cbDevices()->currentText(), QStringLiteral("Test Pattern"));
  EXPECT_EQ(second->cbModes()->currentText(), QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
  EXPECT_EQ(second->capFileName()->text(), QStringLiteral("/tmp/take.avi"));
  EXPECT_EQ(second->openDlg().fileName, QStringLiteral("/pictures/a.png"));
  EXPECT_EQ(second->openDlg().initialDir, QStringLiteral("/pictures"));
  EXPECT_EQ(second->saveDlg().filterIndex, 3);
  EXPECT_EQ(second->scrCamera().keyFramesEvery, 300);
  EXPECT_EQ(second->scrCamera().playBackFps, 30);
  EXPECT_EQ(second->scrCamera().recordMspf, 30);
  EXPECT_TRUE(second->scrCamera().grayScale);
  EXPECT_TRUE(second->scrCamera().useAudioRecord);
  EXPECT_EQ(second->scrCamera().compressionQuality, 10000);
  // Restoring sets the texts without reopening anything.
  EXPECT_FALSE(second->capture()->isOpen());

  // Changed after the restore and never closed: saved when the form goes.
  second->pnlDest()->move(350, 20);
  second.reset();
  QSettings ini(path, QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("MainForm/pnlDest.Left")).toInt(), 350);
}

TEST_F(CorvinaForm, AHiddenFormStillSavesWhenClosed) {
  form->setEmbedded(true);
  form->pnlSource()->move(9, 9);
  form->close();
  QSettings ini(WorkspaceWindow::storeFilePath(), QSettings::IniFormat);
  EXPECT_EQ(ini.value(QStringLiteral("MainForm/pnlSource.Left")).toInt(), 9);
  EXPECT_EQ(ini.value(QStringLiteral("MainForm/cbDevices.Text")).toString(), QString());
}

// A save writes what changed since the restore and what is missing; a value
// that another program changed in the file meanwhile is not overwritten with
// the one restored earlier.
TEST_F(CorvinaForm, ASaveWritesOnlyChangedAndMissingValues) {
  const QString path = WorkspaceWindow::storeFilePath();
  {
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue("MainForm/pnlSource.Left", 4);
    ini.setValue("MainForm/pnlDest.Left", 336);
  }
  form->show();
  ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
  {
    QSettings other(path, QSettings::IniFormat);
    other.setValue("MainForm/pnlSource.Left", 55);
  }
  form->pnlDest()->move(350, 20);
  form->close();
  QSettings ini(path, QSettings::IniFormat);
  EXPECT_EQ(ini.value("MainForm/pnlSource.Left").toInt(), 55);
  EXPECT_EQ(ini.value("MainForm/pnlDest.Left").toInt(), 350);
  EXPECT_TRUE(ini.contains("MainForm/ScrCamera.GrayScale")) << "a missing value is written";
}

// The mirror's hidden workspace: nothing in it is the user's, so it writes only
// what is missing, and never the source choice or the rate's recorder values,
// which the mirror sets on it and keeps in its own settings.
TEST_F(CorvinaForm, TheHiddenWorkspaceLeavesTheWorkspaceProgramsValuesAlone) {
  const QString path = WorkspaceWindow::storeFilePath();
  {
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue("MainForm/pnlSource.Left", 77);
    ini.setValue("MainForm/cbDevices.Text", "Workspace Camera");
    ini.setValue("MainForm/ScrCamera.PlayBack_FPS", 7);
  }
  form->setEmbedded(true);
  form->restoreStoredProperties();
  form->cbDevices()->setEditText(QStringLiteral("Test Pattern"));
  form->applyRate(30);
  form->pnlSource()->move(9, 9);
  form->close();
  QSettings ini(path, QSettings::IniFormat);
  EXPECT_EQ(ini.value("MainForm/pnlSource.Left").toInt(), 77);
  EXPECT_EQ(ini.value("MainForm/cbDevices.Text").toString(), QStringLiteral("Workspace Camera"));
  EXPECT_EQ(ini.value("MainForm/ScrCamera.PlayBack_FPS").toInt(), 7);
  for (const char* owned : {"cbModes.Text", "ScrCamera.KeyFramesEvery", "ScrCamera.Record_MSPF"})
    EXPECT_FALSE(ini.contains(QStringLiteral("MainForm/") + owned)) << owned;
  EXPECT_TRUE(ini.contains("MainForm/pnlDest.Left")) << "a missing value is written";
}

// A save that failed when corvina last closed is shown in the status bar at
// the next start, once.
TEST_F(CorvinaForm, AnEarlierFailedSaveIsShownInTheStatusBar) {
  save_failure::report(QString::fromLatin1(kWorkspaceSettingsApplication), QStringLiteral("/x is not a folder"));
  form->show();
  ASSERT_TRUE(waitUntil([&] { return form->isVisible(); }));
  EXPECT_EQ(form->sb()->currentMessage(),
            QStringLiteral("The settings could not be saved when Corvina last closed: /x is not a folder"));
  EXPECT_FALSE(QFile::exists(save_failure::markerPath(QString::fromLatin1(kWorkspaceSettingsApplication))));
}

}  // namespace
