// MirrorWindow: the program's main window. A borderless, always-on-top, skinned
// window that shows the watched rectangle of the camera picture. It builds
// the hidden composition workspace (the engine), the calibration window and
// the settings window, borrows the workspace's views and source controls by
// placing them over its placeholder shapes, opens the stored source, rebuilds
// its one transfer area "SpyArea" on every first frame, and keeps its values
// in the user's Orvane.conf (read at creation, at the start-up step and on
// every first frame; written when the window closes).
//
// The watched area belongs to the workspace's area collection and is dropped
// whenever a source is opened; SpyArea() is then null until the next first
// frame, and everything that uses it skips its area part meanwhile.
//
// Pressing the skin drags the window; the hit test says where the skin ends
// and the four clickable controls begin. The controls on the skin are
// pictures without input of their own: the window handles their clicks.
#pragma once
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "capture/CapturePipeline.h"
#include "engine/Image.h"
#include "engine/MotionMeasure.h"
#include "engine/Geometry.h"
#include "ui/CalibrationPanel.h"
#include "platform/BalloonNotifier.h"
#include "mirror/MirrorSettings.h"
#include "mirror/MirrorStore.h"
#include "mirror/MirrorSettingsWindow.h"
#include "workspace/WorkspaceWindow.h"

class QAction;
class QActionGroup;
class QFrame;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class AboutDialog;
class CopyArea;
class WorkspaceWindow;
class ImageView;
class WindowMagnet;
class MirrorStore;
class TransferArea;
class FrameMotion;
class CalibrationPanel;
class MirrorSettingsWindow;

// The window's region from its mask picture: every pixel whose colour differs
// from the picture's top-left pixel.
QRegion regionFromMask(const QImage& mask);

// Results of the window's hit test.
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;

// A picture on the skin (a button, the LED, the activity dot). It draws its
// picture and has a hint; clicks reach the window, which decides.
class SkinImage : public QWidget {
  Q_OBJECT
 public:
  SkinImage(QWidget* parent, const QString& name, const QRect& bounds, const QString& resource = QString());
  const QPixmap& picture() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

// A horizontal gauge without text: the bar fills Progress / MaxValue of the
// inside, in ForeColor over BackColor, in a one-pixel outline of Color.
class SkinGauge : public QWidget {
  Q_OBJECT
 public:
  SkinGauge(QWidget* parent, const QString& name, const QRect& bounds);
  int progress() const { return progress_; }
  // Held in 0..MaxValue.
  void setProgress(int value);
  int maxValue() const { return maxValue_; }
  void setMaxValue(int value);
  // Windows colour values 0x00BBGGRR, as the window's design gives them.
  uint32_t backColor() const { return backColor_; }
  void setBackColor(uint32_t value);
  uint32_t color() const { return color_; }
  void setColor(uint32_t value);
  uint32_t foreColor() const { return foreColor_; }
  void setForeColor(uint32_t value);

  static QColor fromColorRef(uint32_t value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int progress_ = 0;
  int maxValue_ = 100;
  uint32_t backColor_ = 0;
  uint32_t color_ = 0;
  uint32_t foreColor_ = 0;
};

// The tray icon `tray` with its four icons; also where the script's and the
// mirror's balloons go.
class MirrorTray : public QObject, public BalloonNotifier {
  Q_OBJECT
 public:
  explicit MirrorTray(QObject* parent);
  ~MirrorTray() override;
  QSystemTrayIcon* icon() const { return icon_; }
  int iconIndex() const { return iconIndex_; }
  void setIconIndex(int index);
  void showBalloon(const std::string& title, const std::string& text, int durationMs) override;
  // Told of every balloon after it was handed to the tray.
  std::function<void(const QString& title, const QString& text, int durationMs)> onBalloon;

 private:
  QSystemTrayIcon* icon_ = nullptr;
  std::array<QIcon, 4> ImageList1_;
  int iconIndex_ = -1;
};

class MirrorWindow : public QWidget {
  Q_OBJECT
 public:
  // The program's device list by default; tests pass their own devices and store.
  explicit MirrorWindow(DeviceSources sources = DeviceSources::forProgram(), std::unique_ptr<MirrorStore> store = nullptr,
                      QWidget* parent = nullptr);
  ~MirrorWindow() override;

  // ---- windows it made ----
  WorkspaceWindow* workspace() const { return workspace_; }
  CalibrationPanel* motionWizard() const { return wizard_; }
  MirrorSettingsWindow* frmEdit() const { return frmEdit_; }
  AboutDialog* aboutBox() const { return aboutBox_; }
  MirrorStore* reg() const { return reg_.get(); }

  // ---- components, by their designer names ----
  QFrame* sDest() const { return sDest_; }
  ImageView* destView() const;
  SkinImage* imgshow() const { return imgshow_; }
  SkinImage* imgshowon() const { return imgshowon_; }
  SkinImage* imgpower() const { return imgpower_; }
  SkinImage* recimg() const { return recimg_; }
  SkinImage* ledMotion() const { return ledMotion_; }
  SkinImage* image1() const { return image1_; }
  SkinGauge* gcpu() const { return gcpu_; }
  SkinGauge* gMotion() const { return gMotion_; }
  const Image& bmps(int index) const { return bmps_.at(static_cast<size_t>(index)); }
  MirrorTray* tray() const { return tray_; }
  QMenu* poptray() const { return poptray_; }
  QMenu* pluginsItem() const { return pluginsItem_; }
  QAction* action(const QString& name) const;
  QList<QAction*> actionList1() const { return actions_; }
  QTimer* startuptmr() const { return startuptmr_; }
  QTimer* tmrrec() const { return tmrrec_; }
  QTimer* ledmotiontimer() const { return ledmotiontimer_; }
  QTimer* reStartActionsTimer() const { return reStartActionsTimer_; }
  WindowMagnet* jvFormMagnet1() const { return magnet_; }

