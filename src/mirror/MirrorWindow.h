// The program's main window: borderless, always on top and skinned, it shows
// the watched rectangle of the camera picture. It builds the hidden
// composition workspace (the engine), the calibration panel and the settings
// window, borrows the workspace's views and source controls by placing them
// over its placeholder shapes, opens the stored source, and keeps its values
// in the user's Orvane.conf (read at creation, at the start-up step and on
// every first frame; written when the window closes).
//
// Pressing the skin drags the window; the hit test says where the skin ends
// and the four clickable controls begin. The controls on the skin are
// pictures without input of their own: the window handles their clicks.
#pragma once
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>

#include "capture/CaptureDevice.h"
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "mirror/MirrorSettings.h"
#include "mirror/MirrorSettingsWindow.h"
#include "mirror/MirrorStore.h"
#include "ui/CalibrationPanel.h"
#include "workspace/WorkspaceWindow.h"

class AboutDialog;
class CalibrationPanel;
class CpuMeter;
class ImageView;
class MirrorSettingsWindow;
class MirrorStore;
class MirrorTray;
class MotionRecorder;
class QFrame;
class QTimer;
class SkinGauge;
class SkinImage;
class TransferArea;
class WatchedArea;
class WindowMagnet;
class WorkspaceWindow;

// What a press at a point of the skin does.
enum class SkinHit { Control, Drag };

class MirrorWindow : public QWidget {
  Q_OBJECT
 public:
  // The program's device list by default; tests pass their own devices and store.
  explicit MirrorWindow(DeviceSources sources = DeviceSources::forProgram(), std::unique_ptr<MirrorStore> store = nullptr,
                        QWidget* parent = nullptr);
  ~MirrorWindow() override;

  // ---- windows it made ----
  WorkspaceWindow* workspace() const { return workspace_; }
  CalibrationPanel* calibrationPanel() const { return calibrationPanel_; }
  MirrorSettingsWindow* settingsWindow() const { return settingsWindow_; }
  AboutDialog* aboutDialog() const { return aboutDialog_; }
  MirrorStore* store() const { return store_.get(); }

  // ---- what is on the skin ----
  // The workspace's composition view, placed on the skin.
  ImageView* mirrorView() const;
  SkinImage* settingsButton() const { return settingsButton_; }
  SkinImage* settingsButtonLit() const { return settingsButtonLit_; }
  SkinImage* hideButton() const { return hideButton_; }
  SkinImage* liveDot() const { return liveDot_; }
  SkinImage* motionLed() const { return motionLed_; }
  SkinGauge* cpuGauge() const { return cpuGauge_; }
  SkinGauge* motionGauge() const { return motionGauge_; }
  // The picture the mirror view shows until the first camera frame.
  const Image& framePicture() const { return framePicture_; }
  MirrorTray* tray() const { return tray_; }
  QTimer* startUpTimer() const { return startUpTimer_; }
  QTimer* blinkTimer() const { return blinkTimer_; }
  QTimer* ledTimer() const { return ledTimer_; }
  WindowMagnet* magnet() const { return magnet_; }

  // ---- state ----
  // The values kept between runs, as loaded and changed in this session.
  const MirrorSettings& settings() const { return settings_; }
  const Rect& watchedSourceRect() const { return settings_.source.value(); }
  const Rect& watchedMirrorRect() const { return settings_.dest.value(); }
  bool settingsVisible() const { return settingsVisible_; }
  int32_t detectionMode() const { return settings_.detectionMode.value(); }
  bool showsVectors() const { return settings_.osd.value(); }
  WatchedArea* watched() const { return watched_; }
  // Null between a source's opening and its first frame.
  TransferArea* watchedArea() const;
  MotionRecorder* motionRecorder() const { return motionRecorder_; }
  // The mirror window's bounds (left, top, right, bottom of its frame).
  Rect boundsRect() const;

  // ---- operations ----
  // What a press at a client point does; also sets the window's cursor.
  SkinHit hitTest(const QPoint& client);
  // The second after creation: opens the stored source, or asks for one.
  void startUp();
  void setLiveBlink(bool on);
  void lightMotionLed();
  // The CPU gauge's step of the blink: the load rounded, held in 0..100, red above 75.
  void showCpuLoad(float load);
  // 0 no detection, 1 against a still background, 2 against the last frame.
  void setDetectionMode(int mode);
  void toggleSettings();
  void saveSettings();
  void hideToTray();
  void restoreFromTray();
  bool hiddenToTray() const { return hiddenToTray_; }

  // Shows the about box modally; replaceable so tests run without a user.
  std::function<void(AboutDialog*)> showModal;

 signals:
  // The window has closed: settings saved and the workspace closed.
  void closed();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void createSkin();
  void createTimers();
  void connectMenu();
  void createWorkspace(DeviceSources sources);
  void createSideWindows();
  void borrowWorkspaceControls();
  void followSettingsWindow();
  void watchTheArea();
  // Record on Motion: the tray item, the takes, their balloons.
  void recordOnMotion();
  void hookSourceChoices();
  void loadPlacement();
  void blink();
  void settingsVisibilityChanged(bool visible);
  // The clickable control under a client point (topmost visible first), or null.
  QWidget* controlAt(const QPoint& client) const;
  void clickControl(QWidget* control);
  void autoCalibrate();
  void showCalibration();
  // A save that failed when the program last closed, told now.
  void showEarlierSaveFailure();
  void closeDown();

  std::unique_ptr<MirrorStore> store_;
  QPointer<WorkspaceWindow> workspace_;
  QPointer<CalibrationPanel> calibrationPanel_;
  QPointer<MirrorSettingsWindow> settingsWindow_;
  AboutDialog* aboutDialog_ = nullptr;
  WatchedArea* watched_ = nullptr;
  MotionRecorder* motionRecorder_ = nullptr;
  bool motionInFrame_ = false;  // the area saw motion in the frame step now running

  QPixmap skin_;
  QFrame* mirrorShape_ = nullptr;
  SkinImage* settingsButton_ = nullptr;
  SkinImage* settingsButtonLit_ = nullptr;
  SkinImage* hideButton_ = nullptr;
  SkinImage* liveDot_ = nullptr;
  SkinImage* motionLed_ = nullptr;
  // The LED's dark place, clickable while the LED is off.
  SkinImage* ledSpot_ = nullptr;
  SkinGauge* cpuGauge_ = nullptr;
  SkinGauge* motionGauge_ = nullptr;
  Image framePicture_;
  Image maskPicture_;
  MirrorTray* tray_ = nullptr;
  QTimer* startUpTimer_ = nullptr;
  QTimer* blinkTimer_ = nullptr;
  QTimer* ledTimer_ = nullptr;
  WindowMagnet* magnet_ = nullptr;
  std::unique_ptr<CpuMeter> cpuMeter_;

  MirrorSettings settings_;
  bool settingsVisible_ = false;

  // Dragging by hand where the window system will not move the window.
  bool manualDrag_ = false;
  QPoint dragOffset_;
  QWidget* pressedControl_ = nullptr;
  bool doubleClicked_ = false;
  bool hiddenToTray_ = false;
  bool settingsBeforeTray_ = false;
  QString lastNoticeShown_;  // the source notice last told by a balloon
  bool closed_ = false;
  QPoint lastPos_;
};
