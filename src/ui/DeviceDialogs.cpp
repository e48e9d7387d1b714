/*
 * Builds the device's dialogs from the capture pipeline and runs them through execDialog, which a
 * subclass can override. The camera settings dialog changes the device live, so it simply runs.
 * The format dialog runs with the graph stopped, and restart follows after either an accept or a
 * cancel.
 */
#include "ui/DeviceDialogs.h"

#include "capture/CapturePipeline.h"
#include "ui/CameraSettingsDialog.h"
#include "ui/FormatDialog.h"

DeviceDialogs::DeviceDialogs(CapturePipeline* capture) : capture_(capture) {}

DeviceDialogs::~DeviceDialogs() = default;

int DeviceDialogs::execDialog(QDialog& dialog) { return dialog.exec(); }

std::unique_ptr<CameraSettingsDialog> DeviceDialogs::createCameraSettingsDialog(QWidget* parent) const {
  // A null pipeline or a missing source means there is no open device, so there is no dialog.
  if (!capture_ || !capture_->source()) return nullptr;
  return std::make_unique<CameraSettingsDialog>(capture_->source(), capture_->deviceName(), parent);
}

std::unique_ptr<FormatDialog> DeviceDialogs::createFormatDialog(QWidget* parent) const {
  if (!capture_ || !capture_->source()) return nullptr;
  return std::make_unique<FormatDialog>(capture_->mediaFormats(), capture_->appliedFormatIndex(),
                                        capture_->deviceName(), parent);
}

void DeviceDialogs::showCameraSettings() {
  std::unique_ptr<CameraSettingsDialog> dialog = createCameraSettingsDialog(parentWindow_);
  if (dialog) execDialog(*dialog);
}

void DeviceDialogs::showFormatSettings() {
  std::unique_ptr<FormatDialog> dialog = createFormatDialog(parentWindow_);
  if (!dialog) return;
  // Stopped before the dialog runs, so any chosen format is applied to a stopped graph.
  capture_->stopGraph();
  if (execDialog(*dialog) == QDialog::Accepted) {
    const int chosen = dialog->selectedFormat();
    // A negative row means no line was selected, so applyFormat is not called.
    if (chosen >= 0) capture_->applyFormat(chosen);
  }
  capture_->restart();
}