  // ---- state ----
  // The values kept between runs, as loaded and changed in this session.
  const MirrorSettings& settings() const { return settings_; }
  const Rect& spySourceRect() const { return settings_.source.value(); }
  const Rect& spyDestRect() const { return settings_.dest.value(); }
  bool settingsVisible() const { return settingsVisible_; }
  int32_t motionDetectionMode() const { return settings_.detectionMode.value(); }
  bool osdEnabled() const { return settings_.osd.value(); }
  TransferArea* spyArea() const { return spyArea_; }
  // The mirror window's bounds (left, top, right, bottom of its frame).
  Rect boundsRect() const;

  // ---- operations ----
  static void placeOnShape(QWidget* control, QWidget* shape);
  void watchAreaChanged();
  void buildSpyArea();
  void settingsVisibilityChanged(QObject* sender, bool visible);
  // The hit test of a point in client coordinates, given the result the window
  // system computed; also sets the window's cursor.
  int hitTest(int computed, const QPoint& client);
  void setLiveBlink(bool on);
  void lightMotionLed();
  void spyMotionDetected(CopyArea* sender, const ChangeVector& changes, const Image& picture);
  // The CPU gauge's step of the blink: the load rounded, held in 0..100, red above 75.
  void showCpuLoad(float load);
  void loadPlacement();
  void saveSettings();
  void hideToTray();
  void restoreFromTray();
  bool hiddenToTray() const { return hiddenToTray_; }

  // ---- handlers (designer names) ----
  void startuptmrTimer();
  void tmrrecTimer();
  void ledmotiontimerTimer();
  void reStartActionsTimerTimer();
  void imgshowClick();
  void ledMotionClick();
  void ledMotionDblClick();
  void actcloseExecute();
  void actMinExecute();
  void actRestoreExecute();
  void actSettingsExecute();
  void action1Execute();
  void actstillbkExecute();
  void acteframeExecute();
  void actnodetectionExecute();
  void actshowinfoExecute();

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
  void formCreate(DeviceSources sources);
  void createComponents();
  void createActions();
  void createTimers();
  void formClose();
  void setDetectionMode(int mode);
  // The clickable control under a client point (topmost visible first), or null.
  QWidget* controlAt(const QPoint& client) const;
  void clickControl(QWidget* control);
  // The watched area's set-up on each first frame.
  void configureSpyArea(TransferArea& area);
  void placeCalibrationPanel();
  void restoreAreaSettings(TransferArea& area);
  FrameMotion& frameMotion() const;
  // Watches the area collection so SpyArea never outlives its area.
  void hookAreaRemoval();
  // The source choices the user makes in the borrowed pickers.
  void hookSourceChoices();
  // The watched area's values the user may have changed, into the settings.
  void keepSpyAreaValues();
  // A save that failed when the program last closed, told now.
  void showEarlierSaveFailure();

  std::unique_ptr<MirrorStore> reg_;
  QPointer<WorkspaceWindow> workspace_;
  QPointer<CalibrationPanel> wizard_;
  QPointer<MirrorSettingsWindow> frmEdit_;
  AboutDialog* aboutBox_ = nullptr;

  QPixmap skin_;
  QFrame* sDest_ = nullptr;
  SkinImage* imgshow_ = nullptr;
  SkinImage* imgshowon_ = nullptr;
  SkinImage* imgpower_ = nullptr;
  SkinImage* recimg_ = nullptr;
  SkinImage* ledMotion_ = nullptr;
  SkinImage* image1_ = nullptr;
  SkinGauge* gcpu_ = nullptr;
  SkinGauge* gMotion_ = nullptr;
  std::array<Image, 2> bmps_;
  MirrorTray* tray_ = nullptr;
  QMenu* poptray_ = nullptr;
  QMenu* pluginsItem_ = nullptr;
  QMenu* motionMenu_ = nullptr;
  QList<QAction*> actions_;
  QActionGroup* detectionGroup_ = nullptr;
  QTimer* startuptmr_ = nullptr;
  QTimer* tmrrec_ = nullptr;
  QTimer* ledmotiontimer_ = nullptr;
  QTimer* reStartActionsTimer_ = nullptr;
  WindowMagnet* magnet_ = nullptr;

  MirrorSettings settings_;
  bool settingsVisible_ = false;
  TransferArea* spyArea_ = nullptr;

  // Dragging by hand where the window system will not move the window.
  bool manualDrag_ = false;
  QPoint dragOffset_;
  QWidget* pressedControl_ = nullptr;
  bool doubleClicked_ = false;
  bool hiddenToTray_ = false;
  bool settingsBeforeTray_ = false;
  bool closed_ = false;
  QPoint lastPos_;
};
