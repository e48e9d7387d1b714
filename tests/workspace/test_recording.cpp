// REC in the workspace: the layout locked while a take runs, the take named
// after the file edit, saved and handed to the player; a file that cannot be
// written ends in an error box with everything unlocked.
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "WorkspaceTestSupport.h"
#include "capture/Recorder.h"
#include "model/FramePipeline.h"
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
