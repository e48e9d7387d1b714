// corvina: the composition workspace as a program of its own.
//   corvina [--video FILE]
// --video adds FILE to the device list as a looping camera.
#include <QApplication>
#include <QPointer>
#include <memory>

#include "capture/captureUtilsImpl.h"
#include "motion/frmAreaMotionWizardImpl.h"
#include "workspace/CorvinaMainFormImplV3.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvina"));
  QApplication::setOrganizationName(QStringLiteral("Veltrani"));

  TDeviceSources sources;
  sources.System = std::make_shared<TGstDeviceEnumerator>();
  sources.VideoFile = VideoFileArgument(QApplication::arguments());

  // The calibration window belongs to the application; showing the form embeds
  // it in the Motion Sensor panel, which then owns it.
  QPointer<TfrmAreaMotionWizard> wizard = new TfrmAreaMotionWizard();
  int result = 0;
  {
    TCorvinaForm form(std::move(sources));
    form.SetMotionWizard(wizard);
    form.show();
    result = QApplication::exec();
  }
  delete wizard.data();  // still ours only when the form never embedded it
  return result;
}
