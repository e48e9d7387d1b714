// The mirror's one transfer area, "SpyArea": the watched rectangle of the
// camera picture copied into the mirror picture.
//
// It belongs to the workspace's area list, which drops it whenever a source
// is opened; it is built again on every first frame from the values the
// session kept. area() is null in between, and everything that uses it skips
// its area part meanwhile. Its rectangles and script go into the mirror's
// settings whenever they change and when the area is dropped.
#pragma once
#include <QObject>

class CalibrationPanel;
class FrameMotion;
class MirrorSettingsWindow;
class MirrorStore;
class MirrorTray;
class QTimer;
class TransferArea;
class WorkspaceWindow;
struct MirrorSettings;

class WatchedArea : public QObject {
  Q_OBJECT
 public:
  struct Parts {
    WorkspaceWindow* workspace;
    CalibrationPanel* calibrationPanel;
    MirrorSettingsWindow* settingsWindow;
    MirrorSettings* settings;
    MirrorStore* store;
    MirrorTray* tray;
  };
  WatchedArea(const Parts& parts, QObject* parent);
  ~WatchedArea() override;

  TransferArea* area() const { return area_; }
  // The first second after a build runs no script: the start of a camera is
  // no motion. Then the script is armed and detectionStarted is told.
  QTimer* scriptStartTimer() const { return scriptStartTimer_; }

  // On every first frame.
  void build();
  // The area's rectangles and script into the settings.
  void keepValues();
  // The area's rectangles changed: into the settings and the frame motion's watch.
  void takeGeometry();
  void setFlip(bool flipped);
  // The histogram is drawn only while the settings window shows it.
  void setHistogramShown(bool shown);

 signals:
  // The area is built and its stored values are read.
  void built();
  void motionDetected();
  void detectionStarted();

 private:
  void configure(TransferArea& area);
  void placeCalibrationPanel();
  void restoreValues(TransferArea& area);
  void startScripts();
  FrameMotion& frameMotion() const;

  Parts parts_;
  TransferArea* area_ = nullptr;
  bool histogramShown_ = false;
  QTimer* scriptStartTimer_ = nullptr;
};
