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

  // The calibration window belongs to the application; showing the form embeds
  // it in the Motion Sensor panel, which then owns it.
  QPointer<CalibrationPanel> wizard = new CalibrationPanel();
  int result = 0;
  {
    WorkspaceWindow form(std::move(sources));
    form.setMotionWizard(wizard);
    ExitSignals exitSignals;
    // Closing saves; quitting also ends a dialog's own event loop, should one be open.
    QObject::connect(&exitSignals, &ExitSignals::received, &form, [&form] {
      form.close();
      QCoreApplication::quit();
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.saveStoredProperties(); });
    form.show();
    result = QApplication::exec();
  }
  delete wizard.data();  // still ours only when the form never embedded it
  return result;
}
