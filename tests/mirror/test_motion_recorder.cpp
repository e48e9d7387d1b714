// The mirror's Record on Motion: takes of the watched rectangle at the
// camera's resolution, flipped as the mirror shows it, in the videos folder
// under Orvane/; a new camera resolution ends a take and starts the next.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <gtest/gtest.h>

#include "common/EventLoopWait.h"
#include "common/TakeFrames.h"
#include "mirror/MotionRecorder.h"

namespace {

constexpr Argb kRed = 0xFFE01010u;
constexpr Argb kBlue = 0xFF1010E0u;

// A camera picture whose watched part is red on its left half, blue on its right.
Image cameraPicture(int width, int height, const Rect& watched) {
  Image p(width, height, 0xFF808080u);
  const int middle = (watched.left + watched.right) / 2;
  p.fillRect(watched.left, watched.top, middle, watched.bottom, kRed);
  p.fillRect(middle, watched.top, watched.right, watched.bottom, kBlue);
  return p;
}

// Frames at 25 a second in real time; `motionAt` says which frames carry motion.
void run(MotionRecorder& recorder, int frames, const std::function<Image(int)>& picture,
         const std::function<Rect(int)>& watched, const std::function<bool(int)>& motionAt) {
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < frames; ++i) {
    while (clock.elapsed() < i * 40) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    recorder.frame(picture(i), watched(i), true, motionAt(i), 25);
  }
}

}  // namespace

TEST(MotionRecorder, ATakeHoldsTheWatchedRectangleFlippedAndANewResolutionStartsTheNext) {
  qputenv("ORVANE_RECORD_AUDIO", "none");
  MotionRecorder recorder;
  recorder.setSettings({0.0, 1.0, 60.0});
  QStringList started;
  QStringList saved;
  QObject::connect(&recorder, &MotionRecorder::takeStarted, [&started](const QString& f) { started << f; });
  QObject::connect(&recorder, &MotionRecorder::takeSaved, [&saved](const QString& f) { saved << f; });
  recorder.setEnabled(true);

  // 640 x 480 with motion from frame 5, then from frame 30 the camera sends 320 x 240.
  const Rect big{100, 50, 300, 150};
  const Rect small{50, 25, 150, 75};
  run(
      recorder, 60, [&](int i) { return i < 30 ? cameraPicture(640, 480, big) : cameraPicture(320, 240, small); },
      [&](int i) { return i < 30 ? big : small; }, [](int i) { return i >= 5 && i < 50; });
  recorder.setEnabled(false);
  ASSERT_TRUE(waitUntil([&saved] { return saved.size() == 2; }, 10000)) << saved.join(',').toStdString();
  ASSERT_EQ(started.size(), 2);
  EXPECT_EQ(saved, started);
  for (const QString& file : saved) {
    EXPECT_TRUE(file.startsWith(QDir(MotionRecorder::takeFolder()).filePath(QStringLiteral("orvane_take_"))))
        << file.toStdString();
  }
  const std::vector<Image> first = decodeTakeFrames(saved[0], 200, 100);
  const std::vector<Image> second = decodeTakeFrames(saved[1], 100, 50);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  // Flipped as the mirror shows it: the right half (blue) comes out on the left.
  const auto blueOnTheLeft = [](const Image& p) {
    const Argb left = p.pixel(p.width() / 4, p.height() / 2);
    const Argb right = p.pixel(3 * p.width() / 4, p.height() / 2);
    return blueOf(left) > 150 && redOf(left) < 100 && redOf(right) > 150 && blueOf(right) < 100;
  };
  EXPECT_TRUE(blueOnTheLeft(first.front()));
  EXPECT_TRUE(blueOnTheLeft(second.back()));
}
