// REC in the workspace: the layout locked while a take runs, the take named
// after the file edit, saved and handed to the player; a file that cannot be
// written ends in an error box with everything unlocked.
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "WorkspaceTestSupport.h"
#include "common/TakeFrames.h"
#include "capture/Recorder.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "ui/AreaFrames.h"
#include "ui/ImageView.h"
#include "workspace/CompositionPanel.h"
#include "workspace/RecordingFrame.h"
#include "workspace/SourcePanel.h"

namespace {

class Recording : public WorkspaceWindowTest {
 protected:
  void SetUp() override {
    // No sound card on a test machine; takes are pictures only.
    qputenv("ORVANE_RECORD_AUDIO", "none");
    WorkspaceWindowTest::SetUp();
    window->pipeline()->setFrameSource([](Image& frame) {
      frame = Image(320, 240, 0xFF2080C0u);
      return true;
    });
    window->applyRate(25);
    window->compositionPicture().setSize(320, 240);
    window->compositionPicture().clear(0xFF000000u);
    window->sourcePanel()->recordingFileEdit()->setText(dir.filePath(QStringLiteral("clip.avi")));
  }
  // Steps the frame pipeline at 25 a second for a while.
  void stepFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    int steps = 0;
    while (clock.elapsed() < ms) {
      if (clock.elapsed() >= steps * 40) {
        window->pipeline()->step();
        ++steps;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
  }
  QPushButton* rec() const { return window->sourcePanel()->recordButton(); }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(Recording, RecLocksTheLayoutRecordsATakeAndOpensItWhenSaved) {
  EXPECT_TRUE(rec()->isEnabled());
  EXPECT_TRUE(window->sourcePanel()->recordingFileEdit()->text().endsWith(QStringLiteral("clip.avi")));
  rec()->click();
  EXPECT_TRUE(window->recordingLock());
  EXPECT_FALSE(window->compositionPanel()->movable());
  stepFor(300);  // the take starts 200 ms after the switch
  ASSERT_TRUE(window->recording()) << window->messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(window->takeCount(), 1);
  const QString take = window->recordFileName();
  EXPECT_TRUE(take.startsWith(dir.filePath(QStringLiteral("clip_take_"))));
  EXPECT_TRUE(take.endsWith(QStringLiteral(".avi")));
  EXPECT_TRUE(window->recordingFrame()->isVisibleTo(window->compositionView()));
  stepFor(1000);

  rec()->click();
  EXPECT_FALSE(window->recordingLock());
  EXPECT_TRUE(window->compositionPanel()->movable());
  EXPECT_FALSE(window->recordingFrame()->isVisibleTo(window->compositionView()));
  ASSERT_TRUE(waitUntil([this] { return !window->openedRecordings.isEmpty(); }, 10000));
  EXPECT_EQ(window->openedRecordings, QStringList{take});
  EXPECT_FALSE(window->savingPanel()->isVisibleTo(window->compositionView()));
  QFile file(take);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.read(4), QByteArray("RIFF"));
  EXPECT_GT(file.size(), 10000);
  EXPECT_TRUE(window->messages.isEmpty());

  // Off again while nothing records: nothing happens.
  window->setRecording(false);
  EXPECT_EQ(window->openedRecordings.size(), 1);
  EXPECT_FALSE(window->recordingLock());
}

TEST_F(Recording, AFileThatCannotBeWrittenEndsInAnErrorBoxAndUnlocks) {
  QFile plain(dir.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  window->sourcePanel()->recordingFileEdit()->setText(plain.fileName() + QStringLiteral("/clip.avi"));
  rec()->click();
  stepFor(400);
  ASSERT_EQ(window->messages.size(), 1);
  EXPECT_TRUE(window->messages.first().startsWith(QStringLiteral("The recording could not be written to")));
  EXPECT_FALSE(rec()->isChecked());
  EXPECT_FALSE(window->recordingLock());
  EXPECT_FALSE(window->recording());
  EXPECT_TRUE(window->openedRecordings.isEmpty());
}

namespace {

constexpr int kBits = 10;

// The source: a grey picture with its number in blocks along the top, and
// from `moveFrom` to `moveTo` a block moving across the lower part.
Image sourceFrame(int n, int moveFrom, int moveTo) {
  Image p(320, 240, color32(90, 90, 90));
  for (int bit = 0; bit < kBits; ++bit) {
    const uint32_t v = (n >> bit) & 1 ? 255 : 0;
    p.fillRect(10 + bit * 24, 2, 10 + bit * 24 + 20, 22, color32(v, v, v));
  }
  if (n >= moveFrom && n < moveTo) {
    // Textured, as real things are: many levels of difference.
    const int left = 20 + (n - moveFrom) * 8;
    for (int y = 120; y < 180; ++y)
      for (int x = left; x < left + 40; ++x) {
        const auto g = static_cast<uint32_t>((x * 7 + y * 13) & 255);
        p.setPixel(x, y, color32(g, 255 - g, g / 2));
      }
  }
  return p;
}

int numberIn(const Image& p) {
  int n = 0;
  for (int bit = 0; bit < kBits; ++bit)
    if (greenOf(p.pixel(10 + bit * 24 + 10, 12)) > 128) n |= 1 << bit;
  return n;
}

}  // namespace

TEST_F(Recording, MotionStartsATakeThatHoldsThePreRollAndEndsAfterThePostRoll) {
  // 2 s still, 1 s of a moving block, then still; frames at 25 a second.
  int frameNumber = 0;
  window->pipeline()->setFrameSource([&frameNumber](Image& frame) {
    frame = sourceFrame(frameNumber, 50, 75);
    return true;
  });
  // The source's first frames come before the areas, as they do for a user.
  for (int i = 0; i < 3; ++i) window->pipeline()->step();
  window->setMotionTakeSettings({1.0, 1.0, 60.0});
  window->recordOnMotionBox()->setChecked(true);
  // The number strip is copied into the composition but not watched; the
  // lower part is watched and copied too.
  TransferArea* numbers = window->createArea(QStringLiteral("AREA"), {0, 0, 320, 30}, {0, 0, 320, 30});
  numbers->source()->setDetectionMode(-1);
  TransferArea* watched = window->createArea(QStringLiteral("AREA"), {0, 60, 320, 240}, {0, 60, 320, 240});
  watched->source()->setMotionThreshold(5.0);
  watched->source()->setFollowingNoise(false);

  QElapsedTimer clock;
  clock.start();
  QString startedDuring;
  while (frameNumber < 150) {
    if (clock.elapsed() >= frameNumber * 40) {
      window->pipeline()->step();
      ++frameNumber;
      if (window->motionTakeRunning() && startedDuring.isEmpty()) startedDuring = QString::number(frameNumber);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  }
  ASSERT_FALSE(startedDuring.isEmpty()) << "no take started; motion events " << watched->source()->motionEvents()
                                        << " encoding " << (window->recorder() && window->recorder()->encoding())
                                        << " peak " << watched->source()->peakVector() << " mode " << watched->source()->detectionMode() << " threshold "
                                        << watched->source()->motionThreshold() << " areas " << window->areas()->count();
  ASSERT_TRUE(waitUntil([this] { return window->statusText().startsWith(QStringLiteral("Saved ")); }, 10000))
      << window->statusText().toStdString();
  const QString take = window->recordFileName();
  EXPECT_TRUE(window->openedRecordings.isEmpty()) << "takes of motion are not played";
  EXPECT_EQ(window->statusText(), QStringLiteral("Saved ") + take);

  const std::vector<Image> pictures = decodeTakeFrames(take, 320, 240);
  ASSERT_FALSE(pictures.empty());
  // The motion began at picture 50: the take starts a second before it and
  // ends a second after the last motion (picture 74).
  EXPECT_NEAR(numberIn(pictures.front()), 25, 5);
  EXPECT_NEAR(numberIn(pictures.back()), 100, 6);
  EXPECT_TRUE(window->messages.isEmpty()) << window->messages.join(QLatin1Char('\n')).toStdString();
}
