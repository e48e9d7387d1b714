/*
 * These tests check the workspace window as built and as used. They cover its actions, popup menus
 * and panel design state, the rules that enable area commands, building a mask from a picture,
 * frame-rate parsing and clamping, status text and source scales, layout, and loading composition
 * pictures. Tests act through the window's own methods and through test hooks on the fixture's
 * window, such as fake area state, recorded messages, the file a dialog returns and a count of
 * dialog runs. Layout checks run on ShownWorkspaceWindow, which shows the window and lets the
 * first resize timer run out before each test. Most checks are tables of rows run in a loop under
 * SCOPED_TRACE, so a failure names its row.
 */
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
#include "workspace/CompositionPanel.h"
#include "workspace/MaskEditor.h"
#include "workspace/SensorPanel.h"
#include "workspace/SourcePanel.h"

namespace {

// Lists a menu's entries in order, writing a separator as "-" and any other action by its caption,
// so a whole menu compares against one string list. A submenu appears only as its own caption,
// such as "&Mask".
QStringList menuEntries(const QMenu* menu) {
  QStringList entries;
  for (const QAction* a : menu->actions()) entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return entries;
}

// ---- the window as built --------------------------------------------------------------------

TEST_F(WorkspaceWindowTest, ActionsCarryTheirCaptionsHintsAndShortcuts) {
  // There is one row per window command, in the order windowCommands() returns them. An empty hint
  // or shortcut means the action has none, because an empty string builds an empty QKeySequence.
  struct Row {
    const char* name;
    const char* caption;
    const char* hint;
    const char* shortcut;
  };
  const Row rows[] = {
      {"actionCameraSettings", "Camera &Settings", "Camera Settings", "Ctrl+S"},
      {"actionFormatSettings", "&Format Settings", "", "Ctrl+Shift+S"},
      {"actionCompression", "Compression", "Capture Compression", "Ctrl+X"},
      {"actionRecording", "&Recording", "Togle Recording", "F5"},
      {"actionToggleSelections", "&Toggle View Selection", "Togle selection visibility", "Ctrl+Space"},
      {"actionLoadPicture", "&Load Picture", "Load picture", "F3"},
      {"actionDeleteArea", "&Delete Area", "Delete current area", "Ctrl+Del"},
      // Desktops take Ctrl+Alt+Del for themselves.
      {"actionDeleteAllAreas", "Delete &All Areas", "Delete all areas", "Ctrl+Shift+Del"},
      {"actionCloneArea", "&Clone", "", "Ctrl+D"},
      {"actionResetEffects", "Reset &Effects", "Reset all effects to defaults", "Ctrl+R"},
      {"actionScaleCompositionToFit", "Scale to Fit", "Scale Composition View to mattch size/aspect", "Ctrl+2"},
      {"actionScaleSourceToFit", "Scale to Fit", "Scale the Source View to mattch size/aspect", "Ctrl+1"},
      {"actionClearComposition", "Clear", "", ""},
      // Ctrl+S is Camera Settings': Options has no shortcut.
      {"actionRecordingOptions", "&Options", "", ""},
      {"actionMotion", "actMotion", "", ""},
      {"actionSaveSetup", "Save Set-up As...", "Save the areas with their masks into a file", "Ctrl+Alt+S"},
      {"actionOpenSetup", "Open Set-up...", "Replace the areas with those of a set-up file", "Ctrl+O"},
  };
  // Rows are matched by position, so the size check comes first and the command order is itself
  // part of what is tested.
  const QList<QAction*> list = window->commands().windowCommands();
  ASSERT_EQ(list.size(), static_cast<qsizetype>(std::size(rows)));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const QAction* a = list[static_cast<qsizetype>(i)];
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(a->objectName(), QString::fromLatin1(rows[i].name));
    EXPECT_EQ(a->text(), QString::fromLatin1(rows[i].caption));
    EXPECT_EQ(a->statusTip(), QString::fromLatin1(rows[i].hint));
    // The expected value is a QKeySequence built from portable text such as "Ctrl+Shift+Del", so
    // the comparison does not depend on how the platform spells keys.
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(rows[i].shortcut)));
    // Shortcuts need the action on the window.
    EXPECT_TRUE(window->actions().contains(a));
  }
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Corvina Beta - https://veltrani.example"));

  // Collects the mask commands' captions in order. Each command must also sit on the window, which
  // is how Undo's Ctrl+Z and Redo's Ctrl+Shift+Z checked below take effect.
  QStringList maskCaptions;
  for (const QAction* a : window->commands().maskCommands()) {
    maskCaptions << a->text();
    EXPECT_TRUE(window->actions().contains(a));
  }
  EXPECT_EQ(maskCaptions, (QStringList{"New", "Invert", "Blur", "Blur More", "Import", "Save", "Paint Tool",
                                       "Eraser Tool", "Undo", "Redo"}));
  EXPECT_EQ(window->commands().undoMask->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
  EXPECT_EQ(window->commands().redoMask->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
}

TEST_F(WorkspaceWindowTest, PopupMenusListTheirEntries) {
  // Ampersands mark mnemonic letters and stay in the captions. The source menu reuses Camera
  // Settings, Format Settings and Delete All Areas from the selection menu's actions.
  EXPECT_EQ(menuEntries(window->sourceMenu()),
            (QStringList{"Camera &Settings", "&Format Settings", "-", "Delete &All Areas", "-", "Open Set-up...",
                         "Save Set-up As..."}));
  EXPECT_EQ(menuEntries(window->compositionMenu()), (QStringList{"&Load Picture", "Clear", "-", "&Recording"}));
  EXPECT_EQ(menuEntries(window->maskMenu()), (QStringList{"Undo", "Redo", "-", "New", "-", "Paint Tool", "Eraser Tool", "-", "Blur",
                                                       "Invert", "Import", "Save"}));
  EXPECT_EQ(menuEntries(window->selectionMenu()),
            (QStringList{"&Toggle View Selection", "-", "&Delete Area", "Delete &All Areas", "-", "&Clone", "-",
                         "Reset &Effects", "-", "&Mask", "-", "Camera &Settings", "&Format Settings", "-",
                         "&Recording"}));
  // Entry 9 of the selection menu is "&Mask". Counting from 0: Toggle, separator, Delete Area,
  // Delete All, separator, Clone, separator, Reset Effects, separator, Mask.
  const QMenu* mask = window->selectionMenu()->actions()[9]->menu();
  ASSERT_NE(mask, nullptr);
  // The submenu holds the mask view's entries plus one extra separator between Invert and Import,
  // so it is a different menu from maskMenu().
  EXPECT_EQ(menuEntries(mask), (QStringList{"Undo", "Redo", "-", "New", "-", "Paint Tool", "Eraser Tool", "-", "Blur", "Invert", "-",
                                            "Import", "Save"}));
  // Each view's popup must be the very menu object the window hands out, so the entries checked
  // above are what the view opens.
  EXPECT_EQ(window->sourceView()->popupMenu(), window->sourceMenu());
  EXPECT_EQ(window->compositionView()->popupMenu(), window->compositionMenu());
  EXPECT_EQ(window->maskView()->popupMenu(), window->maskMenu());
}

TEST_F(WorkspaceWindowTest, PanelsViewsAndControlsStartAtTheirDesignState) {
  // Each row holds a panel's expected geometry and minimum size. Every panel must also be movable
  // and sizeable and have a 3-pixel border.
  struct PanelRow {
    MovablePanel* panel;
    QRect geometry;
    QSize minimum;
  };
  // The panels sit side by side: the source panel spans x 2 to 334 and the composition panel
  // starts at 336. The mask editor starts at y 440, 4 pixels below their bottom edge of 436.
  const PanelRow panels[] = {
      {window->sourcePanel(), QRect(2, 3, 332, 433), QSize(324, 148)},
      {window->compositionPanel(), QRect(336, 3, 330, 433), QSize(250, 148)},
      {window->maskEditor(), QRect(2, 440, 303, 433), QSize(128, 148)},
      {window->sensorPanel(), QRect(670, 3, 377, 148), QSize(128, 148)},
  };
  for (const PanelRow& r : panels) {
    SCOPED_TRACE(r.panel->objectName().toStdString());
    EXPECT_EQ(r.panel->geometry(), r.geometry);
    EXPECT_EQ(r.panel->minimumSize(), r.minimum);
    EXPECT_TRUE(r.panel->movable());
    EXPECT_TRUE(r.panel->sizeable());
    EXPECT_EQ(r.panel->borderWidth(), 3);
  }
  EXPECT_EQ(window->sourcePanel()->caption()->caption(), QStringLiteral("Source View"));
  EXPECT_EQ(window->compositionPanel()->caption()->caption(), QStringLiteral("Composition View"));
  EXPECT_EQ(window->maskEditor()->caption()->caption(), QStringLiteral("Mask Editor"));
  EXPECT_EQ(window->sensorPanel()->caption()->caption(), QStringLiteral("Motion Sensor"));
  // Inactive titles: grey to silver with black text; the sensor keeps grey to navy.
  EXPECT_EQ(window->maskEditor()->caption()->endColor(), QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(window->maskEditor()->caption()->textColor(), QColor(Qt::black));
  EXPECT_EQ(window->sensorPanel()->caption()->endColor(), QColor(0, 0, 0x80));
  EXPECT_EQ(window->sensorPanel()->caption()->textColor(), QColor(Qt::white));

  // Both views sit at (6, 51) inside their panels, at the 320 x 240 size the later layout tests
  // start from.
  EXPECT_EQ(window->sourceView()->geometry(), QRect(6, 51, 320, 240));
  EXPECT_EQ(window->compositionView()->geometry(), QRect(6, 51, 320, 240));
  EXPECT_EQ(window->sourceView()->background(), QColor(Qt::black));
  EXPECT_EQ(window->rateEdit()->text(), QStringLiteral("25"));
  EXPECT_TRUE(window->devicePicker()->isEditable());
  EXPECT_TRUE(window->formatPicker()->isEditable());
  EXPECT_EQ(window->devicePicker()->currentText(), QString());
  // The device list already holds "Test Pattern" at index 0 while the editable text is empty, so
  // nothing is chosen at start.
  EXPECT_EQ(window->devicePicker()->findText(QStringLiteral("Test Pattern")), 0);
  EXPECT_EQ(window->compositionPanel()->effects().blend->count(), 28);
  // The last of the 28 blend entries, at index 27.
  EXPECT_EQ(window->compositionPanel()->effects().blend->itemText(27), QStringLiteral("Custom BlendMap"));
  // The 500 ms start-up timer fires once after creation. The 250 ms resize timer stays idle until
  // a resize starts it.
  EXPECT_EQ(window->startUpTimer()->interval(), 500);
  EXPECT_EQ(window->resizeTimer()->interval(), 250);
  EXPECT_FALSE(window->resizeTimer()->isActive());
  // The first QLabel found among the status bar's children must be 300 pixels wide.
  const QList<QLabel*> panelsOfStatus = window->statusBar()->findChildren<QLabel*>();
  ASSERT_FALSE(panelsOfStatus.isEmpty());
  EXPECT_EQ(panelsOfStatus.first()->width(), 300);
  // The default mask: a soft white disc on black, 48 x 48.
  EXPECT_EQ(window->maskPicture().width(), 48);
  // A centre brighter than 250 and an opaque black corner at (0, 0) describe the soft disc without
  // pinning every pixel.
  EXPECT_GT(intensity(window->maskPicture().pixel(24, 24)), 250);
  EXPECT_EQ(window->maskPicture().pixel(0, 0), 0xFF000000u);
}

TEST_F(WorkspaceWindowTest, AreaCommandsFollowTheCurrentAreaAndTheAreaCount) {
  // Each row gives whether a current area exists, how many areas there are, and whether the
  // single-area commands and Delete All Areas should then be enabled.
  struct Row {
    bool currentArea;
    int areas;
    bool areaCommands;  // Delete Area, Clone, Reset Effects, Motion
    bool deleteAll;
  };
  // The last row, a current area with a count of 0, shows the two rules are separate. The
  // single-area commands follow the current area, while Delete All Areas follows the count.
  const Row rows[] = {{false, 0, false, false}, {false, 1, false, true}, {true, 1, true, true},
                       {true, 3, true, true},    {true, 0, true, false}};
  for (const Row& r : rows) {
    window->fakeCurrentArea = r.currentArea;
    window->fakeAreaCount = r.areas;
    // Each row sets both fake fields first, then updateAreaActions() recomputes the enabled states
    // from them.
    window->updateAreaActions();
    SCOPED_TRACE(testing::Message() << "current " << r.currentArea << ", areas " << r.areas);
    EXPECT_EQ(window->hasArea(), r.currentArea);
    const WorkspaceActions& c = window->commands();
    for (const QAction* a : {c.deleteArea, c.cloneArea, c.resetEffects, c.motion})
      EXPECT_EQ(a->isEnabled(), r.areaCommands) << a->objectName().toStdString();
    EXPECT_EQ(window->commands().deleteAllAreas->isEnabled(), r.deleteAll);
  }
  // Menus refresh the rule before they open.
  window->fakeAreaCount = 2;
  // Delete All Areas was left disabled by the last row. Emitting aboutToShow alone, with no update
  // call, enables it from the count of 2.
  emit window->sourceMenu()->aboutToShow();
  EXPECT_TRUE(window->commands().deleteAllAreas->isEnabled());
}

TEST_F(WorkspaceWindowTest, CompressionOnlyTellsItIsNotImplemented) {
  window->commands().compression->trigger();
  EXPECT_EQ(window->messages, QStringList{"This functionality is not implemented yet."});
}

// Each mask pixel is the grey (61 R + 174 G + 21 B) >> 8 in all three channels, with alpha forced
// to FF. The weights sum to 256, so white stays 255. The third pixel works out as 61*16 + 174*32 +
// 21*48 = 7552, and 7552 >> 8 = 29, giving 0xFF1D1D1D.
TEST_F(WorkspaceWindowTest, MaskFromPictureIsTheOpaqueGreyOfThePicture) {
  Image picture(3, 1);
  picture.setPixel(0, 0, 0xFFFF0000u);  // red: (61 * 255) >> 8 = 60
  picture.setPixel(1, 0, 0x00FFFFFFu);  // white, transparent: the alpha is not kept
  picture.setPixel(2, 0, 0x80102030u);
  window->setMaskFromPicture(picture);
  const Image& mask = window->maskPicture();
  ASSERT_EQ(mask.width(), 3);
  EXPECT_EQ(mask.pixel(0, 0), 0xFF3C3C3Cu);
  EXPECT_EQ(mask.pixel(1, 0), 0xFFFFFFFFu);
  const uint32_t g = (61u * 0x10 + 174u * 0x20 + 21u * 0x30) >> 8;
  EXPECT_EQ(mask.pixel(2, 0), 0xFF000000u | (g << 16) | (g << 8) | g);
  // Setting the mask from a picture leaves the changed flag false.
  EXPECT_FALSE(window->maskChanged());
}

// ---- frame rate ----------------------------------------------------------------------------------

TEST_F(WorkspaceWindowTest, RateFromTextReadsTheEditOrFallsBackTo15) {
  // Each row gives the text put into the edit, the rate rateFromText() returns, and the edit's
  // text afterwards.
  struct Row {
    const char* text;
    int rate;
    const char* textAfter;
  };
  // Only a whole number parses. "025" gives 25, and "-3" comes back as -3 because nothing clamps
  // here. "abc", the empty text and "2.5" all fall back to 15.
  const Row rows[] = {{"25", 25, "25"}, {"025", 25, "025"}, {"-3", -3, "-3"}, {"abc", 15, "15"},
                       {"", 15, "15"},   {"2.5", 15, "15"}};
  for (const Row& r : rows) {
    // Set while a source change runs, so the edit's own handler stays out of it.
    window->selectSource(QStringLiteral("no such device"), -1, QString::fromLatin1(r.text));
    SCOPED_TRACE(r.text);
    EXPECT_EQ(window->rateEdit()->text(), QString::fromLatin1(r.text));
    EXPECT_EQ(window->rateFromText(), r.rate);
    // Writing "15" was a change: the handler applied it.
    EXPECT_EQ(window->rateEdit()->text(), QString::fromLatin1(r.textAfter));
  }
}

// applyRate() clamps the asked rate to 1 through 90 and restarts the clock at the result. For
// example, 120 becomes 90, giving key frames every 900 and play-back and record values of 90.
TEST_F(WorkspaceWindowTest, ApplyRateClampsAndRestartsTheClock) {
  struct Row {
    int asked;
    int rate;
  };
  // Zero and negative rates both become 1, the lowest rate the clock is given.
  const Row rows[] = {{0, 1}, {-5, 1}, {1, 1}, {25, 25}, {90, 90}, {120, 90}};
  for (const Row& r : rows) {
    window->applyRate(r.asked);
    SCOPED_TRACE(r.asked);
    EXPECT_EQ(window->grabRate(), r.rate);
    ASSERT_TRUE(window->pipeline()->isRunning());
    EXPECT_EQ(window->pipeline()->clock().rate(), r.rate);
    EXPECT_EQ(window->recorderSettings().keyFramesEvery, r.rate * 10);
    EXPECT_EQ(window->recorderSettings().playBackFps, r.rate);
    EXPECT_EQ(window->recorderSettings().recordMspf, r.rate);
  }
}

// Each typed text is parsed, clamped by the same rule as applyRate() and written back in its
// normal form. "025" shows "25", "0" shows "1", "120" shows "90", and a leading space is dropped.
TEST_F(WorkspaceWindowTest, TypingARateAppliesAndNormalisesIt) {
  struct Row {
    const char* typed;
    const char* shown;
    int rate;
  };
  const Row rows[] = {{"025", "25", 25}, {"0", "1", 1}, {"120", "90", 90}, {"7", "7", 7}, {" 12", "12", 12}};
  for (const Row& r : rows) {
    window->rateEdit()->setText(QString::fromLatin1(r.typed));
    SCOPED_TRACE(r.typed);
    EXPECT_EQ(window->rateEdit()->text(), QString::fromLatin1(r.shown));
    EXPECT_EQ(window->grabRate(), r.rate);
    ASSERT_TRUE(window->pipeline()->isRunning());
    EXPECT_EQ(window->pipeline()->clock().rate(), r.rate);
  }
  // A text that is no number changes nothing.
  window->rateEdit()->setText(QStringLiteral("x"));
  // 12 is still the rate from the last row, since "x" does not parse.
  EXPECT_EQ(window->grabRate(), 12);
  EXPECT_TRUE(window->pipeline()->isRunning());
  EXPECT_EQ(window->pipeline()->clock().rate(), 12);
  EXPECT_EQ(window->rateEdit()->text(), QStringLiteral("x"));
  // Enter applies the edit as well.
  window->rateEdit()->setText(QStringLiteral("30"));
  // setText("30") already applied 30, and applyRate(5) then replaces it. A rate of 30 afterwards
  // can therefore only come from Enter reapplying the edit.
  window->applyRate(5);
  emit window->rateEdit()->returnPressed();
  EXPECT_EQ(window->grabRate(), 30);
}

// ---- status text and scales -------------------------------------------------------------------

TEST_F(WorkspaceWindowTest, FrameInfoShowsSizeAndViewAspect) {
  // Each row gives the picture size, the view size and the status text expected after
  // showFrameInfo().
  struct Row {
    int pictureW, pictureH, viewW, viewH;
    const char* text;
  };
  // The aspect is the view's width-to-height ratio divided by the picture's, to two places. For
  // example, 640x480 in 320x180 gives (16/9)/(4/3) = 1.33, and 1280x720 in 320x240 gives
  // (4/3)/(16/9) = 0.75.
  const Row rows[] = {{640, 480, 320, 240, " 640x480 Aspect : 1.00 - "},
                       {640, 480, 320, 180, " 640x480 Aspect : 1.33 - "},
                       {1280, 720, 320, 240, " 1280x720 Aspect : 0.75 - "}};
  for (const Row& r : rows) {
    window->sourceView()->resize(r.viewW, r.viewH);
    window->resetSourcePicture(r.pictureW, r.pictureH);
    window->showFrameInfo();
    EXPECT_EQ(window->statusText(), QString::fromLatin1(r.text));
  }
  // An empty picture leaves the text alone.
  window->resetSourcePicture(0, 0);
  window->showFrameInfo();
  EXPECT_EQ(window->statusText(), QStringLiteral(" 1280x720 Aspect : 0.75 - "));
}

TEST_F(WorkspaceWindowTest, SourceScaleIsPicturePixelsPerViewPixel) {
  // The view keeps its design size of 320 x 240 here, so a 640x480 picture gives a scale of 2 on
  // both axes. updateSourceScale() also refreshes the frame-info text.
  window->resetSourcePicture(640, 480);
  window->updateSourceScale();
  EXPECT_EQ(window->sourceScaleX(), 2.0);
  EXPECT_EQ(window->sourceScaleY(), 2.0);
  EXPECT_EQ(window->statusText(), QStringLiteral(" 640x480 Aspect : 1.00 - "));

  window->sourceView()->resize(400, 300);
  // The axes scale separately: 100 / 400 = 0.25 across and 200 / 300 down.
  window->resetSourcePicture(100, 200);
  window->updateSourceScale();
  EXPECT_EQ(window->sourceScaleX(), 0.25);
  EXPECT_EQ(window->sourceScaleY(), 200.0 / 300.0);

  // No picture, or a view without area: the scales and the text stay.
  window->resetSourcePicture(0, 0);
  // A marker text that shows whether updateSourceScale() rewrote the status text.
  window->setStatusText(QStringLiteral("kept"));
  window->updateSourceScale();
  EXPECT_EQ(window->sourceScaleX(), 0.25);
  EXPECT_EQ(window->statusText(), QStringLiteral("kept"));
  window->resetSourcePicture(50, 50);
  // A zero-width view leaves both the scales and the text as they were, just as the empty picture
  // did.
  window->sourceView()->resize(0, 300);
  window->updateSourceScale();
  EXPECT_EQ(window->sourceScaleX(), 0.25);
  EXPECT_EQ(window->statusText(), QStringLiteral("kept"));
}

TEST_F(WorkspaceWindowTest, ResetSourcePictureDropsLayersAndFillsBlack) {
  ImageView* view = window->sourceView();
  // The source canvas is given a layer, a view scale of 3 and a 4x4 picture in 0xFF123456, so each
  // part of the reset can be seen.
  Canvas& source = window->pipeline()->source();
  source.addLayer();
  view->setScale(3.0);
  source.picture().setSize(4, 4);
  source.picture().clear(0xFF123456u);
  // resetSourcePicture() drops every layer, sets the view's scale back to 1 and replaces the
  // picture with a black one of the given size.
  window->resetSourcePicture(640, 480);
  EXPECT_EQ(source.layerCount(), 0);
  EXPECT_EQ(view->scale(), 1.0);
  ASSERT_EQ(view->shownImage().width(), 640);
  ASSERT_EQ(view->shownImage().height(), 480);
  // Samples every 53rd row and every 37th column, then the far corner at (639, 479), each expected
  // as opaque black 0xFF000000.
  for (int y = 0; y < 480; y += 53)
    for (int x = 0; x < 640; x += 37) ASSERT_EQ(view->shownImage().pixel(x, y), 0xFF000000u);
  EXPECT_EQ(view->shownImage().pixel(639, 479), 0xFF000000u);
}

// ---- layout of the shown window ---------------------------------------------------------------------

class ShownWorkspaceWindow : public WorkspaceWindowTest {
 protected:
  // Shows the fixture's window and waits until both the window and the composition view are
  // visible before any layout check.
  void SetUp() override {
    WorkspaceWindowTest::SetUp();
    window->show();
    ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->compositionView()->isVisible(); }));
    // The first showing's resize starts the snap timer once; let it pass.
    ASSERT_TRUE(waitUntil([&] { return !window->resizeTimer()->isActive(); }, 2000));
  }
  // Sizes the composition panel so that its view gets the given size.
  void setCompositionViewSize(int w, int h) {
    // The panel is resized by the difference between the wanted and the current view size,
    // assuming its margins around the view stay fixed. For example, a 320-wide view asked to be
    // 336 grows its panel by 16.
    MovablePanel* panel = window->compositionPanel();
    const ImageView* view = window->compositionView();
    panel->resize(panel->width() + w - view->width(), panel->height() + h - view->height());
    // Waits up to 2000 ms for the layout to give the view exactly that size.
    ASSERT_TRUE(waitUntil([&] { return view->size() == QSize(w, h); }, 2000));
  }
};

