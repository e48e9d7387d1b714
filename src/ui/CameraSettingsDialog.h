// The device's own settings dialog. A plain widget built from the device, so a
// test can construct one and look at its controls without running it.
#pragma once
#include <QDialog>
#include <QStringList>

typedef struct _GstElement GstElement;


// The device's own picture controls, each changing the device while it runs:
// its colour-balance channels (cameras) as sliders, then those of its
// properties brightness, contrast, saturation, hue, pattern, motion and flip
// that the channels do not already cover (numbers as spin boxes, choices as
// combo boxes, switches as check boxes).
class CameraSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  CameraSettingsDialog(GstElement* source, const QString& deviceName, QWidget* parent = nullptr);
  ~CameraSettingsDialog() override;

  // The labels of the controls shown, in order (channel labels and property names).
  QStringList controlNames() const { return names_; }

 private:
  void addColorBalance(class QFormLayout* form);
  void addProperties(class QFormLayout* form);

  GstElement* source_;  // a reference held while the dialog lives
  QStringList names_;
};
