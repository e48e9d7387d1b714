// MIDI output, shell open, debugging output and the suspension timer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <string>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/MidiOutput.h"
#include "platform/SuspendTimer.h"
#include "platform/Launcher.h"

// RtMidi's JACK backend leaks its ring buffers (16 KB) each time it lists
// ports without a running JACK server; that is the library's, not ours.
extern "C" const char* lsanDefaultSuppressions() { return "leak:jack_ringbuffer_create\n"; }

namespace {

// Returns the running QCoreApplication, or creates one on first use. argc, argv and the object are
// static because Qt requires argc and argv to stay valid for the application's whole life, and
// stack locals would dangle. An existing instance is reused, since Qt allows only one.
QCoreApplication& app() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char name[] = "platform_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Ports and sends in memory; each operation can be made to fail.
class FakePortsOutput : public MidiDeviceOutput {
 public:
  // Port names returned by each listing. A test can append to this between calls to make a device
  // appear, and MidiDeviceOutput only sees it when it lists again.
  std::vector<std::string> ports = {"Synth A", "Synth B", "Through"};
  // Each of the three flags makes the matching override throw a MidiOutputError. This lets the
  // tests see how the base class turns each failure into an error number, a text, a return value
  // or a thrown exception.
  bool listFails = false;
  bool openFails = false;
  bool sendFails = false;
  // Every message passed to send, copied byte for byte, in the order it was sent.
  std::vector<std::vector<unsigned char>> sent;
  // The index given to the last successful openPort, or -1 while nothing is open; closePort sets
  // it back to -1.
  int openedIndex = -1;
  // Counts closePort calls, including the one the base class makes when a second open replaces the
  // first.
  int closes = 0;

 protected:
  // Throwing the no-driver error here stands in for a machine without a MIDI system.
  std::vector<std::string> listPorts() override {
    if (listFails) throw MidiOutputError(kMidiErrNoDriver, "no sequencer");
    return ports;
  }
  void openPort(int index) override {
    if (openFails) throw MidiOutputError(kMidiErrNoDriver, "port busy");
    openedIndex = index;
  }
  // Cannot fail, because it only counts the call and clears openedIndex.
  void closePort() noexcept override {
    ++closes;
    openedIndex = -1;
  }
  // Copies count bytes starting at bytes into a new vector so whole messages can be compared. When
  // sendFails is set it throws before anything is recorded.
  void send(const unsigned char* bytes, size_t count) override {
    if (sendFails) throw MidiOutputError(kMidiErrUnspecified, "device gone");
    sent.emplace_back(bytes, bytes + count);
  }
};

}  // namespace

TEST(MidiOutput, SelectsOpensAndSends) {
  FakePortsOutput out;
  EXPECT_EQ(out.numDevs(), 3);
  EXPECT_EQ(out.deviceName(1), "Synth B");
  // Index 3 is one past the three ports, so the result is an empty name rather than an exception.
  // productName is likewise empty before any device is chosen.
  EXPECT_EQ(out.deviceName(3), "");
  EXPECT_EQ(out.productName(), "");

  out.setDeviceId(2);
  // Choosing by id and choosing by name set the same selection: id 2 gives the name "Through", and
  // the name "Synth A" gives id 0.
  EXPECT_EQ(out.productName(), "Through");
  out.setProductName("Synth A");
  EXPECT_EQ(out.deviceId(), 0);
  out.ports.push_back("Plugged In Later");  // not in the last list: a fresh one is read
  out.setProductName("Plugged In Later");
  // Id 3 shows the relisted port was placed after the three original ones.
  EXPECT_EQ(out.deviceId(), 3);
  out.setDeviceId(0);

  ASSERT_TRUE(out.open());
  EXPECT_TRUE(out.isOpen());
  EXPECT_EQ(out.openedIndex, 0);
  // After a successful open, the error number reads kMidiErrNone.
  EXPECT_EQ(out.lastErrorNumber(), kMidiErrNone);
  // Each putShort call is one three-byte message. The bytes pass through unchanged, including data
  // bytes of 0x80 and above such as 0x83 and 0xFF.
  out.putShort(0xC0, 0x2C, 0x00);
  out.putShort(0x90, 0x83, 0xFF);
  EXPECT_EQ(out.sent, (std::vector<std::vector<unsigned char>>{{0xC0, 0x2C, 0x00}, {0x90, 0x83, 0xFF}}));

  // Opening another device closes the first.
  out.setDeviceId(1);
  ASSERT_TRUE(out.open());
  // One close already happened because the base class closed port 0 before opening port 1.
  EXPECT_EQ(out.closes, 1);
  EXPECT_EQ(out.openedIndex, 1);
  out.close();
  EXPECT_FALSE(out.isOpen());
  // close calls closePort once more, for a total of two.
  EXPECT_EQ(out.closes, 2);
}

