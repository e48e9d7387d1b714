// corvina: the composition workspace as a program of its own.
//   corvina [--video FILE]
// --video adds FILE to the device list as a looping camera.
//
// SIGTERM, SIGINT and SIGHUP close the workspace like closing its window, so
// a logout or a kill saves its settings; so does the session manager's
// request to save.
#include <QApplication>
#include <QPointer>
#include <QSessionManager>
#include <memory>

#include "capture/CapturePipeline.h"
#include "ui/CalibrationPanel.h"
#include "platform/ExitSignals.h"
#include "workspace/WorkspaceWindow.h"

int main(int argc, char** argv) {
  ExitSignals::install();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvina"));
  QApplication::setOrganizationName(QStringLiteral("Veltrani"));

  DeviceSources sources;
  sources.system = std::make_shared<GstDeviceEnumerator>();
  sources.videoFile = videoFileArgument(QApplication::arguments());

  // The calibration panel belongs to the application; showing the window embeds
  // it in the sensor panel, which then owns it.
  QPointer<CalibrationPanel> calibrationPanel = new CalibrationPanel();
  int result = 0;
  {
    WorkspaceWindow window(std::move(sources));
    window.setCalibrationPanel(calibrationPanel);
    ExitSignals exitSignals;
    // Closing saves; quitting also ends a dialog's own event loop, should one be open.
    QObject::connect(&exitSignals, &ExitSignals::received, &window, [&window] {
      window.close();
      QCoreApplication::quit();
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.saveStoredProperties(); });
    window.show();
    result = QApplication::exec();
  }
  delete calibrationPanel.data();  // still ours only when the window never embedded it
  return result;
}
