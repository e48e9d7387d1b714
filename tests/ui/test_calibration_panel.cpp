// The calibration window's threshold, calibration, binding, layout and MIDI page.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CalibrationTestSupport.h"
#include "engine/MotionCalibrator.h"
#include "model/AreaList.h"
#include "model/CopyArea.h"
#include "ui/WindowMagnet.h"
#include "engine/Rounding.h"
#include "ui/CalibrationPanel.h"
#include "ui/ColorTrackBar.h"
#include "ui/FitImageView.h"
#include "ui/ScriptEditor.h"

namespace {

class Calibration : public ::testing::Test {
 protected:
  void SetUp() override {
    auto midi = std::make_unique<FakeMidiOutput>();
    midi_ = midi.get();
    wizard_ = std::make_unique<CalibrationPanel>(nullptr, std::move(midi));
    wizard_->setMessageBox([this](const QString& text) { messages_.push_back(text); });
  }
  void TearDown() override { wizard_.reset(); }

  ColorTrackBar* slider() const { return wizard_->thresholdSlider(); }

  FakeMidiOutput* midi_ = nullptr;
  std::unique_ptr<CalibrationPanel> wizard_;
  std::vector<QString> messages_;
};

TEST_F(Calibration, DesignLayoutAndCaptions) {
  CalibrationPanel& w = *wizard_;
  EXPECT_EQ(w.windowTitle(), "Motion Detection Calibration");
  EXPECT_EQ(w.size(), QSize(377, 587));
  struct Placed {
    QWidget* widget;
    QRect rect;
  };
  const Placed placed[] = {
      {w.resetButton(), QRect(225, 5, 51, 18)},   {w.histogramView(), QRect(8, 24, 268, 265)},
      {w.backgroundView(), QRect(197, 88, 76, 49)}, {w.motionLabel(), QRect(8, 289, 269, 18)},
      {w.pages(), QRect(8, 384, 356, 161)},
      {w.midiGroup(), QRect(0, 8, 297, 81)},
  };
  for (const Placed& p : placed) EXPECT_EQ(p.widget->geometry(), p.rect) << p.widget->objectName().toStdString();
  // "Activate" may grow leftwards for a wider font, never past its right edge.
  EXPECT_EQ(w.showStatisticsBox()->geometry().right(), 274);
  EXPECT_EQ(w.showStatisticsBox()->y(), 309);
  EXPECT_EQ(w.showStatisticsBox()->height(), 17);
  EXPECT_GE(w.showStatisticsBox()->width(), 65);
  EXPECT_EQ(w.histogramLabel()->pos(), QPoint(8, 8));
  EXPECT_EQ(w.thresholdLabel()->pos(), QPoint(8, 312));
  EXPECT_EQ(w.thresholdSlider()->pos(), QPoint(8, 328));
  EXPECT_EQ(w.thresholdSlider()->width(), 268);
  EXPECT_EQ(w.midiDeviceBox()->x(), 7);
  EXPECT_EQ(w.midiDeviceBox()->width(), 169);
  EXPECT_EQ(w.midiStateLabel()->x(), 180);

  struct Step {
    QPushButton* button;
    int x;
    const char* caption;
  };
  const Step steps[] = {{w.minusHalfButton(), 8, "-0.5"},   {w.minusTenthButton(), 38, "-0.1"}, {w.minusHundredthButton(), 68, "-0.01"},
                        {w.autoButton(), 104, "Auto"}, {w.plusHundredthButton(), 174, "+0.01"}, {w.plusTenthButton(), 210, "+0.1"},
                        {w.plusHalfButton(), 242, "+0.5"}};
  for (const Step& s : steps) {
    EXPECT_EQ(s.button->pos(), QPoint(s.x, 352)) << s.caption;
    EXPECT_EQ(s.button->text(), s.caption);
  }

  EXPECT_EQ(w.histogramLabel()->text(), "Changes Histogram");
  EXPECT_EQ(w.resetButton()->text(), "Reset");
  EXPECT_EQ(w.motionLabel()->text(), "MOTION");
  EXPECT_EQ(w.motionLabel()->palette().color(QPalette::WindowText), QColor(42, 42, 42));
  EXPECT_EQ(w.thresholdLabel()->text(), "Threshold");
  EXPECT_EQ(w.showStatisticsBox()->text(), "Activate");
  EXPECT_TRUE(w.showStatisticsBox()->isChecked());
  EXPECT_EQ(w.showStatisticsBox()->layoutDirection(), Qt::RightToLeft);  // caption on the left
  EXPECT_EQ(w.midiGroup()->title(), "MIDI Settings");
  EXPECT_EQ(w.midiStateLabel()->text(), "?");  // no device in the fake: nothing opened

  // Slider at design: 0..100, position 66, orange arrow and gradient.
  EXPECT_EQ(slider()->min(), 0);
  EXPECT_EQ(slider()->max(), 100);
  EXPECT_EQ(slider()->position(), 66);
  EXPECT_EQ(slider()->arrowColor(), QColor(255, 128, 0));
  EXPECT_EQ(slider()->gradientColor(), QColor(255, 57, 0));

  // Pages: "Script" first, then "Settings".
  ASSERT_EQ(w.pages()->count(), 2);
  EXPECT_EQ(w.pages()->widget(0), w.scriptPage());
  EXPECT_EQ(w.pages()->tabText(0), "Script");
  EXPECT_EQ(w.pages()->widget(1), w.midiPage());
  EXPECT_EQ(w.pages()->tabText(1), "Settings");
  EXPECT_EQ(w.pages()->currentWidget(), w.scriptPage());

  // Tool bar, 50 wide, two buttons a row: Save Run / Load Clear / favourites.
  EXPECT_EQ(w.scriptToolBar()->maximumWidth(), 50);
  auto* grid = qobject_cast<QGridLayout*>(w.scriptToolBar()->layout());
  ASSERT_NE(grid, nullptr);
  QAction* const order[3][2] = {{w.saveAction(), w.runAction()}, {w.loadAction(), w.clearAction()}, {w.loadFavoritesAction(), w.saveFavoritesAction()}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) {
      auto* button = qobject_cast<QToolButton*>(grid->itemAtPosition(r, c)->widget());
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->defaultAction(), order[r][c]) << r << "," << c;
      EXPECT_FALSE(order[r][c]->icon().isNull());
    }
  EXPECT_EQ(w.loadAction()->text(), "Load");
  EXPECT_EQ(w.saveAction()->text(), "Save");
  EXPECT_EQ(w.clearAction()->text(), "Clear");
  EXPECT_EQ(w.runAction()->text(), "Run");
  EXPECT_EQ(w.loadFavoritesAction()->text(), "Load Favorites");
  EXPECT_EQ(w.saveFavoritesAction()->text(), "Save Favorites");

