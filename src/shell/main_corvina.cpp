// corvina: the composition workspace as a program of its own.
//   corvina [--video FILE]
// --video adds FILE to the device list as a looping camera.
#include <QApplication>
#include <memory>

#include "capture/captureUtilsImpl.h"
#include "workspace/CorvinaMainFormImplV3.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Corvina"));
  QApplication::setOrganizationName(QStringLiteral("Veltrani"));

  TDeviceSources sources;
  sources.System = std::make_shared<TGstDeviceEnumerator>();
  sources.VideoFile = VideoFileArgument(QApplication::arguments());

  TCorvinaForm form(std::move(sources));
  form.show();
  return QApplication::exec();
}