TEST_F(ShownWorkspaceWindow, CompositionViewSnapsToMultiplesOf16) {
  struct Row {
    QSize set;
    QSize snapped;
  };
  // Each side is rounded up to the next multiple of 16. 330 becomes 336 (21 x 16), and 255 and 241
  // both become 256. 320, 240 and 352 are already multiples and stay as they are.
  const Row rows[] = {{{330, 250}, {336, 256}}, {{320, 240}, {320, 240}}, {{321, 255}, {336, 256}},
                       {{352, 241}, {352, 256}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.set.width() << "x" << r.set.height());
    setCompositionViewSize(r.set.width(), r.set.height());
    const QLabel* resolution = window->sourcePanel()->resolutionValue();
    // The resolution label follows the view at once, while the view keeps the set size until the
    // 250 ms resize timer fires.
    EXPECT_EQ(resolution->text(), QString::asprintf("%dx%d", r.set.width(), r.set.height()));
    EXPECT_TRUE(window->resizeTimer()->isActive());
    EXPECT_EQ(window->compositionView()->size(), r.set) << "not before the timer";
    ASSERT_TRUE(waitUntil([&] { return !window->resizeTimer()->isActive(); }, 2000));
    // A short pump of the event loop lets the snapped size take effect before it is read.
    pump(20);
    EXPECT_EQ(window->compositionView()->size(), r.snapped);
    EXPECT_EQ(resolution->text(), QString::asprintf("%dx%d", r.snapped.width(), r.snapped.height()));
  }
}