  // The histogram picture is the view's size; the timer is 500 ms and idle.
  EXPECT_EQ(w.histogramView()->bitmap().width(), 268);
  EXPECT_EQ(w.histogramView()->bitmap().height(), 265);
  EXPECT_EQ(w.autoCalibrateTimer()->interval(), 500);
  EXPECT_FALSE(w.autoCalibrateTimer()->isActive());
}

TEST_F(Calibration, SliderPositionsBecomeThresholds) {
  AreaHarness harness(16, 16);
  wizard_->bindArea(harness.area());
  ASSERT_EQ(slider()->max(), 10000);
  struct Case {
    int32_t position;
    float threshold;
  };
  const Case cases[] = {{37, 0.37f}, {1, 0.01f}, {1236, 12.36f}, {10000, 100.0f}, {0, 0.0f}, {9999, 99.99f}};
  for (const Case& c : cases) {
    slider()->setPosition(c.position);
    EXPECT_EQ(slider()->position(), c.position);
    EXPECT_EQ(harness.source()->motionThreshold(), c.threshold) << c.position;
    EXPECT_EQ(harness.source()->changes().threshold, c.threshold) << c.position;
  }
  // Outside the range the slider keeps its place, and so does the threshold.
  slider()->setPosition(10001);
  slider()->setPosition(-1);
  EXPECT_EQ(slider()->position(), 9999);
  EXPECT_EQ(harness.source()->motionThreshold(), 99.99f);

  // Showing the window shows the area's threshold again.
  harness.source()->setMotionThreshold(5.5);
  wizard_->show();
  EXPECT_EQ(slider()->position(), 550);
  wizard_->hide();
}

