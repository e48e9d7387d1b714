// The two programs' command line, read before the application object exists:
// --help and --version must answer without a display, and a mistyped option
// must end the program before it opens any window.
//
// Qt's own options (-platform, -display, -style and the like) are accepted
// and left for QApplication, which takes them out of argv itself.
#pragma once
#include <QString>
#include <QStringList>

// What the help and version texts say of a program.
struct ProgramInfo {
  QString command;      // "orvane"
  QString title;        // "Orvane"
  QString description;  // one sentence for --help
};

struct CommandLine {
  enum class Action { Run, ShowHelp, ShowVersion, Fail };
  Action action = Action::Run;
  // Why the line was refused (Fail), e.g. "Unknown option 'x'.".
  QString error;
  // --video values in the order given (files or URLs, as typed).
  QStringList videoSources;
  // -platform and -display, when given, for the display check.
  QString platform;
  QString display;
};

// arguments as in argv, the program's own path first.
CommandLine parseCommandLine(const QStringList& arguments);

QString helpText(const ProgramInfo& program);
// "orvane 1.0".
QString versionText(const ProgramInfo& program);

// Answers a line whose action is not Run: help and version on standard
// output (0), the error and the usage on standard error (2).
int answerCommandLine(const ProgramInfo& program, const CommandLine& line);

// A --video value as another process can open it: a URL stays as it is, a
// file name becomes absolute against the current folder.
QString portableVideoSource(const QString& fileOrUrl);

// The arguments a running copy of the program is handed: "--video" and the
// portable value for each source.
QStringList handOverArguments(const CommandLine& line);
