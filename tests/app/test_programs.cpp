// The real programs' answers before any window: help and version without a
// display, a bad option, and no display to open. Each runs as its own process
// with a controlled environment.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// The defaults of -1 and CrashExit remain when the process never finished, so such a run fails
// every exit check.
struct Outcome {
  int exitCode = -1;
  QProcess::ExitStatus status = QProcess::CrashExit;
  QString out, err;
};

// The programs' environment without any display; `extra` is NAME=value.
Outcome run(const QString& program, const QStringList& arguments, const QStringList& extra = {}) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // These are removed from the inherited environment so the child finds no display unless a case
  // adds one back through `extra`.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"}) env.remove(name);
  for (const QString& pair : extra) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  Outcome r;
  // If the process has not finished after 30 seconds, it is killed and waited for, so no child
  // outlives the test. Then only `err` is set.
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    r.err = "did not end";
    return r;
  }
  r.exitCode = process.exitCode();
  r.status = process.exitStatus();
  // The output is decoded with the local 8-bit codec, the same one the programs' console text is
  // expected to use.
  r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(process.readAllStandardError());
  return r;
}

}  // namespace

// Every case runs against both programs, so their front ends must answer alike apart from the
// command name.
TEST(Programs, AnswerBeforeAnyWindowWithTheRightExitCode) {
  const struct {
    const char* command;
    const char* path;
  } programs[] = {{"orvane", ORVANE_PROGRAM}, {"corvina", CORVINA_PROGRAM}};
  // This names which of the four expected outputs a case checks.
  enum class Says { Help, Version, UsageOnStderr, NoDisplayLine };
  const struct {
    QStringList arguments;
    QStringList environment;
    // Help and version exit with 0, usage errors with 2, and a missing display with 1.
    int exitCode;
    Says says;
  } cases[] = {
      {{"--help"}, {}, 0, Says::Help},
      {{"-h"}, {}, 0, Says::Help},
      {{"--version"}, {}, 0, Says::Version},
      {{"--no-such-option"}, {}, 2, Says::UsageOnStderr},
      {{"--video"}, {}, 2, Says::UsageOnStderr},
      {{"stray-argument"}, {}, 2, Says::UsageOnStderr},
      // Checked before a display is needed: help wins over a bad display.
      {{"--help"}, {"QT_QPA_PLATFORM=xcb", "DISPLAY=:987"}, 0, Says::Help},
      {{}, {}, 1, Says::NoDisplayLine},
      {{"--video", "clip.mp4"}, {"DISPLAY=:987"}, 1, Says::NoDisplayLine},
      {{"-platform", "xcb"}, {}, 1, Says::NoDisplayLine},
      // A platform Qt cannot load at all ends the same way, not with Qt's abort.
      {{}, {"QT_QPA_PLATFORM=no-such-platform"}, 1, Says::NoDisplayLine},
  };
  for (const auto& p : programs) {
    for (const auto& c : cases) {
      const std::string label = std::string(p.command) + " " + c.arguments.join(' ').toStdString() + " [" +
                                c.environment.join(' ').toStdString() + "]";
      const Outcome r = run(QString::fromUtf8(p.path), c.arguments, c.environment);
      // A crash or an abort inside Qt would show here as CrashExit, even when the exit code
      // happens to match.
      EXPECT_EQ(r.status, QProcess::NormalExit) << label << "\n" << r.err.toStdString();
      EXPECT_EQ(r.exitCode, c.exitCode) << label << "\n" << r.err.toStdString();
      // The usage line is built from each program's own command, e.g. "Usage: corvina [options]".
      const QString usage = QStringLiteral("Usage: %1 [options]").arg(QLatin1String(p.command));
      switch (c.says) {
        case Says::Help:
          EXPECT_TRUE(r.out.startsWith(usage)) << label << "\n" << r.out.toStdString();
          EXPECT_TRUE(r.out.contains("--video <FILE|URL>")) << label;
          EXPECT_EQ(r.err, QString()) << label;
          break;
        case Says::Version:
          // Both programs print the shared ORVANE_VERSION after their own command.
          EXPECT_EQ(r.out, QStringLiteral("%1 %2\n").arg(QLatin1String(p.command), QStringLiteral(ORVANE_VERSION)))
              << label;
          EXPECT_EQ(r.err, QString()) << label;
          break;
        case Says::UsageOnStderr:
          EXPECT_EQ(r.out, QString()) << label;
          // Errors begin with the command and ": ", followed somewhere by the usage line.
          EXPECT_TRUE(r.err.startsWith(QStringLiteral("%1: ").arg(QLatin1String(p.command)))) << label;
          EXPECT_TRUE(r.err.contains(usage)) << label << "\n" << r.err.toStdString();
          break;
        case Says::NoDisplayLine:
          EXPECT_EQ(r.out, QString()) << label;
          EXPECT_TRUE(r.err.startsWith(QStringLiteral("%1: cannot open the display").arg(QLatin1String(p.command))))
              << label << "\n" << r.err.toStdString();
          // Exactly one newline: the whole message is a single line, with no extra text from Qt
          // after it.
          EXPECT_EQ(r.err.count('\n'), 1) << label << "\n" << r.err.toStdString();
          break;
      }
    }
  }
}