TEST(MidiOutput, FailuresKeepNumberAndText) {
  FakePortsOutput out;
  // Lists the ports first so that id 1 is a valid selection.
  out.numDevs();
  out.setDeviceId(1);

  try {
    // An unknown name throws with kMidiErrBadDeviceId and a text that names the device.
    out.setProductName("Missing Synth");
    ADD_FAILURE() << "an unknown name was accepted";
  } catch (const MidiOutputError& e) {
    EXPECT_EQ(std::string(e.what()), "MIDI output Device Missing Synth not installed");
    EXPECT_EQ(e.number(), kMidiErrBadDeviceId);
  }
  EXPECT_EQ(out.deviceId(), 1) << "a failed selection keeps the previous one";
  // Ids 3 and -1 lie outside the three listed ports. Both throw and leave the selection at 1.
  EXPECT_THROW(out.setDeviceId(3), MidiOutputError);
  EXPECT_THROW(out.setDeviceId(-1), MidiOutputError);
  EXPECT_EQ(out.deviceId(), 1);

  // Sending on a closed output fails with a text.
  try {
    // On a closed output, putShort throws with kMidiErrNotOpen and a fixed text.
    out.putShort(0x90, 60, 100);
    ADD_FAILURE() << "sent on a closed output";
  } catch (const MidiOutputError& e) {
    EXPECT_EQ(e.number(), kMidiErrNotOpen);
    EXPECT_STREQ(e.what(), "MIDI output is not open");
  }

  out.openFails = true;
  // open reports failure by returning false, not by throwing. It keeps the number and text of the
  // MidiOutputError that openPort threw.
  EXPECT_FALSE(out.open());
  EXPECT_FALSE(out.isOpen());
  EXPECT_EQ(out.lastErrorNumber(), kMidiErrNoDriver);
  EXPECT_EQ(out.lastErrorText(), "port busy");

  out.openFails = false;
  ASSERT_TRUE(out.open());
  out.sendFails = true;
  // Unlike open, putShort lets the send failure escape as an exception, while lastErrorText still
  // records its text.
  EXPECT_THROW(out.putShort(0x90, 60, 100), MidiOutputError);
  EXPECT_EQ(out.lastErrorText(), "device gone");

  // A missing MIDI system is an empty list, not an exception.
  out.close();
  out.listFails = true;
  // A failed listing yields zero devices and records the error instead of throwing.
  EXPECT_EQ(out.numDevs(), 0);
  EXPECT_EQ(out.lastErrorNumber(), kMidiErrNoDriver);
  EXPECT_FALSE(out.open());
  // With no ports listed, the selected id 1 no longer exists. open therefore fails with
  // kMidiErrBadDeviceId, which replaces the no-driver number.
  EXPECT_EQ(out.lastErrorNumber(), kMidiErrBadDeviceId);
}

TEST(MidiOutput, RtMidiNeverThrowsOutOfListingOrOpening) {
  // Whatever this machine has (here: no ALSA sequencer, no JACK server), the
  // output lists, selects and opens without an exception escaping.
  RtMidiOutput out;
  int count = -1;
  // count starts at -1 so the bound check below cannot pass by accident.
  ASSERT_NO_THROW(count = out.numDevs());
  ASSERT_GE(count, 0);
  for (int i = 0; i < count; ++i) EXPECT_FALSE(out.deviceName(i).empty()) << i;
  // The branch depends on the machine. With no ports, selection and sending throw and open returns
  // false with a recorded error. With ports, the first one may still refuse to open, and isOpen
  // must then agree with what open returned.
  if (count == 0) {
    EXPECT_THROW(out.setDeviceId(0), MidiOutputError);
    EXPECT_FALSE(out.open());
    EXPECT_NE(out.lastErrorNumber(), kMidiErrNone);
    EXPECT_FALSE(out.lastErrorText().empty());
    EXPECT_THROW(out.putShort(0x90, 60, 1), MidiOutputError);
  } else {
    out.setDeviceId(0);
    bool opened = false;
    ASSERT_NO_THROW(opened = out.open());
    EXPECT_EQ(out.isOpen(), opened);
    if (!opened) {
      EXPECT_NE(out.lastErrorNumber(), kMidiErrNone);
    }
    out.close();
  }
  // A made-up device name throws, whichever branch ran.
  EXPECT_THROW(out.setProductName("No Such Device 1234"), MidiOutputError);
  EXPECT_NO_THROW(out.numDevs());  // listing again, after failures, still works
}