TEST_F(ShownWorkspaceWindow, CompositionLayoutFollowsTheView) {
  setCompositionViewSize(336, 256);
  // updateCompositionLayout() copies the view's global top-left and its size into the recorder's
  // screen rectangle and the resolution label, so the recorder's rectangle matches where the view
  // sits on screen.
  window->updateCompositionLayout();
  const QPoint origin = window->compositionView()->mapToGlobal(QPoint(0, 0));
  EXPECT_EQ(window->compositionScreenOrigin(), (Point{origin.x(), origin.y()}));
  EXPECT_EQ(window->recorderSettings().screenLeft, origin.x());
  EXPECT_EQ(window->recorderSettings().screenTop, origin.y());
  EXPECT_EQ(window->recorderSettings().screenWidth, 336);
  EXPECT_EQ(window->recorderSettings().screenHeight, 256);
  EXPECT_EQ(window->sourcePanel()->resolutionValue()->text(), QStringLiteral("336x256"));
}

TEST_F(ShownWorkspaceWindow, ClearMakesAWhitePictureOfTheViewSize) {
  setCompositionViewSize(336, 256);
  // The label is blanked first, so reading "336x256" afterwards shows that Clear refilled it.
  window->sourcePanel()->resolutionValue()->setText(QString());
  window->commands().clearComposition->trigger();
  const Image& picture = window->compositionView()->shownImage();
  ASSERT_EQ(picture.width(), 336);
  ASSERT_EQ(picture.height(), 256);
  // Every pixel, not a sample, must be opaque white 0xFFFFFFFF.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 336; ++x) ASSERT_EQ(picture.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
  EXPECT_EQ(window->sourcePanel()->resolutionValue()->text(), QStringLiteral("336x256"));
}

