// orvane: the webcam mirror.
//   orvane [--video FILE|URL] [--help] [--version]
// --video adds FILE or URL to the device list as a looping camera.
//
// One copy runs per user: a second start hands its --video sources to the
// running mirror, brings the mirror to the front and ends.
//
// SIGTERM, SIGINT and SIGHUP close the mirror like its Quit command, so a
// logout or a kill saves the settings; so does the session manager's request
// to save.
#include <QApplication>
#include <QSessionManager>
#include <memory>

#include "app/Startup.h"
#include "capture/CapturePipeline.h"
#include "mirror/MirrorWindow.h"
#include "platform/ExitSignals.h"
#include "platform/SingleInstance.h"

int main(int argc, char** argv) {
  ExitSignals::install();
  const ProgramInfo program{QStringLiteral("orvane"), QStringLiteral("Orvane"),
                            QStringLiteral("A webcam mirror that watches a part of the picture for motion.")};
  CommandLine line;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<SingleInstance> instance;
  if (const int exitCode = startProgram(program, argc, argv, line, app, instance); exitCode >= 0) return exitCode;
  // The mirror ends the program, whatever other windows are open.
  QApplication::setQuitOnLastWindowClosed(false);
  // The mirror picture has a native window of its own (it is put on screen
  // directly); its neighbours on the skin need none.
  QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);

  DeviceSources sources = DeviceSources::forProgram();
  sources.videoFile = line.videoSources.value(0);
  auto mirror = std::make_unique<MirrorWindow>(std::move(sources));
  DeviceList* devices = mirror->workspace()->capture()->monikers();
  addVideoSources(devices, line.videoSources.mid(1));
  QObject::connect(mirror.get(), &MirrorWindow::closed, app.get(), &QCoreApplication::quit, Qt::QueuedConnection);

  // A later start: its sources join the list, and the mirror comes back from
  // the tray or from behind other windows.
  QObject::connect(instance.get(), &SingleInstance::argumentsReceived, mirror.get(),
                   [&mirror, &program, devices](const QStringList& arguments) {
                     addVideoSources(devices, handedVideoSources(program, arguments));
                     if (mirror->hiddenToTray()) mirror->restoreFromTray();
                     bringToFront(mirror.get());
                   });

  ExitSignals exitSignals;
  QObject::connect(&exitSignals, &ExitSignals::received, mirror.get(), [&mirror] { mirror->close(); });
  // The session is ending: the settings are saved as at a close, even if the
  // session manager ends the process without closing the window.
  QObject::connect(app.get(), &QGuiApplication::commitDataRequest, mirror.get(),
                   [&mirror](QSessionManager&) { mirror->saveSettings(); });

  mirror->show();
  const int result = QApplication::exec();
  mirror.reset();
  return result;
}
