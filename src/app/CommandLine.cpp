/*
 * Parses the command line with a QCommandLineParser built from one shared Options set, so parsing
 * and the help text always agree on which options exist. parseCommandLine turns argv into a
 * CommandLine whose action decides what happens next. answerCommandLine prints help, version or
 * the error for every action but Run. portableVideoSource and handOverArguments rewrite the
 * --video values so that another process, started elsewhere, can open the same sources. Qt's own
 * options are registered as hidden options, so the parser accepts them instead of failing on an
 * unknown option.
 */
#include "app/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QUrl>
#include <cstdio>

namespace {

// The QGuiApplication and xcb options that take a value, and those that do
// not; hidden from --help, they are Qt's to document.
const char* const kQtValueOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                       "qwindowgeometry", "qwindowicon",  "qwindowtitle",  "display",
                                       "name",     "title",              "visual",        "geometry",
                                       "style",    "stylesheet",         "session",       "qmljsdebugger"};
// These take no value, so they are registered as plain flags.
const char* const kQtFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount", "testability"};

// A fresh set is made for each parser. platform and display are fields so that their values can be
// read back after parsing; video, help and version are fields for the same reason.
struct Options {
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
  QCommandLineOption version{QStringLiteral("version"), QStringLiteral("Show the version and exit.")};
  QCommandLineOption video{QStringLiteral("video"),
                           QStringLiteral("Add a video file or stream URL to the device list, played in a loop "
                                          "like a camera. If the program already runs, the source is added there."),
                           QStringLiteral("FILE|URL")};
  QCommandLineOption platform{QStringLiteral("platform"), QString(), QStringLiteral("name")};
  QCommandLineOption display{QStringLiteral("display"), QString(), QStringLiteral("name")};

  void addTo(QCommandLineParser& parser) {
    // Reads "-platform xcb" as the long option platform, as Qt writes its options, and not as a
    // bundle of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(video);
    for (const char* name : kQtValueOptions) {
      const QString n = QString::fromLatin1(name);
      // platform and display reuse the field objects so their values can be looked up later. Every
      // other Qt option gets a fresh option that takes a value.
      QCommandLineOption qt = n == platform.names().first()  ? platform
                              : n == display.names().first() ? display
                                                             : QCommandLineOption(n, QString(), QStringLiteral("value"));
      qt.setFlags(QCommandLineOption::HiddenFromHelp);
      parser.addOption(qt);
    }
    for (const char* name : kQtFlags) {
      QCommandLineOption qt(QString::fromLatin1(name));
      qt.setFlags(QCommandLineOption::HiddenFromHelp);
      parser.addOption(qt);
    }
  }
};

// Converts to the local 8-bit encoding and flushes at once, so the text is out before the caller
// returns its exit code.
void print(FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fflush(stream);
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  Options options;
  options.addTo(parser);
  CommandLine line;
  // An unknown option or a missing value ends here with Qt's own error text.
  if (!parser.parse(arguments)) {
    line.action = CommandLine::Action::Fail;
    line.error = parser.errorText();
    return line;
  }
  // Any positional argument refuses the whole line; only the first is named in the error.
  if (!parser.positionalArguments().isEmpty()) {
    line.action = CommandLine::Action::Fail;
    line.error = QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());
    return line;
  }
  // --help wins over --version when both are given. Without either, the action stays Run.
  if (parser.isSet(options.help))
    line.action = CommandLine::Action::ShowHelp;
  else if (parser.isSet(options.version))
    line.action = CommandLine::Action::ShowVersion;
  const QStringList videos = parser.values(options.video);
  // An empty value such as "--video=" fails the line. This check comes after help and version, so
  // it overrides them too.
  if (videos.contains(QString())) {
    line.action = CommandLine::Action::Fail;
    line.error = QStringLiteral("--video needs a file or URL.");
    return line;
  }
  line.videoSources = videos;
  // Both values are empty when the option was not given.
  line.platform = parser.value(options.platform);
  line.display = parser.value(options.display);
  return line;
}

QString helpText(const ProgramInfo& program) {
  QCommandLineParser parser;
  Options options;
  options.addTo(parser);
  parser.setApplicationDescription(program.description);
  // Without an application object the parser does not know the program's
  // name; its own usage line is replaced.
  QString text = parser.helpText();
  // Drops everything up to and including the first newline. With no newline, indexOf gives -1, and
  // -1 + 1 removes nothing.
  text.remove(0, text.indexOf(QLatin1Char('\n')) + 1);
  return QStringLiteral("Usage: %1 [options]\n").arg(program.command) + text +
         QStringLiteral("\nQt's own options, such as -platform and -display, are accepted too.\n");
}

QString versionText(const ProgramInfo& program) {
  return QStringLiteral("%1 %2\n").arg(program.command, QStringLiteral(ORVANE_VERSION));
}

int answerCommandLine(const ProgramInfo& program, const CommandLine& line) {
  switch (line.action) {
    case CommandLine::Action::ShowHelp:
      print(stdout, helpText(program));
      return 0;
    case CommandLine::Action::ShowVersion:
      print(stdout, versionText(program));
      return 0;
    case CommandLine::Action::Fail:
      // The error, a blank line, then the full help, all on standard error.
      print(stderr, QStringLiteral("%1: %2\n\n").arg(program.command, line.error) + helpText(program));
      return 2;
    // Nothing is printed for Run, and 0 is returned.
    case CommandLine::Action::Run:
      break;
  }
  return 0;
}

QString portableVideoSource(const QString& fileOrUrl) {
  // "C:" or a bare word is no URL; a scheme of two letters or more with "://" is.
  const QUrl url(fileOrUrl);
  if (url.isValid() && url.scheme().size() > 1 && fileOrUrl.contains(QLatin1String("://"))) return fileOrUrl;
  return QDir::current().absoluteFilePath(fileOrUrl);
}

QStringList handOverArguments(const CommandLine& line) {
  QStringList arguments;
  // Each source gets its own "--video" in the original order, so parsing these arguments again
  // yields the same list.
  for (const QString& source : line.videoSources) arguments << QStringLiteral("--video") << portableVideoSource(source);
  return arguments;
}