TEST_F(ShownWorkspaceWindow, ScaleToFitGrowsTheWindowByThePictureSize) {
  // Small enough that the grown window still fits the screen and stays whole.
  window->resize(500, 400);
  ASSERT_TRUE(waitUntil([&] { return window->size() == QSize(500, 400); }));
  // Each row gives which view is used, the picture size, and how much the window's width and
  // height and the source panel's height should change.
  struct Row {
    bool source;
    int pictureW, pictureH;
    int wider, taller, sourcePanelTaller;
  };
  // With a 320 x 240 view, a 400 x 300 picture grows the window by the difference, 80 x 60, and an
  // equal picture changes nothing. A smaller composition picture shrinks it by 200 - 320 = -120
  // and 100 - 240 = -140. Only the source rows change the source panel's height.
  const Row rows[] = {{true, 640, 480, 95, 71, 71},
                       {true, 400, 300, 80, 60, 60},
                       {true, 320, 240, 0, 0, 0},
                       {false, 400, 300, 80, 60, 0},
                       {false, 200, 100, -120, -140, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.source ? "source " : "composition ") << r.pictureW << "x" << r.pictureH);
    // Sizes are read again before each row, since every row changes the window the next one starts
    // from.
    const QSize before = window->size();
    const int panelBefore = window->sourcePanel()->height();
    if (r.source) {
      window->sourceView()->resize(320, 240);
      window->resetSourcePicture(r.pictureW, r.pictureH);
      window->commands().scaleSourceToFit->trigger();
    } else {
      window->compositionView()->resize(320, 240);
      window->setCompositionPicture(Image(r.pictureW, r.pictureH, 0xFF000000u));
      window->commands().scaleCompositionToFit->trigger();
    }
    EXPECT_EQ(window->width(), before.width() + r.wider);
    EXPECT_EQ(window->height(), before.height() + r.taller);
    EXPECT_EQ(window->sourcePanel()->height(), panelBefore + r.sourcePanelTaller);
  }
}

