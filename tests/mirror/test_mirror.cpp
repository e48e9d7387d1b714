// The mirror window on the offscreen platform: its store moments and order,
// the hit test, the gauges and the LED. The runs on real sources are in
// test_mirror_sources.cpp.
#include "MirrorTestSupport.h"

namespace {

TEST_F(Mirror, CreationReadsPlacesAndFlipInOrderWithTheirDefaults) {
  make();
  QStringList expected = rectNames("main") + rectNames("edit") + rectNames("src") + rectNames("dest");
  expected << "Flip";
  EXPECT_EQ(store->names("R "), expected);
  EXPECT_TRUE(store->names("W ").isEmpty());
  // From the views as placed: the source view 353 x 233, the mirror view 378 x 86.
  EXPECT_EQ(mirror->watchedSourceRect(), makeRect(0, 76, 353, 156));
  EXPECT_EQ(mirror->watchedMirrorRect(), makeRect(0, 0, 378, 86));
  EXPECT_FALSE(mirror->settingsWindow()->flipBox()->isChecked());
  EXPECT_EQ(mirror->detectionMode(), 0);
  EXPECT_TRUE(mirror->tray()->actions().noDetection->isChecked());
  EXPECT_EQ(mirror->tray()->iconIndex(), 1);
  EXPECT_FALSE(mirror->blinkTimer()->isActive());
  EXPECT_FALSE(mirror->liveDot()->isVisibleTo(mirror.get()));
  EXPECT_FALSE(mirror->motionLed()->isVisibleTo(mirror.get()));
  EXPECT_EQ(mirror->workspace()->rateEdit()->text(), QStringLiteral("25"));
  // The mirror view shows the frame picture until the first frame.
  EXPECT_EQ(mirror->mirrorView()->shownImage().width(), 378);
  EXPECT_EQ(mirror->mirrorView()->shownImage().pixel(189, 43), mirror->framePicture().pixel(189, 43));
}

TEST_F(Mirror, StoredPlacesAndFlipAreApplied) {
  initial = {{"main_left", 120}, {"main_top", 80}, {"main_right", 900}, {"main_bottom", 900},
             {"edit_left", 300}, {"edit_top", 400}, {"edit_right", 301}, {"edit_bottom", 401},
             {"src_left", 10},   {"src_top", 20},   {"src_right", 110},  {"src_bottom", 60},
             {"Flip", true}};
  make();
  EXPECT_EQ(mirror->pos(), QPoint(120, 80));
  // The skin's size stays; only the place is taken.
  EXPECT_EQ(mirror->size(), QSize(400, 154));
  EXPECT_EQ(mirror->settingsWindow()->pos(), QPoint(300, 400));
  EXPECT_EQ(mirror->settingsWindow()->size(), QSize(666, 580));
  EXPECT_EQ(mirror->watchedSourceRect(), makeRect(10, 20, 110, 60));
  EXPECT_EQ(mirror->watchedMirrorRect(), makeRect(0, 0, 378, 86));
  EXPECT_TRUE(mirror->settingsWindow()->flipBox()->isChecked());
  EXPECT_EQ(mirror->watchedArea(), nullptr);
}

TEST_F(Mirror, APlaceOffEveryScreenIsNotTaken) {
  initial = {{"main_left", -5000}, {"main_top", 80}, {"main_right", -4600}, {"main_bottom", 234},
             {"edit_left", 300}, {"edit_top", 90000}, {"edit_right", 966}, {"edit_bottom", 90580}};
  make();
  EXPECT_NE(mirror->pos(), QPoint(-5000, 80));
  EXPECT_NE(mirror->settingsWindow()->pos(), QPoint(300, 90000));
  // Partly outside is a place the user chose; it is kept.
  initial = {{"main_left", -100}, {"main_top", 10}, {"main_right", 300}, {"main_bottom", 164}};
  mirror.reset();
  make();
  EXPECT_EQ(mirror->pos(), QPoint(-100, 10));
}

TEST_F(Mirror, FlipIsReadFromTheFileInAnyOfItsSpellings) {
  const QString path = SettingsStore::userFilePath(kSettingsOrganization, kMirrorSettingsApplication);
  const struct {
    const char* text;
    bool expected;
  } cases[] = {{"yes", true}, {"Y", true}, {"TRUE", true}, {"true", true},
               {"no", false}, {"N", false}, {"FALSE", false}, {"maybe", false}};
  for (const auto& c : cases) {
    {
      QSettings file(path, QSettings::IniFormat);
      file.clear();
      file.setValue("Flip", QString::fromLatin1(c.text));
      file.sync();
    }
    MirrorWindow m(DeviceSources{});
    m.startUpTimer()->stop();
    m.workspace()->startUpTimer()->stop();
    EXPECT_EQ(m.settingsWindow()->flipBox()->isChecked(), c.expected) << c.text;
  }
  QFile::remove(path);
}

TEST_F(Mirror, RunningTheMirrorKeepsTheWorkspaceProgramsStoredLayout) {
  const QString path = WorkspaceWindow::storeFilePath();
  {
    QSettings file(path, QSettings::IniFormat);
    file.clear();
    file.setValue("MainForm/pnlSource.Left", 77);
    file.setValue("MainForm/Form.Width", 1111);
    file.setValue("MainForm/cbDevices.Text", "Test Pattern");
    file.sync();
  }
  make();
  // The source stays the mirror's to choose: the workspace's own device is not opened.
  EXPECT_EQ(mirror->workspace()->devicePicker()->currentText(), QString());
  mirror->close();
  mirror.reset();
  QSettings file(path, QSettings::IniFormat);
  EXPECT_EQ(file.value("MainForm/pnlSource.Left").toInt(), 77);
  EXPECT_EQ(file.value("MainForm/Form.Width").toInt(), 1111);
  QFile::remove(path);
}

TEST_F(Mirror, StartUpStepWithoutAStoredDeviceOpensNothingAndPromptsBelowTheMirror) {
  make();
  mirror->move(40, 50);
  mirror->show();
  store->log.clear();
  mirror->startUp();
  EXPECT_EQ(store->names("R "), (QStringList{"Fps", "Connection", "ModeId", "RecordOnMotion",
                                            "RecordOnMotion.PreRollSeconds", "RecordOnMotion.PostRollSeconds",
                                            "RecordOnMotion.LongestTakeSeconds"}));
  EXPECT_FALSE(mirror->workspace()->pipeline()->isRunning());
  EXPECT_EQ(mirror->workspace()->devicePicker()->currentText(), QStringLiteral("Drop Down to Select a Video Source"));
  EXPECT_EQ(mirror->workspace()->formatPicker()->currentIndex(), -1);
  ASSERT_TRUE(mirror->settingsWindow()->isVisible());
  const QRect m = mirror->frameGeometry();
  EXPECT_EQ(mirror->settingsWindow()->frameGeometry().topLeft(), QPoint(m.x(), m.y() + m.height()));
  // Showing it swaps the settings button to its lit picture.
  EXPECT_TRUE(mirror->settingsVisible());
  EXPECT_TRUE(mirror->settingsButtonLit()->isVisibleTo(mirror.get()));
  mirror->settingsWindow()->close();  // the caption button hides it
  EXPECT_FALSE(mirror->settingsVisible());
  EXPECT_FALSE(mirror->settingsButtonLit()->isVisibleTo(mirror.get()));
}

// A first run writes every key, in the store's order, even when it closes
// before the first frame (no watched area, no grab thread): the defaults.
TEST_F(Mirror, AFirstRunClosedEarlyWritesEveryKeyInOrder) {
  make();
  store->log.clear();
  mirror->saveSettings();
  QStringList expected{"Connection", "ModeId", "Flip", "Fps"};
  expected << rectNames("main") << rectNames("edit") << rectNames("src") << rectNames("dest") << "root_script"
           << "DetectionMode" << "OSD" << "RecordOnMotion" << "RecordOnMotion.PreRollSeconds"
           << "RecordOnMotion.PostRollSeconds" << "RecordOnMotion.LongestTakeSeconds";
  EXPECT_EQ(store->names("W "), expected);
  EXPECT_EQ(store->values["Connection"].toString(), QString());
  EXPECT_EQ(store->values["ModeId"].toInt(), -1);
  EXPECT_EQ(store->values["Fps"].toString(), QStringLiteral("25"));
  EXPECT_EQ(store->values["src_top"].toInt(), 76);
  EXPECT_EQ(store->values["root_script"].toString().toStdString(), script::defaultScript());
  EXPECT_EQ(store->values["main_right"].toInt() - store->values["main_left"].toInt(), 400);
}

// A close at any moment of the start writes back nothing it has not shown or
// the user has not changed: before the start-up step, after it with the
// stored device missing (the pickers then hold the prompt, no format and the
// stored name), and after the user touched only the frame rate there.
TEST_F(Mirror, AnEarlyCloseKeepsEveryStoredValue) {
  const std::map<QString, QVariant> stored = {
      {"Connection", QStringLiteral("USB Camera (gone)")}, {"ModeId", 3}, {"Fps", QStringLiteral("15")},
      {"DetectionMode", 2}, {"OSD", true}, {"Flip", true}, {"root_script", QStringLiteral("Suspend 5\r\n")},
      {"main_left", 30}, {"main_top", 40}, {"main_right", 430}, {"main_bottom", 194},
      {"edit_left", 30}, {"edit_top", 194}, {"edit_right", 696}, {"edit_bottom", 774},
      {"src_left", 10}, {"src_top", 20}, {"src_right", 110}, {"src_bottom", 60},
      {"dest_left", 0}, {"dest_top", 0}, {"dest_right", 378}, {"dest_bottom", 86},
      {"RecordOnMotion", true}, {"RecordOnMotion.PreRollSeconds", 5}, {"RecordOnMotion.PostRollSeconds", 20},
      {"RecordOnMotion.LongestTakeSeconds", 120}};
  enum class Moment { BeforeStartUp, AfterStartUp, AfterARateEdit };
  for (Moment moment : {Moment::BeforeStartUp, Moment::AfterStartUp, Moment::AfterARateEdit}) {
    SCOPED_TRACE(static_cast<int>(moment));
    initial = stored;
    make();
    if (moment != Moment::BeforeStartUp) {
      mirror->startUp();
      EXPECT_EQ(mirror->workspace()->formatPicker()->currentIndex(), -1);
    }
    if (moment == Moment::AfterARateEdit) {
      mirror->workspace()->rateEdit()->setText(QStringLiteral("20"));
      emit mirror->workspace()->rateEdited();
    }
    store->log.clear();
    mirror->close();
    // Window places may move with the window system, and the frame threshold
    // is written whenever a grab thread runs; nothing else may change.
    QStringList written = withoutPlaces(store->names("W "));
    written.removeAll("Threshold");
    if (moment == Moment::AfterARateEdit) {
      EXPECT_EQ(written, QStringList{"Fps"});
      EXPECT_EQ(store->values["Fps"].toString(), QStringLiteral("20"));
    } else {
      EXPECT_TRUE(written.isEmpty()) << written.join(',').toStdString();
    }
    for (const auto& [name, value] : stored) {
      if (!name.startsWith("main_") && !name.startsWith("edit_") && name != "Fps") {
        EXPECT_EQ(store->values[name], value) << name.toStdString();
      }
    }
    mirror.reset();
  }
}

TEST_F(Mirror, HitTestClickableOnlyStrictlyInsideTheFourControls) {
  make();
  // settingsButton 162,128 33x25; hideButton 197,128 32x26; cpuGauge 304,128 61x8; motionLed 141,130 17x17
  // (hidden); motionGauge 33,126 61x8; liveDot 228,128 25x26; ledSpot 144,128 17x17.
  const SkinHit control = SkinHit::Control, drag = SkinHit::Drag;
  const struct {
    int x, y;
    SkinHit expected;
  } cases[] = {
      {162, 140, drag},     // the settings button's left edge
      {163, 140, control},  //
      {194, 152, control},  // last pixel inside
      {195, 140, drag},     // just past its right end
      {170, 128, drag},     // top edge
      {210, 140, control},  // the hide button
      {330, 132, control},  // the CPU gauge
      {60, 130, drag},      // the motion gauge drags
      {240, 140, drag},     // the live dot drags
      {150, 138, control},  // the LED's place, LED hidden
      {159, 129, drag},     // the LED's spot outside the LED
      {200, 80, drag},      // the skin
  };
  for (const auto& c : cases) {
    mirror->setCursor(Qt::CrossCursor);
    EXPECT_EQ(mirror->hitTest(QPoint(c.x, c.y)), c.expected) << c.x << "," << c.y;
    EXPECT_EQ(mirror->cursor().shape(), c.expected == control ? Qt::PointingHandCursor : Qt::ArrowCursor)
        << c.x << "," << c.y;
  }
}

TEST_F(Mirror, WindowShapeIsTheMaskPicturesSilhouette) {
  make();
  const QRegion region = regionFromMask(QImage(QStringLiteral(":/orvane/window-mask.png")));
  int64_t pixels = 0;
  for (const QRect& r : region) pixels += static_cast<int64_t>(r.width()) * r.height();
  EXPECT_EQ(pixels, 61430);
  EXPECT_FALSE(region.contains(QPoint(0, 0)));
  EXPECT_FALSE(region.contains(QPoint(399, 153)));
  EXPECT_TRUE(region.contains(QPoint(200, 77)));
  EXPECT_TRUE(region.contains(QPoint(0, 77)));
  EXPECT_EQ(mirror->mask(), region);
  EXPECT_EQ(mirror->size(), QSize(400, 154));
}

TEST_F(Mirror, CpuGaugeTurnsRedAboveSeventyFive) {
  make();
  const QColor normal(47, 80, 83), red(237, 63, 67);
  const struct {
    float load;
    int progress;
    QColor colour;
  } cases[] = {{75.0f, 75, normal}, {75.4f, 75, normal}, {75.5f, 76, red}, {76.0f, 76, red},
               {74.5f, 74, normal}, {250.0f, 100, red}, {-3.0f, 0, normal}};
  for (const auto& c : cases) {
    mirror->showCpuLoad(c.load);
    EXPECT_EQ(mirror->cpuGauge()->progress(), c.progress) << c.load;
    EXPECT_EQ(mirror->cpuGauge()->barColor(), c.colour) << c.load;
  }
  EXPECT_EQ(mirror->cpuGauge()->backColor(), QColor(25, 25, 25));
  EXPECT_EQ(mirror->cpuGauge()->outlineColor(), QColor(18, 92, 65));
  EXPECT_EQ(mirror->motionGauge()->barColor(), normal);
}

TEST_F(Mirror, MotionLedTimerKeepsItsCountWhileLit) {
  make();
  mirror->lightMotionLed();
  ASSERT_TRUE(mirror->motionLed()->isVisibleTo(mirror.get()));
  ASSERT_TRUE(mirror->ledTimer()->isActive());
  const int id = mirror->ledTimer()->timerId();
  QThread::msleep(60);
  mirror->lightMotionLed();
  // Restarting would give the timer a new id.
  EXPECT_EQ(mirror->ledTimer()->timerId(), id);
  EXPECT_LE(mirror->ledTimer()->remainingTime(), 150);
  ASSERT_TRUE(waitUntil([&] { return !mirror->ledTimer()->isActive(); }, 2000));
  EXPECT_FALSE(mirror->motionLed()->isVisibleTo(mirror.get()));
}

TEST_F(Mirror, DetectionModesAndVectorSwitchWithoutARunningClock) {
  make();
  ASSERT_FALSE(mirror->workspace()->pipeline()->isRunning());
  mirror->tray()->actions().againstLastFrame->trigger();
  EXPECT_EQ(mirror->detectionMode(), 2);
  EXPECT_TRUE(mirror->tray()->actions().againstLastFrame->isChecked());
  EXPECT_FALSE(mirror->tray()->actions().noDetection->isChecked());
  mirror->tray()->actions().againstBackground->trigger();
  EXPECT_EQ(mirror->detectionMode(), 1);
  EXPECT_FALSE(mirror->tray()->actions().againstLastFrame->isChecked());
  mirror->tray()->actions().showVectors->trigger();
  EXPECT_TRUE(mirror->showsVectors());
  EXPECT_TRUE(mirror->tray()->actions().showVectors->isChecked());
  EXPECT_EQ(mirror->detectionMode(), 1);
  mirror->tray()->actions().showVectors->trigger();
  EXPECT_FALSE(mirror->showsVectors());
  // The menu: entries, the radio group in the submenu and the empty plug-in menu.
  QStringList entries;
  for (QAction* a : mirror->tray()->menu()->actions()) entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(entries, (QStringList{"&Settings", "Motion Detection", "Record on Motion", "-", "Plugins", "-", "&Minimize on Tray",
                                  "&Restore", "-", "&About", "-", "&Quit"}));
  EXPECT_TRUE(mirror->tray()->pluginsMenu()->actions().isEmpty());
}

// Presses reach the window (the pictures let them through): a click on the
// settings key toggles the settings window, one on a gauge does nothing.
TEST_F(Mirror, ClicksOnTheSkinControls) {
  make();
  mirror->show();
  auto click = [&](QPoint p) {
    const QPointF local(p);
    const QPointF global(mirror->mapToGlobal(p));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mirror.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(mirror.get(), &release);
  };
  click(QPoint(178, 140));
  EXPECT_TRUE(mirror->settingsWindow()->isVisible());
  EXPECT_TRUE(mirror->settingsVisible());
  click(QPoint(60, 130));  // the motion gauge: a drag, not a click
  EXPECT_TRUE(mirror->settingsWindow()->isVisible());
  click(QPoint(162, 140));  // the key's left edge belongs to the skin
  EXPECT_TRUE(mirror->settingsWindow()->isVisible());
  click(QPoint(178, 140));  // the lit key, same place
  EXPECT_FALSE(mirror->settingsWindow()->isVisible());
  EXPECT_FALSE(mirror->settingsVisible());
}

TEST_F(Mirror, PlaceOnShapeTakesTheShapesParentAndBoundsAndHidesIt) {
  QWidget host;
  auto* shape = new QFrame(&host);
  shape->setGeometry(5, 6, 70, 80);
  QWidget window;  // a window of its own loses its border
  placeOnShape(&window, shape);
  EXPECT_EQ(window.parentWidget(), &host);
  EXPECT_FALSE(window.isWindow());
  EXPECT_EQ(window.geometry(), QRect(5, 6, 70, 80));
  EXPECT_TRUE(shape->isHidden());
  EXPECT_FALSE(window.isHidden());
  window.setParent(nullptr);
}

// A stored ModeId of -1 (no format chosen at the last close) leaves the choice
// to the format picker's text.
TEST_F(Mirror, ModeIdMinusOneTakesTheFormatByThePickersText) {
  initial = {{"Connection", QStringLiteral("Test Pattern")}, {"ModeId", -1}};
  make();
  mirror->workspace()->formatPicker()->setEditText(QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
  mirror->startUp();
  EXPECT_EQ(mirror->workspace()->formatPicker()->currentIndex(), -1);
  ASSERT_TRUE(waitUntil([&] { return mirror->watchedArea() != nullptr; }, 10000));
  EXPECT_EQ(mirror->workspace()->sourceView()->shownImage().width(), 320);
  EXPECT_EQ(mirror->workspace()->sourceView()->shownImage().height(), 240);
  store->log.clear();
  mirror->saveSettings();
  EXPECT_EQ(store->values["ModeId"].toInt(), -1);
}

}  // namespace