TEST_F(Calibration, SliderShowsTheBoundThreshold) {
  struct Case {
    float threshold;
    int32_t position;
  };
  // Halves go to the even neighbour; a threshold above 100 leaves the slider where it was.
  const Case cases[] = {{0.37f, 37}, {0.125f, 12}, {0.375f, 38}, {12.36f, 1236}, {100.0f, 10000}, {150.0f, 66}};
  for (const Case& c : cases) {
    CalibrationPanel wizard(nullptr, std::make_unique<FakeMidiOutput>());
    AreaHarness harness(16, 16);
    harness.source()->setMotionThreshold(c.threshold);
    wizard.bindArea(harness.area());
    EXPECT_EQ(wizard.thresholdSlider()->position(), c.position) << c.threshold;
    EXPECT_EQ(wizard.thresholdSlider()->max(), 10000);
    EXPECT_FALSE(wizard.autoCalibrateTimer()->isActive()) << "a set threshold is not calibrated again";
    wizard.bindArea(nullptr);
  }
}

TEST_F(Calibration, StepButtonsMoveWithinTheRange) {
  struct Case {
    float threshold;
    int button;  // index into the buttons below
    int32_t position;
  };
  CalibrationPanel& w = *wizard_;
  QPushButton* const buttons[] = {w.minusHalfButton(), w.minusTenthButton(), w.minusHundredthButton(), w.plusHundredthButton(), w.plusTenthButton(), w.plusHalfButton()};
  const Case cases[] = {
      {0.37f, 0, 37},      {0.37f, 1, 27},      {0.37f, 2, 36},     {0.37f, 3, 38},      {0.37f, 4, 47},
      {0.37f, 5, 87},      {0.5f, 0, 0},        {0.01f, 2, 0},      {0.05f, 1, 5},       {99.8f, 5, 9980},
      {99.5f, 5, 10000},   {99.99f, 3, 10000},  {100.0f, 3, 10000}, {99.95f, 4, 9995},
  };
  for (const Case& c : cases) {
    AreaHarness harness(16, 16);
    harness.source()->setMotionThreshold(c.threshold);
    w.bindArea(harness.area());
    buttons[c.button]->click();
    EXPECT_EQ(slider()->position(), c.position) << c.threshold << " button " << c.button;
    EXPECT_EQ(harness.source()->motionThreshold(), static_cast<float>(c.position / 100.0));
    w.bindArea(nullptr);
  }
}

// A grey picture with sensor noise of a few levels.
Image noisyGrey(int32_t w, int32_t h, std::mt19937& random) {
  std::uniform_int_distribution<int> noise(-3, 3);
  Image picture(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) picture.setPixel(x, y, grey(100 + noise(random)));
  return picture;
}

