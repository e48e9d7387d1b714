// orvane: the webcam mirror.
//   orvane [--video FILE]
// --video adds FILE to the device list as a looping camera.
//
// SIGTERM, SIGINT and SIGHUP close the mirror like its Quit command, so a
// logout or a kill saves the settings; so does the session manager's request
// to save.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QPointer>
#include <memory>

#include "shell/orvanemirrorimpl.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int signal) {
  const char byte = static_cast<char>(signal);
  // Only async-signal-safe work here: the event loop reads the byte.
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

void InstallSignalHandlers() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  InstallSignalHandlers();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  QApplication::setOrganizationName(QStringLiteral("Veltrani"));
  // The mirror ends the program, whatever other windows are open.
  QApplication::setQuitOnLastWindowClosed(false);

  auto mirror = std::make_unique<TfrmMirror>();
  QObject::connect(mirror.get(), &TfrmMirror::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

  std::unique_ptr<QSocketNotifier> signalNotifier;
  if (signalPipe[0] >= 0) {
    signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, mirror.get(), [&mirror] {
      char byte = 0;
      [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
      mirror->close();
    });
  }
  // The session is ending: the settings are saved as at a close, even if the
  // session manager ends the process without closing the window.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, mirror.get(),
                   [&mirror](QSessionManager&) { mirror->SaveSettings(); });

  mirror->show();
  const int result = QApplication::exec();
  mirror.reset();
  return result;
}
