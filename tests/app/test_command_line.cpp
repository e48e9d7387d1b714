// The programs' command line as read before the application exists, the
// display check, and what a second start hands over.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "app/CommandLine.h"
#include "app/Startup.h"

using Action = CommandLine::Action;

// Each row runs through the same five checks, so a new option needs only a new row in the table
// below.
TEST(CommandLine, ReadsOptionsAndRefusesWhatItDoesNotKnow) {
  const struct {
    QStringList arguments;  // after the program's path
    Action action;
    QStringList videos;
    QString platform;
    // The part of the message that `error` must contain. Empty means the row expects no error at
    // all.
    QString errorPart;
  } cases[] = {
      {{}, Action::Run, {}, {}, {}},
      {{"--video", "garden.mp4"}, Action::Run, {"garden.mp4"}, {}, {}},
      {{"--video=garden.mp4"}, Action::Run, {"garden.mp4"}, {}, {}},
      {{"--video", "a.mp4", "--video=rtsp://cam/1"}, Action::Run, {"a.mp4", "rtsp://cam/1"}, {}, {}},
      {{"-h"}, Action::ShowHelp, {}, {}, {}},
      {{"--help"}, Action::ShowHelp, {}, {}, {}},
      {{"--version"}, Action::ShowVersion, {}, {}, {}},
      // Qt's own options pass, with their values, for QApplication to take.
      {{"-platform", "offscreen", "-style", "Fusion", "-reverse"}, Action::Run, {}, "offscreen", {}},
      {{"--platform=xcb", "--video", "v.mkv"}, Action::Run, {"v.mkv"}, "xcb", {}},
      {{"--bogus"}, Action::Fail, {}, {}, "Unknown option 'bogus'"},
      {{"-x"}, Action::Fail, {}, {}, "Unknown option 'x'"},
      {{"--video"}, Action::Fail, {}, {}, "Missing value after '--video'"},
      {{"--video="}, Action::Fail, {}, {}, "--video needs a file or URL"},
      {{"clip.mp4"}, Action::Fail, {}, {}, "Unexpected argument 'clip.mp4'"},
  };
  for (const auto& c : cases) {
    // A program path goes first, as argv would hold it, so the parser's result should depend only
    // on what follows it.
    const CommandLine line = parseCommandLine(QStringList{"/usr/bin/orvane"} + c.arguments);
    // The joined arguments name the failing row in each message. The empty row prints an empty
    // label.
    const std::string label = c.arguments.join(' ').toStdString();
    EXPECT_EQ(line.action, c.action) << label;
    EXPECT_EQ(line.videoSources, c.videos) << label;
    EXPECT_EQ(line.platform, c.platform) << label;
    // QString::contains with an empty needle returns true, so this line alone passes every row
    // whose errorPart is empty.
    EXPECT_TRUE(line.error.contains(c.errorPart)) << label << ": " << line.error.toStdString();
    // This is the check that catches a stray error on a good row, or a missing one on a bad row.
    // For {"--help"}, errorPart is empty, so `error` must be empty too.
    EXPECT_EQ(line.error.isEmpty(), c.errorPart.isEmpty()) << label;
  }
}

TEST(CommandLine, HelpNamesTheProgramAndItsOptionsButNotQtsHiddenOnes) {
  const ProgramInfo program{"corvina", "Corvina", "A composition workspace."};
  const QString help = helpText(program);
  // The usage line takes the command from ProgramInfo ("corvina"), not from any argv, and it ends
  // with a newline.
  EXPECT_TRUE(help.startsWith("Usage: corvina [options]\n")) << help.toStdString();
  EXPECT_TRUE(help.contains("A composition workspace.")) << help.toStdString();
  for (const char* option : {"-h, --help", "--version", "--video <FILE|URL>"})
    EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
  // `--stylesheet` stands for the options Qt accepts that help must leave out.
  EXPECT_FALSE(help.contains("--stylesheet"));
  // Both programs print ORVANE_VERSION. The macro is a string literal joined to the others at
  // compile time, giving e.g. "corvina <version>\n".
  EXPECT_EQ(versionText(program), QStringLiteral("corvina " ORVANE_VERSION "\n"));
}

