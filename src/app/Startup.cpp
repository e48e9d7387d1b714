/*
 * Starts a program in a fixed order. It parses the command line and answers help, version and
 * errors without any application object. It then checks that some display platform can be reached,
 * builds QApplication while holding back Qt's start-up messages, and finally asks the
 * single-instance service whether this copy should go on. startProgram returns -1 to mean "keep
 * running" and any other value as an exit code. The remaining helpers take the --video sources
 * handed over by a second copy and bring the window forward.
 */
#include "app/Startup.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QWidget>
#include <cstdio>
#include <vector>

#include "capture/DeviceList.h"
#include "platform/SingleInstance.h"

// Messages at info level and above are shown by default.
Q_LOGGING_CATEGORY(lcApp, "orvane.app", QtInfoMsg)

namespace {

// Connects and disconnects at once, only to see whether the display answers. An empty name passes
// nullptr, so xcb falls back to its default display.
bool x11DisplayOpens(const QString& name) {
  const QByteArray display = name.toLocal8Bit();
  xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
  const bool ok = c && !xcb_connection_has_error(c);
  if (c) xcb_disconnect(c);
  return ok;
}

// Only checks that the socket file exists and does not connect. A relative name is resolved
// against XDG_RUNTIME_DIR; if that is unset, the check fails.
bool waylandSocketExists(const QProcessEnvironment& env) {
  QString name = env.value(QStringLiteral("WAYLAND_DISPLAY"));
  if (name.isEmpty()) return false;
  if (!QDir::isAbsolutePath(name)) {
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (runtime.isEmpty()) return false;
    name = QDir(runtime).filePath(name);
  }
  return QFileInfo::exists(name);
}

// The message handler while QApplication is being made: Qt's complaints about
// its platform are kept back, and told only when it manages after all.
struct StartMessages {
  // The context holds only pointers, so its texts are copied to stay valid until replay.
  struct Kept {
    QtMsgType type;
    QByteArray category, file, function;
    int line;
    QString text;
  };
  // The handler is a plain function pointer with no object, so its state has to be static.
  static inline QString command;
  static inline std::vector<Kept> kept;

  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // The latest kept message that passes the type test is preferred as the reason over the first
    // line of the fatal text. _exit skips Qt's abort and the normal exit steps, which is why
    // stderr is flushed by hand first.
    if (type == QtFatalMsg) {
      // The platform could not be started; Qt would abort now.
      QString reason;
      for (const Kept& k : kept)
        if (k.type >= QtWarningMsg) reason = k.text;
      if (reason.isEmpty()) reason = text.section(QLatin1Char('\n'), 0, 0);
      const QByteArray line = QStringLiteral("%1: cannot open the display - is a desktop session running? (%2)\n")
                                  .arg(command, reason.trimmed())
                                  .toLocal8Bit();
      std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
      std::fflush(stderr);
      ::_exit(1);
    }
    kept.push_back({type, context.category, context.file, context.function, context.line, text});
  }

  // Must run after the previous handler is restored, so the messages go where they would have gone
  // in the first place, each with its original context.
  static void replay() {
    for (const Kept& k : kept) {
      const QMessageLogContext context(k.file.constData(), k.line, k.function.constData(), k.category.constData());
      qt_message_output(k.type, context, k.text);
    }
    kept.clear();
  }
};

}  // namespace

// Returns an empty string when some candidate platform can work. Otherwise it returns each
// candidate's reason, joined. The command line takes precedence over the environment. For example,
// with QT_QPA_PLATFORM "wayland;xcb", no Wayland socket and DISPLAY unset, the result is "no
// Wayland display, DISPLAY is not set".
QString missingDisplay(const CommandLine& line, const QProcessEnvironment& env) {
  QString platforms = line.platform;
  if (platforms.isEmpty()) platforms = env.value(QStringLiteral("QT_QPA_PLATFORM"));
  QString display = line.display;
  if (display.isEmpty()) display = env.value(QStringLiteral("DISPLAY"));
  // Qt's choice without one: X11, or Wayland in a Wayland session.
  const QStringList candidates =
      platforms.isEmpty() ? QStringList{QStringLiteral("xcb"), QStringLiteral("wayland")} : platforms.split(QLatin1Char(';'));
  QStringList reasons;
  for (const QString& candidate : candidates) {
    // "xcb:opt" becomes "xcb". An empty entry matches no branch and is skipped.
    const QString name = candidate.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    if (name == QLatin1String("xcb")) {
      if (display.isEmpty())
        reasons << QStringLiteral("DISPLAY is not set");
      else if (x11DisplayOpens(display))
        return {};
      else
        reasons << QStringLiteral("cannot connect to X display %1").arg(display);
    } else if (name.startsWith(QLatin1String("wayland"))) {
      if (waylandSocketExists(env)) return {};
      reasons << QStringLiteral("no Wayland display");
    } else if (!name.isEmpty()) {
      // Any other named platform, such as offscreen, is assumed to work without a check.
      return {};
    }
  }
  return reasons.join(QStringLiteral(", "));
}