TEST_F(Calibration, AutoShowsCalibratingAndSetsTheThresholdFromTheNoiseOfAStillMoment) {
  AreaHarness harness(64, 40);
  harness.source()->setMotionThreshold(42.42);
  wizard_->bindArea(harness.area());
  harness.motion(levelsPicture(64, 40, 10));
  ASSERT_GT(harness.source()->peakVector(), 0.0f);

  wizard_->autoButton()->click();
  EXPECT_TRUE(harness.source()->calibrating());
  EXPECT_EQ(wizard_->thresholdLabel()->text(), "Calibrating...");
  EXPECT_EQ(harness.source()->peakVector(), 0.0f) << "maxima reset";
  EXPECT_EQ(harness.source()->peakChangedPixels(), 0);
  EXPECT_FALSE(harness.source()->updateBackgroundNow()) << "mode 1 keeps its rolling background";
  EXPECT_EQ(harness.source()->motionThreshold(), 42.42f) << "nothing is set from a single frame";

  std::mt19937 random(7);
  // The first frame still differs from the pattern before it: that window has motion.
  for (int i = 0; i <= 2 * MotionCalibrator::kWindow && harness.source()->calibrating(); ++i)
    harness.frame(noisyGrey(64, 40, random));
  ASSERT_FALSE(harness.source()->calibrating());
  const MotionCalibrator& c = harness.source()->calibrator();
  const float threshold = MotionCalibrator::thresholdFor(c.noiseMean(), c.noisePeak());
  // As the slider shows it, in hundredths.
  EXPECT_EQ(harness.source()->motionThreshold(),
            static_cast<float>(roundHalfEven(static_cast<double>(threshold) * 100.0) / 100.0));
  EXPECT_GT(threshold, c.noisePeak()) << "a margin above the noise ceiling";
  EXPECT_EQ(slider()->position(), roundHalfEven(static_cast<double>(threshold) * 100.0));
  EXPECT_EQ(wizard_->thresholdLabel()->text(), "Threshold");
  EXPECT_TRUE(c.following()) << "it follows the noise from now on";

  // Set by hand, the threshold stays where the user put it.
  wizard_->plusTenthButton()->click();
  EXPECT_FALSE(harness.source()->calibrator().following());

  // With a fixed background, Auto asks for a new background first.
  harness.source()->setDetectionMode(0);
  wizard_->autoCalibrate();
  EXPECT_TRUE(harness.source()->updateBackgroundNow());
}

TEST_F(Calibration, BindingWithZeroThresholdCalibratesAfterHalfASecond) {
  AreaHarness harness(64, 40);
  harness.motion(levelsPicture(64, 40, 10));
  ASSERT_EQ(harness.source()->motionThreshold(), 0.0f);

  wizard_->bindArea(harness.area());
  EXPECT_EQ(slider()->position(), 0);
  ASSERT_TRUE(wizard_->autoCalibrateTimer()->isActive());
  EXPECT_EQ(wizard_->autoCalibrateTimer()->interval(), 500);
  EXPECT_FALSE(harness.source()->calibrating()) << "not before the timer";

  QEventLoop loop;
  QObject::connect(wizard_->autoCalibrateTimer(), &QTimer::timeout, &loop, &QEventLoop::quit);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a bound on the wait, not a speed check
  loop.exec();
  EXPECT_FALSE(wizard_->autoCalibrateTimer()->isActive());
  EXPECT_TRUE(harness.source()->calibrating());
  EXPECT_EQ(wizard_->thresholdLabel()->text(), "Calibrating...");
  // While it has no threshold yet, a change is no motion.
  bool fired = false;
  harness.source()->onMotionDetected = [&fired](CopyArea*, const ChangeVector&, const Image&) { fired = true; };
  harness.motion(levelsPicture(64, 40, 10));
  EXPECT_FALSE(fired);

  // The timer firing after an unbinding changes nothing.
  AreaHarness other(64, 40);
  wizard_->bindArea(other.area());
  ASSERT_TRUE(wizard_->autoCalibrateTimer()->isActive());
  wizard_->bindArea(nullptr);
  wizard_->delayedAutoCalibrate();
  EXPECT_FALSE(other.source()->calibrating());
  EXPECT_EQ(wizard_->thresholdLabel()->text(), "Threshold");
}