namespace {

// One recorded backend call. kind tells whether startDetached or openUrl was used, and args and
// folder stay empty for "open".
struct ShellCall {
  std::string kind;  // "start" or "open"
  QString target;
  QStringList args;
  QString folder;
};

// Records every launch instead of performing it. Both callbacks capture this, so the object must
// outlive any use of backend and must not be copied or moved after construction, or the lambdas
// would keep writing to the original calls vector.
struct RecordingBackend {
  std::vector<ShellCall> calls;
  LaunchBackend backend;
  RecordingBackend() {
    backend.startDetached = [this](const QString& program, const QStringList& args, const QString& folder) {
      calls.push_back({"start", program, args, folder});
      // Reporting success for every call means any false result comes from launchOrOpen's own
      // decision, never from the backend.
      return true;
    };
    backend.openUrl = [this](const QUrl& url) {
      calls.push_back({"open", url.toString(), {}, {}});
      return true;
    };
  }
};

// An ASSERT inside a void helper returns only from the helper, so the calling test goes on after a
// failed write.
void makeFile(const QString& path, const QByteArray& content, bool executable) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write(content);
  f.close();
  // Adds owner execute permission so launchOrOpen treats the file as a program. Files made without
  // it are opened with the default handler instead.
  if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

}  // namespace

TEST(ShellOpen, DecidesBetweenStartingAndOpening) {
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString dir = tmp.path();
  ASSERT_TRUE(QDir(dir).mkpath("sub"));
  makeFile(dir + "/Run Me.sh", "#!/bin/sh\n", true);
  makeFile(dir + "/sub/tool", "#!/bin/sh\n", true);
  makeFile(dir + "/notes.txt", "hello\n", false);
  // The bare name "sh" must resolve through PATH to exactly this path.
  const QString sh = QStandardPaths::findExecutable("sh");
  ASSERT_FALSE(sh.isEmpty());
  const std::string d = dir.toStdString();

  struct Case {
    std::string file, params, folder;
    bool result;
    std::vector<ShellCall> calls;
  };
  // In the first case, the doubled space yields no empty argument. Inside quotes, three quotes in
  // a row give one literal quote, so the third group becomes d "e". A relative name is looked up
  // in the folder given, and an empty folder string is passed on as empty.
  const std::vector<Case> cases = {
      // Programs: started directly; parameters split at spaces, double quotes
      // group words, nothing is expanded, backslashes stay.
      {d + "/Run Me.sh", "-a  \"b c\" \"d \"\"\"e\"\"\"\" $HOME;x a\\b", "", true,
       {{"start", dir + "/Run Me.sh", {"-a", "b c", "d \"e\"", "$HOME;x", "a\\b"}, ""}}},
      {"sh", "-c true", d, true, {{"start", sh, {"-c", "true"}, dir}}},
      {"Run Me.sh", "", d, true, {{"start", dir + "/Run Me.sh", {}, dir}}},  // found in the folder
      {"sub/tool", "x", d, true, {{"start", dir + "/sub/tool", {"x"}, dir}}},
      // Everything else: the desktop's default handler.
      {"notes.txt", "ignored", d, true, {{"open", "file://" + dir + "/notes.txt", {}, {}}}},
      {d + "/sub", "", "", true, {{"open", "file://" + dir + "/sub", {}, {}}}},
      {"https://example.org/a?b=1", "", "", true, {{"open", "https://example.org/a?b=1", {}, {}}}},
      // Nothing to start or open.
      {"", "", "", false, {}},
      {"no-such-program-here", "", d, false, {}},
      {"/nonexistent/bin/tool", "", "", false, {}},
      {d + "/NOTES.TXT", "", "", false, {}},  // names are case-sensitive
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case, so calls from earlier cases cannot add to the count checked
    // next.
    RecordingBackend rec;
    EXPECT_EQ(launchOrOpen(c.file, c.params, c.folder, rec.backend), c.result) << c.file;
    // ASSERT on the sizes stops the case before the loop below could index past the shorter list.
    ASSERT_EQ(rec.calls.size(), c.calls.size()) << c.file;
    for (size_t i = 0; i < c.calls.size(); ++i) {
      EXPECT_EQ(rec.calls[i].kind, c.calls[i].kind) << c.file;
      EXPECT_EQ(rec.calls[i].target, c.calls[i].target) << c.file;
      EXPECT_EQ(rec.calls[i].args, c.calls[i].args) << c.file;
      EXPECT_EQ(rec.calls[i].folder, c.calls[i].folder) << c.file;
    }
  }
}

