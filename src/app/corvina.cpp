// corvina: the composition workspace as a program of its own.
//   corvina [--video FILE|URL] [--help] [--version]
// --video adds FILE or URL to the device list as a looping camera.
//
// One copy runs per user: a second start hands its --video sources to the
// running workspace, brings its window to the front and ends.
//
// SIGTERM, SIGINT and SIGHUP close the workspace like closing its window, so
// a logout or a kill saves its settings; so does the session manager's
// request to save.
#include <QApplication>
#include <QPointer>
#include <QSessionManager>
#include <memory>

#include "app/Startup.h"
#include "capture/CapturePipeline.h"
#include "platform/ExitSignals.h"
#include "platform/SingleInstance.h"
#include "ui/CalibrationPanel.h"
#include "ui/ScreenFit.h"
#include "workspace/WorkspaceWindow.h"

int main(int argc, char** argv) {
  ExitSignals::install();
  const ProgramInfo program{QStringLiteral("corvina"), QStringLiteral("Corvina"),
                            QStringLiteral("A composition workspace for live camera pictures.")};
  CommandLine line;
  std::unique_ptr<QApplication> app;
  std::unique_ptr<SingleInstance> instance;
  if (const int exitCode = startProgram(program, argc, argv, line, app, instance); exitCode >= 0) return exitCode;

  DeviceSources sources;
  sources.system = std::make_shared<GstDeviceEnumerator>();
  sources.videoFile = line.videoSources.value(0);

  // The calibration panel belongs to the application; showing the window embeds
  // it in the sensor panel, which then owns it.
  QPointer<CalibrationPanel> calibrationPanel = new CalibrationPanel();
  int result = 0;
  {
    WorkspaceWindow window(std::move(sources));
    window.setCalibrationPanel(calibrationPanel);
    DeviceList* devices = window.capture()->monikers();
    addVideoSources(devices, line.videoSources.mid(1));
    // A later start: its sources join the list and the window comes to the front.
    QObject::connect(instance.get(), &SingleInstance::argumentsReceived, &window,
                     [&window, &program, devices](const QStringList& arguments) {
                       addVideoSources(devices, handedVideoSources(program, arguments));
                       bringToFront(&window);
                     });
    ExitSignals exitSignals;
    // Closing saves; quitting also ends a dialog's own event loop, should one be open.
    QObject::connect(&exitSignals, &ExitSignals::received, &window, [&window] {
      window.close();
      QCoreApplication::quit();
    });
    QObject::connect(app.get(), &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.saveStoredProperties(); });
    // Its stored or default size can be larger than the screen (at a scale factor of 2).
    keepOnScreen(&window);
    window.show();
    result = QApplication::exec();
  }
  delete calibrationPanel.data();  // still ours only when the window never embedded it
  return result;
}