TEST_F(ShownWorkspaceWindow, ScaleToFitCentresTheWindowAndHalvesWhatDoesNotFit) {
  // The screen's geometry gives the centre, and the frame's top-left should land at the screen
  // centre minus half the frame.
  const QRect desk = window->screen()->geometry();
  window->sourceView()->resize(320, 240);
  window->resetSourcePicture(320, 240);  // no growth: only the placement acts

  window->resize(420, 300);
  ASSERT_TRUE(waitUntil([&] { return window->size() == QSize(420, 300); }));
  // With the picture equal to the view, scaleSourceToFit() only places the window, so its size
  // stays 420 x 300.
  window->scaleSourceToFit();
  const int frameW = window->frameGeometry().width();
  const int frameH = window->frameGeometry().height();
  EXPECT_TRUE(waitUntil([&] {
    return window->frameGeometry().topLeft() ==
           QPoint(desk.left() + desk.width() / 2 - frameW / 2, desk.top() + desk.height() / 2 - frameH / 2);
  }));
  EXPECT_EQ(window->size(), QSize(420, 300));

  // A window larger than the screen by 200 x 100 cannot be centred whole.
  window->resize(desk.width() + 200, desk.height() + 100);
  ASSERT_TRUE(waitUntil([&] { return window->width() == desk.width() + 200; }));
  // extraW and extraH are what the window frame adds around the client area.
  const int extraW = window->frameGeometry().width() - window->width();
  const int extraH = window->frameGeometry().height() - window->height();
  const int bigW = window->frameGeometry().width();
  const int bigH = window->frameGeometry().height();
  window->scaleSourceToFit();
  EXPECT_TRUE(waitUntil([&] { return window->frameGeometry().topLeft() == desk.topLeft(); }));
  // The window moves to the screen's top-left and its frame halves. For example, a frame 2000 wide
  // with 10 of extra width gives a client 1000 - 10 = 990 wide.
  EXPECT_TRUE(waitUntil([&] { return window->size() == QSize(bigW / 2 - extraW, bigH / 2 - extraH); }));
}