TEST(CommandLine, ASecondStartHandsOverSourcesThatWorkFromAnotherFolder) {
  // Relative sources are expected to resolve against the folder the tests run in.
  const QString here = QDir::currentPath();
  const struct {
    QString given, handed;
  } cases[] = {
      {"clip.mp4", QDir(here).filePath("clip.mp4")},
      {"../clips/a b.mp4", QDir::cleanPath(QDir(here).filePath("../clips/a b.mp4"))},
      {"/srv/clips/garden.mp4", "/srv/clips/garden.mp4"},
      {"rtsp://camera.local/stream1", "rtsp://camera.local/stream1"},
      {"https://example.org/a.webm", "https://example.org/a.webm"},
      {"file:///srv/clips/x.mp4", "file:///srv/clips/x.mp4"},
      // A colon alone makes no URL.
      {"notes:2.mp4", QDir(here).filePath("notes:2.mp4")},
  };
  // Both sides are cleaned, so a difference only in form, such as "dir/./clip.mp4", still compares
  // equal. For "../clips/a b.mp4" run in /w/x, both sides become "/w/clips/a b.mp4".
  for (const auto& c : cases)
    EXPECT_EQ(QDir::cleanPath(portableVideoSource(c.given)), QDir::cleanPath(c.handed)) << c.given.toStdString();

  // What the later start sends is what the running copy reads back.
  const ProgramInfo program{"orvane", "Orvane", ""};
  // This goes through the real parser rather than a hand-built CommandLine, so the hand-over
  // starts from what a second start would parse.
  const CommandLine line = parseCommandLine({"orvane", "--video", "clip.mp4", "--video=rtsp://cam/1"});
  // The round trip keeps the order. The relative file comes back absolute and the URL comes back
  // unchanged.
  EXPECT_EQ(handedVideoSources(program, handOverArguments(line)),
            (QStringList{QDir(here).filePath("clip.mp4"), "rtsp://cam/1"}));
  // Empty or unreadable hand-over arguments give no sources rather than an error.
  EXPECT_EQ(handedVideoSources(program, {}), QStringList());
  EXPECT_EQ(handedVideoSources(program, {"--nonsense"}), QStringList());
}

TEST(StartUp, TellsWhenNoDisplayCanBeOpened) {
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  // An ordinary file named "wayland-1" stands in for the Wayland socket. The rows below expect its
  // existence in XDG_RUNTIME_DIR to be enough.
  QFile socket(QDir(runtime.path()).filePath("wayland-1"));
  ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
  socket.close();

  const struct {
    const char* what;
    QString platformOption;
    QStringList environment;  // NAME=value
    // True when missingDisplay is expected to return a non-empty reason.
    bool refused;
  } cases[] = {
      {"nothing set", {}, {}, true},
      {"no X server at that display", {}, {"DISPLAY=:987"}, true},
      {"xcb asked for, no DISPLAY", {}, {"QT_QPA_PLATFORM=xcb"}, true},
      {"xcb on the command line", "xcb", {"WAYLAND_DISPLAY=wayland-1"}, true},
      {"Wayland, its socket not there", {}, {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-9"}, true},
      {"Wayland with its socket", {}, {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-1"}, false},
      {"a Wayland session by default", {}, {"WAYLAND_DISPLAY=wayland-1"}, false},
      {"a list with one that works", {}, {"QT_QPA_PLATFORM=xcb;wayland", "WAYLAND_DISPLAY=wayland-1"}, false},
      {"offscreen needs none", {}, {"QT_QPA_PLATFORM=offscreen"}, false},
      {"offscreen on the command line", "offscreen", {"DISPLAY=:987"}, false},
      {"a platform plugin with options", {}, {"QT_QPA_PLATFORM=minimal:enable_fonts"}, false},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty environment, so the display of the machine running the tests
    // cannot change the outcome.
    QProcessEnvironment env;
    // WAYLAND_DISPLAY names like "wayland-1" are then looked up inside the temporary folder.
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    // section(0, 0) takes the name before the first '='. section(1) keeps the rest, so a value
    // containing '=' stays whole.
    for (const QString& pair : c.environment) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
    // Apart from the platform, a default CommandLine is used, standing for a run with no other
    // options.
    CommandLine line;
    line.platform = c.platformOption;
    const QString reason = missingDisplay(line, env);
    EXPECT_EQ(!reason.isEmpty(), c.refused) << c.what << ": " << reason.toStdString();
  }
}
