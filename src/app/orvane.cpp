// orvane: the webcam mirror.
//   orvane [--video FILE]
// --video adds FILE to the device list as a looping camera.
//
// SIGTERM, SIGINT and SIGHUP close the mirror like its Quit command, so a
// logout or a kill saves the settings; so does the session manager's request
// to save.
#include <QApplication>
#include <QSessionManager>
#include <memory>

#include "platform/ExitSignals.h"
#include "mirror/MirrorWindow.h"

int main(int argc, char** argv) {
  ExitSignals::install();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Orvane"));
  QApplication::setOrganizationName(QStringLiteral("Veltrani"));
  // The mirror ends the program, whatever other windows are open.
  QApplication::setQuitOnLastWindowClosed(false);

  auto mirror = std::make_unique<MirrorWindow>();
  QObject::connect(mirror.get(), &MirrorWindow::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

  ExitSignals exitSignals;
  QObject::connect(&exitSignals, &ExitSignals::received, mirror.get(), [&mirror] { mirror->close(); });
  // The session is ending: the settings are saved as at a close, even if the
  // session manager ends the process without closing the window.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, mirror.get(),
                   [&mirror](QSessionManager&) { mirror->saveSettings(); });

  mirror->show();
  const int result = QApplication::exec();
  mirror.reset();
  return result;
}