TEST_F(ShownWorkspaceWindow, RecordingLockKeepsTheWindowInPlaceAndSize) {
  window->move(40, 30);
  ASSERT_TRUE(waitUntil([&] { return window->pos() == QPoint(40, 30); }));
  const QSize size = window->size();

  // While the lock is on, the move and resize asked below have no effect once events are
  // processed. After unlocking, the same requests take effect.
  window->setRecordingLock(true);
  window->move(200, 150);
  window->resize(size.width() + 50, size.height() + 50);
  pump(100);
  EXPECT_EQ(window->pos(), QPoint(40, 30));
  EXPECT_EQ(window->size(), size);

  window->setRecordingLock(false);
  window->move(200, 150);
  window->resize(size.width() + 50, size.height() + 50);
  EXPECT_TRUE(waitUntil([&] { return window->pos() == QPoint(200, 150); }));
  EXPECT_TRUE(waitUntil([&] { return window->size() == size + QSize(50, 50); }));
}

// ---- composition picture files -----------------------------------------------------------------------

TEST_F(WorkspaceWindowTest, LoadPictureReplacesTheCompositionPictureOrLeavesIt) {
  // Builds a 5x3 picture saved as PNG and as BMP, plus a text file named .jpg, so a matching
  // extension alone is not enough for a load to succeed.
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
  // An empty name, a missing file, a non-picture and a directory must each return false and leave
  // the initial 7x7 picture shown.
  for (const QString& bad : {QString(), dir.filePath(QStringLiteral("missing.png")), notAPicture, dir.path()}) {
    // The picture is reset before each attempt, so no attempt is judged on the picture left by an
    // earlier one.
    window->setCompositionPicture(initial);
    EXPECT_FALSE(window->loadCompositionPicture(bad)) << bad.toStdString();
    EXPECT_TRUE(window->compositionView()->shownImage() == initial) << bad.toStdString();
  }
  for (const QString& good : {png, bmp}) {
    window->setCompositionPicture(initial);
    EXPECT_TRUE(window->loadCompositionPicture(good));
    const Image& picture = window->compositionView()->shownImage();
    ASSERT_EQ(picture.width(), 5);
    ASSERT_EQ(picture.height(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(picture.pixel(x, y), color32(x * 40, y * 80, 7));
  }

  // Load Picture: the dialog's choice is loaded; Cancel leaves the picture.
  window->setCompositionPicture(initial);
  // An empty fileToOpen makes the dialog return no file, and the title it was run with is
  // recorded.
  window->fileToOpen.clear();
  window->commands().loadPicture->trigger();
  EXPECT_EQ(window->openDialogTitle, QStringLiteral("Choose a image"));
  EXPECT_TRUE(window->compositionView()->shownImage() == initial);
  window->fileToOpen = png;
  window->commands().loadPicture->trigger();
  EXPECT_EQ(window->compositionView()->shownImage().width(), 5);
  // The chosen file is kept in the open dialog's state, the value the store saves as
  // openDlg.FileName.
  EXPECT_EQ(window->openDialogState().fileName, png);
  // Two triggers mean two dialog runs, the cancelled one included.
  EXPECT_EQ(window->openDialogRuns, 2);
  // A double click on the composition view is Load Picture too.
  window->setCompositionPicture(initial);
  emit window->compositionView()->doubleClicked();
  // The double click runs the dialog again. fileToOpen still names the PNG, so the 5-wide picture
  // comes back.
  EXPECT_EQ(window->openDialogRuns, 3);
  EXPECT_EQ(window->compositionView()->shownImage().width(), 5);
}

// Pictures lost before a new one are counted where the user sees them; the
// status panel's own text stays as it was.
TEST_F(WorkspaceWindowTest, LostFramesShowInTheStatusBar) {
  Image frame(64, 48, 0xFF336699u);
  // The frame source copies a fixed 64x48 frame into the target and reports success. The stamp
  // source returns whatever stamp holds, so the test drives the pipeline by changing that value
  // between steps.
  window->pipeline()->setFrameSource([&frame](Image& target) {
    target = frame;
    return true;
  });
  FramePipeline::FrameStamp stamp{1, 0, 25.0};
  window->pipeline()->setStampSource([&stamp] { return stamp; });
  window->pipeline()->expectFirstFrame();
  // The first two stamps follow without a gap, 1 then 2, so no frame counts as lost and the label
  // stays hidden.
  window->pipeline()->step();
  stamp = {2, 40000000, 25.0};
  window->pipeline()->step();
  EXPECT_TRUE(window->lostFramesLabel()->isHidden());
  // The status text is read before the loss, so finding it unchanged afterwards shows the count
  // goes only to its own label.
  const QString status = window->statusText();
  stamp = {5, 160000000, 25.0};  // two lost
  // Jumping from 2 to 5 skips 3 and 4, and the label shows that count.
  window->pipeline()->step();
  EXPECT_FALSE(window->lostFramesLabel()->isHidden());
  EXPECT_EQ(window->lostFramesLabel()->text(), QStringLiteral("Frames lost: 2"));
  EXPECT_EQ(window->statusText(), status);
}

}  // namespace
