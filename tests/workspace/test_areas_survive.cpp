// The workspace's areas outlive the source they were drawn on: another format,
// the same source opened again, the capture layer reopening a lost source,
// and a picture that changes its size while running. Each drops the areas
// (they are sized for the old picture) and rebuilds them on the next first
// frame with every value the user can change.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

#include "WorkspaceTestSupport.h"
#include "model/AreaList.h"
#include "model/CopyArea.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "ui/DropDownComboBox.h"
#include "ui/MovablePanel.h"
#include "workspace/SensorPanel.h"

namespace {

// One line per value of a side that a user can change, so that a lost value
// shows by name in a failure.
QStringList describe(const CopyArea& s) {
  const Rect& r = s.frameBounds();
  QStringList lines = {
      QStringLiteral("name=") + s.name(),
      QStringLiteral("frame=%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom),
      QStringLiteral("angle=%1").arg(s.angle()),
      QStringLiteral("alpha=%1").arg(s.alpha()),
      QStringLiteral("blend=%1").arg(s.blendMode()),
      QStringLiteral("hue=%1").arg(s.hue()),
      QStringLiteral("luma=%1").arg(s.luma()),
      QStringLiteral("saturation=%1").arg(s.saturation()),
      QStringLiteral("brightness=%1").arg(s.brightness()),
      QStringLiteral("contrast=%1").arg(s.contrast()),
      QStringLiteral("gamma=%1").arg(s.gamma()),
      QStringLiteral("flipH=%1").arg(s.flipH()),
      QStringLiteral("flipV=%1").arg(s.flipV()),
      QStringLiteral("mask=%1x%2:%3")
          .arg(s.mask().width())
          .arg(s.mask().height())
          .arg(s.mask().empty() ? 0u : s.mask().pixel(s.mask().width() - 1, 0), 0, 16),
  };
  if (s.isSource()) {
    lines << QStringLiteral("detection=%1").arg(s.detectionMode())
          << QStringLiteral("threshold=%1").arg(s.motionThreshold())
          << QStringLiteral("activate=%1").arg(s.displayMotion())
          << QStringLiteral("script=%1").arg(QString::fromStdString(s.script()));
  }
  return lines;
}

QStringList describe(const TransferArea& a) {
  QStringList lines = {QStringLiteral("name=") + a.name()};
  for (const QString& l : describe(*a.source())) lines << QStringLiteral("source.") + l;
  for (const QString& l : describe(*a.dest())) lines << QStringLiteral("dest.") + l;
  return lines;
}

// Sets every value to something no new area has; `seed` keeps two areas apart.
void setEverything(TransferArea& a, int seed) {
  for (CopyArea* s : {a.source(), a.dest()}) {
    s->setAngle(30 + seed);
    s->setAlpha(100 + seed);
    s->setBlendMode(3 + seed);
    s->setHue(10 + seed);
    s->setLuma(-20 - seed);
    s->setSaturation(40 + seed);
    s->setBrightness(7 + seed);
    s->setContrast(-9 - seed);
    s->setGamma(25 + seed);
    s->setFlipH(true);
    s->setFlipV(seed == 0);
    Image mask(4 + seed, 3, 0xFF000000u);
    mask.setPixel(mask.width() - 1, 0, 0xFF808080u + static_cast<Argb>(seed));
    s->setMask(mask);
  }
  // Off on every area but the one whose sensor panel shows: becoming current
  // would switch it on anyway.
  a.source()->setDisplayMotion(seed == 0);
  a.source()->setMotionThreshold(12.5 + seed);
  a.source()->setDetectionMode(seed == 0 ? 0 : 5);
  // Renamed in the name box: both sides take the new name, the pair keeps its own.
  a.source()->setName(QStringLiteral("Renamed %1").arg(seed));
  a.dest()->setName(QStringLiteral("Renamed %1").arg(seed));
  a.source()->setScript("Sound(\"/tmp/ding-" + std::to_string(seed) + ".wav\")");
}

class AreasSurvive : public WorkspaceWindowTest {
 protected:
  void openTestPattern() {
    window->selectSource(QStringLiteral("Test Pattern"), 0, QStringLiteral("30"));
    ASSERT_TRUE(waitUntil([&] { return !window->firstFramePending(); }, 10000));
  }
  // Two areas, every value changed, the first one current.
  void makeTwoAreas() {
    TransferArea* two = nullptr;
    TransferArea* one = window->createArea(QStringLiteral("ONE"), {10, 10, 60, 50}, {0, 0, 80, 60});
    two = window->createArea(QStringLiteral("TWO"), {100, 120, 180, 200}, {150, 100, 300, 230});
    ASSERT_TRUE(one && two);
    const QStringList fresh = describe(*one);
    setEverything(*two, 1);
    window->selectArea(one);
    setEverything(*one, 0);
    // Every line differs from what a new area has: the check below cannot
    // pass by values that were never set.
    const QStringList changed = describe(*one);
    for (int i = 1; i < fresh.size(); ++i) {
      if (!fresh[i].startsWith(QStringLiteral("source.frame")) && !fresh[i].startsWith(QStringLiteral("dest.frame"))) {
        EXPECT_NE(fresh[i], changed[i]);
      }
    }
    before = {describe(*one), describe(*two)};
  }
  void expectTheSameAreas(const char* after) {
    SCOPED_TRACE(after);
    const auto& list = window->areas()->areas();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(describe(*list[0]), before[0]);
    EXPECT_EQ(describe(*list[1]), before[1]);
    ASSERT_NE(window->currentArea(), nullptr);
    EXPECT_EQ(window->currentArea()->name(), QStringLiteral("ONE 0"));
    // The Motion Sensor panel names the rebuilt area, not a deleted one.
    EXPECT_EQ(window->sensorPanel()->caption()->caption(), QStringLiteral("Renamed 0 - Motion Sensor"));
    // The picture rectangle follows the new picture's scale.
    const double sx = window->sourceScaleX();
    EXPECT_EQ(list[1]->source()->bitmapRect().right, static_cast<int32_t>(180 * sx + 0.5));
  }
  bool waitForAreas() {
    return waitUntil([&] { return !window->firstFramePending() && window->areas()->count() == 2; }, 10000);
  }

  std::vector<QStringList> before;
};

TEST_F(AreasSurvive, AFormatChangeAReopenAndARestartOfTheSource) {
  openTestPattern();
  makeTwoAreas();

  // Another format, as the user picks it: 320x240.
  window->formatPicker()->setEditText(QStringLiteral("VideoInfo RGB 320X240, 24 bits"));
  emit window->formatPicker()->lineEdit()->textEdited(window->formatPicker()->currentText());
  ASSERT_TRUE(waitForAreas());
  EXPECT_EQ(window->pipeline()->source().picture().width(), 320);
  expectTheSameAreas("format change");

  window->reopenSource();
  ASSERT_TRUE(waitForAreas());
  expectTheSameAreas("reopen");

  // The capture layer opened the source again by itself.
  emit window->capture()->restarted();
  EXPECT_EQ(window->areas()->count(), 0);
  ASSERT_TRUE(waitForAreas());
  expectTheSameAreas("restart");
  window->pipeline()->stop();
}

TEST_F(AreasSurvive, APictureThatChangesSizeWhileRunning) {
  Image frame(640, 480, 0xFF204060u);
  window->pipeline()->setFrameSource([&frame](Image& target) {
    target = frame;
    return true;
  });
  window->pipeline()->expectFirstFrame();
  window->pipeline()->step();
  makeTwoAreas();
  int firstFrames = 0;
  QObject::connect(window.get(), &WorkspaceWindow::firstFrame, window.get(), [&] { ++firstFrames; });

  window->pipeline()->step();
  EXPECT_EQ(firstFrames, 0) << "the same size is no new start";
  frame = Image(320, 240, 0xFF604020u);
  window->pipeline()->step();
  EXPECT_EQ(firstFrames, 1);
  EXPECT_EQ(window->pipeline()->source().picture().width(), 320);
  EXPECT_EQ(window->pipeline()->source().picture().pixel(5, 5), 0xFF604020u) << "the frame itself is shown";
  expectTheSameAreas("size change");
}

TEST_F(AreasSurvive, AnOpeningThatBringsNoFrameForgetsNothingAndTheMirrorKeepsNothing) {
  openTestPattern();
  makeTwoAreas();
  // Two restarts before any frame: the second finds no areas, and must not
  // forget the ones kept by the first.
  emit window->capture()->restarted();
  emit window->capture()->restarted();
  ASSERT_TRUE(waitForAreas());
  expectTheSameAreas("two restarts");

  // Embedded in the mirror, nothing is kept: the mirror rebuilds its own area.
  window->setEmbedded(true);
  window->reopenSource();
  ASSERT_TRUE(waitUntil([&] { return !window->firstFramePending(); }, 10000));
  const int64_t later = window->pipeline()->steps() + 3;
  ASSERT_TRUE(waitUntil([&] { return window->pipeline()->steps() >= later; }, 10000));
  EXPECT_EQ(window->areas()->count(), 0);
  window->pipeline()->stop();
}

}  // namespace
