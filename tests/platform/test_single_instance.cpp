// One running copy per program: two SingleInstance objects in this process
// stand for two starts (the later one in a thread of its own, since it waits
// for the first one's answer, which comes from this thread's event loop).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <cstring>
#include <memory>

#include "common/EventLoopWait.h"
#include "platform/SingleInstance.h"

namespace {

QCoreApplication& app() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char name[] = "platform_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// A later start, run in a thread while this one's event loop answers.
SingleInstance::Role startInThread(const QString& name, const QStringList& arguments, int timeoutMs = 5000) {
  std::atomic<int> role{-1};
  std::unique_ptr<QThread> thread(QThread::create([&] {
    SingleInstance later(name);
    role = static_cast<int>(later.start(arguments, timeoutMs));
  }));
  thread->start();
  EXPECT_TRUE(waitUntil([&] { return thread->isFinished(); }, timeoutMs + 5000));
  thread->wait();
  return static_cast<SingleInstance::Role>(role.load());
}

// Each test has a runtime folder of its own, as separate sessions would.
class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    ASSERT_TRUE(runtime.isValid());
    saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  }
  void TearDown() override { qputenv("XDG_RUNTIME_DIR", saved); }

  QTemporaryDir runtime;
  QByteArray saved;
};

}  // namespace

TEST_F(SingleInstanceTest, TheSocketIsNamedPerProgramInTheRuntimeFolder) {
  EXPECT_EQ(SingleInstance::socketPath("orvane"), QDir(runtime.path()).filePath("orvane.socket"));
  EXPECT_NE(SingleInstance::socketPath("orvane"), SingleInstance::socketPath("corvina"));
  // A folder that is not there: Qt's runtime location takes over.
  qputenv("XDG_RUNTIME_DIR", QDir(runtime.path()).filePath("gone").toLocal8Bit());
  const QString fallback = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  ASSERT_FALSE(fallback.isEmpty());
  EXPECT_EQ(SingleInstance::socketPath("orvane"), QDir(fallback).filePath("orvane.socket"));
}

TEST_F(SingleInstanceTest, ASecondStartHandsItsArgumentsToTheFirst) {
  SingleInstance first("orvane");
  QList<QStringList> received;
  QObject::connect(&first, &SingleInstance::argumentsReceived, [&](const QStringList& a) { received << a; });
  ASSERT_EQ(first.start({}), SingleInstance::Role::Primary) << first.problem().toStdString();
  EXPECT_TRUE(first.isListening());
  EXPECT_TRUE(QFileInfo::exists(first.path()));

  const QStringList video{"--video", "/clips/garden walk.mp4"};
  EXPECT_EQ(startInThread("orvane", video), SingleInstance::Role::Secondary);
  // The answer is sent before the signal, in the same call: it has been told.
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0], video);

  // A start without arguments still reaches it (it raises the window), and
  // the other program's socket is another one.
  EXPECT_EQ(startInThread("orvane", {}), SingleInstance::Role::Secondary);
  ASSERT_EQ(received.size(), 2);
  EXPECT_TRUE(received[1].isEmpty());
  SingleInstance other("corvina");
  EXPECT_EQ(other.start({}), SingleInstance::Role::Primary);
  EXPECT_EQ(received.size(), 2);
}

TEST_F(SingleInstanceTest, LeftoversOfACrashedCopyDoNotBlockTheStart) {
  const QString path = SingleInstance::socketPath("orvane");
  // A socket file whose process is gone: bound, never listened on, closed.
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    ASSERT_LT(static_cast<size_t>(bytes.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, bytes.constData(), static_cast<size_t>(bytes.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  ASSERT_TRUE(QFileInfo::exists(path));
  {
    SingleInstance first("orvane");
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary) << first.problem().toStdString();
    EXPECT_EQ(startInThread("orvane", {"--video", "/a.mp4"}), SingleInstance::Role::Secondary);
  }
  // The running copy's end removes its socket; a plain file left in its
  // place is no obstacle either.
  EXPECT_FALSE(QFileInfo::exists(path));
  QFile leftover(path);
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  SingleInstance again("orvane");
  EXPECT_EQ(again.start({}), SingleInstance::Role::Primary) << again.problem().toStdString();
}

TEST_F(SingleInstanceTest, ACopyThatDoesNotAnswerIsReportedNotReplaced) {
  SingleInstance first("orvane");
  ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
  // This thread's event loop does not run while the later start waits in it.
  SingleInstance later("orvane");
  EXPECT_EQ(later.start({"--video", "/a.mp4"}, 300), SingleInstance::Role::NoAnswer);
  EXPECT_FALSE(later.problem().isEmpty());
  EXPECT_FALSE(later.isListening());
  EXPECT_TRUE(first.isListening());
}

TEST_F(SingleInstanceTest, GarbageOnTheSocketIsDroppedAndTheCopyKeepsListening) {
  SingleInstance first("orvane");
  int told = 0;
  QObject::connect(&first, &SingleInstance::argumentsReceived, [&] { ++told; });
  ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
  QLocalSocket socket;
  socket.connectToServer(first.path());
  ASSERT_TRUE(socket.waitForConnected(1000));
  // A length far beyond any argument list.
  socket.write(QByteArray("\xff\xff\xff\xff garbage", 12));
  socket.flush();
  EXPECT_TRUE(waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 3000));
  EXPECT_EQ(told, 0);
  EXPECT_EQ(startInThread("orvane", {"--video", "/b.mp4"}), SingleInstance::Role::Secondary);
  EXPECT_EQ(told, 1);
}

TEST_F(SingleInstanceTest, AnUnusableSocketPathLetsTheProgramRunAlone) {
  // A socket path longer than the system takes (108 bytes on Linux).
  QDir deep(runtime.path());
  const QString part(60, QLatin1Char('d'));
  ASSERT_TRUE(deep.mkpath(part + "/" + part));
  qputenv("XDG_RUNTIME_DIR", deep.filePath(part + "/" + part).toLocal8Bit());
  SingleInstance alone("orvane");
  EXPECT_EQ(alone.start({}), SingleInstance::Role::Alone);
  EXPECT_FALSE(alone.problem().isEmpty());
  EXPECT_FALSE(alone.isListening());
}
