// The two dialogs of the open device: its own picture controls, changed live,
// and its format list, which stops the capture pipeline, applies the chosen
// format and starts it again (the format list itself stays as it is).
#pragma once
#include <memory>

class CameraSettingsDialog;
class CapturePipeline;
class FormatDialog;
class QDialog;
class QWidget;

class DeviceDialogs {
 public:
  explicit DeviceDialogs(CapturePipeline* capture);
  virtual ~DeviceDialogs();

  // Owner of the dialogs; null makes them top-level.
  QWidget* parentWindow() const { return parentWindow_; }
  void setParentWindow(QWidget* window) { parentWindow_ = window; }

  // The dialogs without running them, so they can be inspected; null without
  // an open device.
  std::unique_ptr<CameraSettingsDialog> createCameraSettingsDialog(QWidget* parent) const;
  std::unique_ptr<FormatDialog> createFormatDialog(QWidget* parent) const;

  void showCameraSettings();
  // Raises OrvaneError when the device refuses the chosen format.
  void showFormatSettings();

 protected:
  // Runs a modal dialog; tests replace it to answer without a user.
  virtual int execDialog(QDialog& dialog);

 private:
  CapturePipeline* capture_;
  QWidget* parentWindow_ = nullptr;
};