// The handler is in place only while the constructor runs. Held-back messages are therefore shown
// only when the application was created; on failure, handle exits first.
std::unique_ptr<QApplication> createApplication(const ProgramInfo& program, int& argc, char** argv) {
  StartMessages::command = program.command;
  const QtMessageHandler previous = qInstallMessageHandler(&StartMessages::handle);
  auto app = std::make_unique<QApplication>(argc, argv);
  qInstallMessageHandler(previous);
  StartMessages::replay();
  QApplication::setApplicationName(program.title);
  QApplication::setApplicationVersion(QStringLiteral(ORVANE_VERSION));
  QApplication::setOrganizationName(QStringLiteral("Veltrani"));
  QApplication::setDesktopFileName(program.command);
  return app;
}

// Parsing uses argv before QApplication exists, so Qt's options are still in it, which is why they
// are accepted as hidden options.
int startProgram(const ProgramInfo& program, int& argc, char** argv, CommandLine& line,
                 std::unique_ptr<QApplication>& app, std::unique_ptr<SingleInstance>& instance) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  line = parseCommandLine(arguments);
  if (line.action != CommandLine::Action::Run) return answerCommandLine(program, line);

  const QString missing = missingDisplay(line, QProcessEnvironment::systemEnvironment());
  if (!missing.isEmpty()) {
    std::fprintf(stderr, "%s: cannot open the display - is a desktop session running? (%s)\n",
                 qPrintable(program.command), qPrintable(missing));
    return 1;
  }
  app = createApplication(program, argc, argv);

  instance = std::make_unique<SingleInstance>(program.command);
  // A copy already running receives the --video sources as portable arguments.
  switch (instance->start(handOverArguments(line))) {
    case SingleInstance::Role::Primary:
      return -1;
    // The running copy has taken over, so this one ends with success.
    case SingleInstance::Role::Secondary:
      std::fprintf(stderr, "%s: already running; its window is brought to the front\n", qPrintable(program.command));
      return 0;
    case SingleInstance::Role::NoAnswer:
      std::fprintf(stderr, "%s: another copy is running but does not answer: %s\n", qPrintable(program.command),
                   qPrintable(instance->problem()));
      return 1;
    // Going on without the check means a second copy may run alongside.
    case SingleInstance::Role::Alone:
      std::fprintf(stderr, "%s: starting without the one-copy check: %s\n", qPrintable(program.command),
                   qPrintable(instance->problem()));
      return -1;
  }
  // Reached only for a value outside the listed roles.
  return -1;
}

void bringToFront(QWidget* window) {
  // A minimized window has to be restored, because show alone leaves it minimized.
  if (window->isMinimized())
    window->showNormal();
  else
    window->show();
  window->raise();
  window->activateWindow();
}

QStringList handedVideoSources(const ProgramInfo& program, const QStringList& arguments) {
  // The program name is prepended because parseCommandLine expects argv's first entry. Only a
  // failing line drops the sources; a handed --help is ignored.
  const CommandLine line = parseCommandLine(QStringList{program.command} + arguments);
  return line.action == CommandLine::Action::Fail ? QStringList() : line.videoSources;
}

void addVideoSources(DeviceList* devices, const QStringList& sources) {
  for (const QString& source : sources) {
    const int position = devices->addVideoSource(source);
    // The returned position is checked against the list before use. A negative or out-of-range
    // position counts as not added.
    if (position >= 0 && position < devices->names().size())
      qCInfo(lcApp).noquote() << "video source added to the device list:" << devices->names().at(position)
                              << QStringLiteral("(entry %1)").arg(position);
    else
      qCWarning(lcApp).noquote() << "video source not added to the device list:" << source;
  }
}