TEST(ShellOpen, StartsAProgramWithoutAShell) {
  // Makes sure a QCoreApplication exists before the real launch backend is used.
  app();
  QTemporaryDir tmp;
  ASSERT_TRUE(tmp.isValid());
  const QString dir = tmp.path();
  // out.txt appears only through the script's mv. Once it exists it is complete, so the poll below
  // never reads half a file.
  const QString out = dir + "/out.txt";
  // Writes its working folder and each argument on a line of its own.
  makeFile(dir + "/record.sh", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"$a\"; done; } > out.tmp && mv out.tmp out.txt\n",
           true);

  // No backend argument is given, so the program is really started. "$HOME;echo" must reach the
  // script as one unchanged argument, with no expansion and no split at the semicolon.
  ASSERT_TRUE(launchOrOpen((dir + "/record.sh").toStdString(), "one \"two words\" $HOME;echo", dir.toStdString()));
  // Polls every 10 ms for up to 10 s, because the detached program runs on its own schedule.
  QElapsedTimer waited;
  waited.start();
  while (!QFile::exists(out) && waited.elapsed() < 10000) QThread::msleep(10);
  QFile f(out);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the program did not run";
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  // The first line is pwd's output. Matching the canonical form of dir shows that the folder
  // argument became the program's working folder.
  EXPECT_EQ(lines, (QStringList{QDir(dir).canonicalPath(), "one", "two words", "$HOME;echo"}));

  // A working folder that does not exist makes launchOrOpen return false, even though the program
  // itself exists.
  EXPECT_FALSE(launchOrOpen((dir + "/record.sh").toStdString(), "", (dir + "/no/such/folder").toStdString()));
}

TEST(DebugOutput, GoesToTheScriptCategoryAtInfoLevel) {
  EXPECT_STREQ(lcScript().categoryName(), "orvane.script");
  EXPECT_TRUE(lcScript().isInfoEnabled());
  // The category is enabled at info and disabled at debug, so debugOutput must log at info level
  // for its messages to be seen.
  EXPECT_FALSE(lcScript().isDebugEnabled());

  struct Message {
    QtMsgType type;
    std::string category, text;
  };
  // static because the handler is a captureless lambda converted to a plain function pointer,
  // which cannot reach a local vector.
  static std::vector<Message> seen;
  seen.clear();
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& ctx,
                                                              const QString& msg) {
    // ctx.category can be null, so it is replaced by an empty string before building the
    // std::string.
    seen.push_back({type, ctx.category ? ctx.category : "", msg.toStdString()});
  });
  debugOutput("Error on line 3:0. 'X' is not a valid integer value");
  debugOutput("Grüße");
  // Restoring the previous handler right after the two calls keeps later messages out of seen.
  qInstallMessageHandler(previous);

  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].type, QtInfoMsg);
  EXPECT_EQ(seen[0].category, "orvane.script");
  EXPECT_EQ(seen[0].text, "Error on line 3:0. 'X' is not a valid integer value");
  // Non-ASCII text arrives through the handler unchanged.
  EXPECT_EQ(seen[1].text, "Grüße");

  // An installed sink takes the messages instead, until it is removed.
  std::vector<std::string> captured;
  // setDebugOutputSink returns the sink it replaces, and installing that one again removes the
  // capture. The check below expects the earlier sink to be empty.
  const DebugSink before = setDebugOutputSink([&](const std::string& t) { captured.push_back(t); });
  debugOutput("captured");
  setDebugOutputSink(before);
  EXPECT_EQ(captured, std::vector<std::string>{"captured"});
  EXPECT_FALSE(static_cast<bool>(before));
}

TEST(ScriptTimer, QtTimerFiresOnceAndCanBeStopped) {
  // QtSuspendTimer needs a QCoreApplication whose events processEvents can deliver.
  app();
  QtSuspendTimer timer;
  int fired = 0;
  timer.onTimer = [&] { ++fired; };
  // A new timer starts disabled.
  EXPECT_FALSE(timer.enabled());

  timer.setInterval(15);
  EXPECT_EQ(timer.interval(), 15);
  timer.setEnabled(true);
  EXPECT_TRUE(timer.enabled());
  // Events are pumped by hand in 10 ms slices, for up to 5 s, because no event loop runs in this
  // test.
  QElapsedTimer waited;
  waited.start();
  while (fired == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(fired, 1);
  // enabled() turns false after the single shot without any setEnabled(false) call.
  EXPECT_FALSE(timer.enabled()) << "one-shot";

  // Stopped before its time: it never fires.
  timer.setEnabled(true);
  // Disabling right after enabling, well before 15 ms pass, must cancel the pending shot.
  timer.setEnabled(false);
  // 80 ms is more than five intervals, long enough for a missed cancel to show up as a second
  // firing.
  waited.restart();
  while (waited.elapsed() < 80) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(fired, 1);
}