TEST_F(Calibration, ResetClearsMaximaOnly) {
  AreaHarness harness(64, 40);
  harness.source()->setDetectionMode(0);
  harness.frame(Image(64, 40, grey(0)));
  harness.frame(levelsPicture(64, 40, 10));
  ASSERT_GT(harness.source()->peakChangedPixels(), 0);
  ASSERT_GT(harness.source()->peakMean(), 0.0f);
  ASSERT_GT(harness.source()->peakVector(), 0.0f);
  const ChangeVector before = harness.source()->changes();

  wizard_->resetButton()->click();  // unbound: nothing
  EXPECT_GT(harness.source()->peakChangedPixels(), 0);

  wizard_->bindArea(harness.area());
  wizard_->resetButton()->click();
  EXPECT_EQ(harness.source()->peakChangedPixels(), 0);
  EXPECT_EQ(harness.source()->peakMean(), 0.0f);
  EXPECT_EQ(harness.source()->peakVector(), 0.0f);
  // The copies in the change vector stay, and no new background is asked for.
  EXPECT_EQ(harness.source()->changes().maxVector, before.maxVector);
  EXPECT_FALSE(harness.source()->updateBackgroundNow());
  EXPECT_FALSE(harness.source()->calibrating()) << "no calibration either";
}

TEST_F(Calibration, ActivateFollowsAndDrivesDisplayMotion) {
  AreaHarness harness(64, 40);
  // Bound with displayMotion off: the box shows it and writes nothing new.
  harness.source()->setDisplayMotion(false);
  wizard_->bindArea(harness.area());
  EXPECT_FALSE(wizard_->showStatisticsBox()->isChecked());
  EXPECT_TRUE(wizard_->showStatisticsBox()->isEnabled());
  EXPECT_FALSE(harness.source()->displayMotion());
  // The workspace turns it on afterwards; the box keeps the state at binding.
  harness.source()->setDisplayMotion(true);
  EXPECT_FALSE(wizard_->showStatisticsBox()->isChecked());

  wizard_->showStatisticsBox()->click();
  EXPECT_TRUE(harness.source()->displayMotion());
  wizard_->showStatisticsBox()->click();
  EXPECT_FALSE(harness.source()->displayMotion());

  // With the statistics on, a frame draws into the histogram view (opaque
  // black ground) and the background reaches the preview.
  wizard_->showStatisticsBox()->click();
  harness.motion(levelsPicture(64, 40, 10));
  EXPECT_EQ(wizard_->histogramView()->bitmap().pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(wizard_->histogramView()->bitmap().width(), 268);
  EXPECT_EQ(wizard_->backgroundView()->bitmap(), harness.source()->background());
  EXPECT_EQ(wizard_->backgroundView()->bitmap().width(), 64);
}

TEST_F(Calibration, BindingAndUnbinding) {
  AreaHarness harness(64, 40);
  CopyArea* source = harness.source();
  source->setDisplayMotion(true);
  source->setScript("Suspend 250\r\nLaunch x\r\n");

  // Unbound at creation.
  EXPECT_FALSE(wizard_->showStatisticsBox()->isEnabled());
  EXPECT_FALSE(wizard_->script()->isEnabled());

  wizard_->bindArea(harness.area());
  EXPECT_EQ(wizard_->boundArea(), harness.area());
  EXPECT_EQ(wizard_->boundSource(), source);
  EXPECT_EQ(source->histogramImage(), &wizard_->histogramView()->bitmap());
  EXPECT_EQ(source->previewImage(), &wizard_->backgroundView()->bitmap());
  EXPECT_EQ(wizard_->script()->toPlainText(), "Suspend 250\nLaunch x");
  EXPECT_TRUE(wizard_->script()->isEnabled());
  EXPECT_TRUE(wizard_->showStatisticsBox()->isChecked());

  wizard_->bindArea(nullptr);
  EXPECT_EQ(wizard_->boundArea(), nullptr);
  EXPECT_EQ(wizard_->boundSource(), nullptr);
  EXPECT_EQ(source->histogramImage(), nullptr);
  EXPECT_EQ(source->previewImage(), nullptr);
  EXPECT_FALSE(source->displayMotion()) << "unchecking reaches the area before it is let go";
  EXPECT_FALSE(wizard_->showStatisticsBox()->isChecked());
  EXPECT_FALSE(wizard_->showStatisticsBox()->isEnabled());
  EXPECT_FALSE(wizard_->script()->isEnabled());
  EXPECT_EQ(source->script(), "Suspend 250\r\nLaunch x\r\n") << "unbinding commits nothing";

  // Unbound, the controls leave the area alone.
  source->setMotionThreshold(3.0);
  wizard_->plusHalfButton()->click();
  wizard_->autoButton()->click();
  wizard_->showStatisticsBox()->setChecked(true);
  wizard_->commitScript();
  EXPECT_EQ(source->motionThreshold(), 3.0f);
  EXPECT_FALSE(source->displayMotion());
  EXPECT_EQ(source->script(), "Suspend 250\r\nLaunch x\r\n");
  EXPECT_FALSE(source->calibrating());

  // The area may now go; the window lives on and can bind another.
  harness.destroy();
  AreaHarness other(16, 16);
  wizard_->bindArea(other.area());
  EXPECT_EQ(wizard_->boundSource(), other.source());
}

TEST_F(Calibration, RemovedAreasAreLetGo) {
  Canvas sourceCanvas;
  Canvas destCanvas;
  for (Canvas* canvas : {&sourceCanvas, &destCanvas}) {
    canvas->setViewSize(64, 40);
    canvas->picture().setSize(64, 40);
  }
  AreaList areas(&sourceCanvas, &destCanvas);
  QObject::connect(&areas, &AreaList::areaRemoved, [this](TransferArea* area) { wizard_->areaRemoved(area); });
  TransferArea* first = areas.addArea("A", Rect{0, 0, 20, 20}, Rect{0, 0, 20, 20});
  TransferArea* second = areas.addArea("B", Rect{20, 0, 40, 20}, Rect{20, 0, 40, 20});
  CopyArea* secondSource = second->source();

  wizard_->bindArea(second);
  areas.deleteArea(first->source());
  EXPECT_EQ(wizard_->boundArea(), second) << "another area's removal keeps the binding";
  EXPECT_EQ(secondSource->histogramImage(), &wizard_->histogramView()->bitmap());

  areas.deleteArea(secondSource);
  EXPECT_EQ(areas.count(), 0);
  EXPECT_EQ(wizard_->boundArea(), nullptr);
  EXPECT_EQ(wizard_->boundSource(), nullptr);
  // With nothing bound, every control is harmless.
  wizard_->resetButton()->click();
  wizard_->plusHundredthButton()->click();
  wizard_->autoCalibrate();
  wizard_->runScript();
}

TEST_F(Calibration, RebindingAnotherAreaReleasesThePrevious) {
  AreaHarness a(16, 16);
  AreaHarness b(16, 16);
  wizard_->bindArea(a.area());
  wizard_->bindArea(b.area());
  EXPECT_EQ(a.source()->histogramImage(), nullptr);
  EXPECT_EQ(a.source()->previewImage(), nullptr);
  EXPECT_EQ(b.source()->histogramImage(), &wizard_->histogramView()->bitmap());

  // A window that goes first takes its pictures back from the bound area.
  wizard_.reset();
  EXPECT_EQ(b.source()->histogramImage(), nullptr);
  EXPECT_EQ(b.source()->previewImage(), nullptr);
  b.motion(levelsPicture(16, 16, 4));  // draws nowhere, and does not crash
}

TEST_F(Calibration, PagesKeepTheirEdgesInWhicheverParent) {
  CalibrationPanel& w = *wizard_;
  // Qt tells a hidden widget of its new size only when it is shown.
  w.show();
  w.resize(477, 687);
  EXPECT_EQ(w.pages()->geometry(), QRect(8, 384, 456, 261));
  // Placed into a smaller window, the page control shrinks, never below 0.
  w.resize(289, 380);
  EXPECT_EQ(w.pages()->geometry(), QRect(8, 384, 268, 0));

  // Moved into another window (as the mirror does), it follows that one.
  QWidget settings;
  settings.resize(665, 580);
  settings.show();
  w.pages()->setParent(&settings);
  w.pages()->setGeometry(8, 392, 649, 181);
  w.pages()->show();
  settings.resize(765, 600);
  EXPECT_EQ(w.pages()->geometry(), QRect(8, 392, 749, 201));
  w.resize(377, 587);
  EXPECT_EQ(w.pages()->geometry(), QRect(8, 392, 749, 201)) << "the old parent no longer moves it";
  w.pages()->setParent(&w);  // back, so the window frees it
}

TEST(MidiPage, NoMidiSystemMeansAnEmptyListAndAQuestionMark) {
  // This machine has no ALSA sequencer and no JACK server: the real output.
  CalibrationPanel wizard;
  EXPECT_EQ(wizard.midiDeviceBox()->count(), 0);
  EXPECT_EQ(wizard.midiDeviceBox()->currentText(), "");
  EXPECT_EQ(wizard.midiStateLabel()->text(), "?");
  ASSERT_NE(wizard.midiOutput(), nullptr);
  EXPECT_FALSE(wizard.midiOutput()->isOpen());
  wizard.fillMidiDevices();  // again: still nothing, nothing thrown
  EXPECT_EQ(wizard.midiDeviceBox()->count(), 0);
  EXPECT_EQ(wizard.midiStateLabel()->text(), "?");
}

TEST_F(Calibration, MidiDevicesAreListedAndTheFirstOpened) {
  auto midi = std::make_unique<FakeMidiOutput>();
  FakeMidiOutput* fake = midi.get();
  fake->ports = {"Synth A", "Synth B", "Thru"};
  fake->openFailures[1] = 4;
  CalibrationPanel wizard(nullptr, std::move(midi));
  wizard.setMessageBox([this](const QString& text) { messages_.push_back(text); });
  QComboBox* box = wizard.midiDeviceBox();

  ASSERT_EQ(box->count(), 3);
  EXPECT_EQ(box->itemText(0), "Synth A");
  EXPECT_EQ(box->itemText(2), "Thru");
  EXPECT_EQ(box->currentText(), "Synth A");
  EXPECT_EQ(wizard.midiStateLabel()->text(), "OK");
  EXPECT_TRUE(fake->isOpen());
  EXPECT_EQ(fake->productName(), "Synth A");

  // Choosing another device closes the open one first; a failed opening shows
  // its number and leaves the output closed.
  fake->log.clear();
  box->setCurrentIndex(1);
  emit box->activated(1);
  EXPECT_EQ(fake->log, std::vector<std::string>({"close", "open 1"}));
  EXPECT_EQ(wizard.midiStateLabel()->text(), "ERR#4");
  EXPECT_FALSE(fake->isOpen());

  box->setCurrentIndex(2);
  emit box->activated(2);
  EXPECT_EQ(wizard.midiStateLabel()->text(), "OK");
  EXPECT_TRUE(fake->isOpen());

  // A typed name that no device has: the user is told, the label keeps its
  // text, the output is closed.
  QLineEdit* edit = box->lineEdit();
  ASSERT_NE(edit, nullptr);
  edit->setText("Nowhere");
  edit->setModified(true);
  emit edit->editingFinished();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "MIDI output Device Nowhere not installed");
  EXPECT_EQ(wizard.midiStateLabel()->text(), "OK");
  EXPECT_FALSE(fake->isOpen());
  // Leaving the box without typing opens nothing again.
  emit edit->editingFinished();
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(box->count(), 3) << "typed names are not added to the list";
}

}  // namespace
