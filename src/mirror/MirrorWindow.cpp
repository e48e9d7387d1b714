#include "mirror/MirrorWindow.h"

#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "capture/CapturePipeline.h"
#include "capture/DeviceList.h"
#include "engine/Rounding.h"
#include "mirror/AboutDialog.h"
#include "mirror/MirrorSettingsWindow.h"
#include "mirror/MirrorStore.h"
#include "mirror/MirrorTray.h"
#include "mirror/MotionRecorder.h"
#include "mirror/SkinWidgets.h"
#include "mirror/WatchedArea.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "platform/CpuMeter.h"
#include "platform/SaveFailure.h"
#include "platform/SettingsStore.h"
#include "ui/CalibrationPanel.h"
#include "ui/DeviceDialogs.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"
#include "ui/WindowFrame.h"
#include "ui/WindowMagnet.h"
#include "workspace/WorkspaceWindow.h"

Q_LOGGING_CATEGORY(lcMirror, "orvane.mirror")

namespace {

const QColor kGaugeBackColor(25, 25, 25);
const QColor kGaugeOutlineColor(18, 92, 65);
const QColor kGaugeBarColor(47, 80, 83);
const QColor kGaugeBusyColor(237, 63, 67);

const char kPrompt[] = "Drop Down to Select a Video Source";

Rect toRect(const QRect& r) { return makeRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }

Rect windowBounds(const QWidget* window) { return toRect(windowFrame(window)); }

// Whether enough of a window placed at this frame would show on one of the
// screens to be found and dragged back (a stored place from another monitor
// set-up may lie wholly outside the present ones).
bool reachableOnScreen(const QRect& frame) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shown = frame.intersected(screen->availableGeometry());
    if (shown.width() >= 32 && shown.height() >= 16) return true;
  }
  return false;
}

}  // namespace

// ---- creation -------------------------------------------------------------------------------------

MirrorWindow::MirrorWindow(DeviceSources sources, std::unique_ptr<MirrorStore> store, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      store_(store ? std::move(store) : std::make_unique<MirrorSettingsFile>()) {
  createSkin();
  createTimers();
  connectMenu();
  createWorkspace(std::move(sources));
  createSideWindows();
  borrowWorkspaceControls();
  followSettingsWindow();
  watchTheArea();
  hookSourceChoices();
  setLiveBlink(false);
  loadPlacement();
  startUpTimer_->start();
  tray_->setIconIndex(1);
  showEarlierSaveFailure();
}

MirrorWindow::~MirrorWindow() {
  // The settings window may outlive this one by a moment; it must not call back.
  if (settingsWindow_) settingsWindow_->disconnect(this);
  if (workspace_) {
    disconnect(workspace_, &WorkspaceWindow::firstFrame, this, nullptr);
    workspace_->setCalibrationPanel(nullptr);
  }
  delete watched_;
  watched_ = nullptr;
  // The workspace first: it stops the frame clock and may still read its
  // borrowed controls, which now live in the settings window.
  delete workspace_.data();
  delete aboutDialog_;
  delete calibrationPanel_.data();
  delete settingsWindow_.data();
}

void MirrorWindow::createSkin() {
  setObjectName(QStringLiteral("mirror"));
  setWindowTitle(QStringLiteral("Orvane"));
  QIcon icon(QStringLiteral(":/orvane/orvane-48.png"));
  icon.addFile(QStringLiteral(":/orvane/tray-1.png"));
  setWindowIcon(icon);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
  setMouseTracking(true);

  skin_ = QPixmap(QStringLiteral(":/orvane/skin.png"));
  if (skin_.isNull()) qCWarning(lcMirror) << "Missing picture :/orvane/skin.png";
  // The window takes the size and the shape of its mask picture.
  const QImage mask(QStringLiteral(":/orvane/window-mask.png"));
  setFixedSize(mask.isNull() ? QSize(400, 154) : mask.size());
  const QRegion region = regionFromMask(mask);
  if (!region.isEmpty()) setMask(region);

  mirrorShape_ = new QFrame(this);
  mirrorShape_->setGeometry(9, 38, 378, 86);
  mirrorShape_->setAutoFillBackground(true);
  QPalette silver = mirrorShape_->palette();
  silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  mirrorShape_->setPalette(silver);

  settingsButton_ = new SkinImage(this, QStringLiteral("settingsButton"), QRect(162, 128, 33, 25),
                                  QStringLiteral(":/orvane/settings.png"));
  settingsButtonLit_ = new SkinImage(this, QStringLiteral("settingsButtonLit"), QRect(162, 128, 33, 25),
                                     QStringLiteral(":/orvane/settings-on.png"));
  settingsButtonLit_->setToolTip(QStringLiteral("Settings"));
  settingsButtonLit_->hide();
  hideButton_ = new SkinImage(this, QStringLiteral("hideButton"), QRect(197, 128, 32, 26),
                              QStringLiteral(":/orvane/power.png"));
  liveDot_ = new SkinImage(this, QStringLiteral("liveDot"), QRect(228, 128, 25, 26),
                           QStringLiteral(":/orvane/activity.png"));
  cpuGauge_ = new SkinGauge(this, QStringLiteral("cpuGauge"), QRect(304, 128, 61, 8));
  cpuGauge_->setToolTip(
      QStringLiteral("Shows the CPU Load. Lower the Capture Resolution or the FPS in order to minimize the CPU load."));
  motionGauge_ = new SkinGauge(this, QStringLiteral("motionGauge"), QRect(33, 126, 61, 8));
  for (SkinGauge* gauge : {cpuGauge_, motionGauge_}) {
    gauge->setBackColor(kGaugeBackColor);
    gauge->setOutlineColor(kGaugeOutlineColor);
    gauge->setBarColor(kGaugeBarColor);
  }
  ledSpot_ = new SkinImage(this, QStringLiteral("ledSpot"), QRect(144, 128, 17, 17));
  motionLed_ = new SkinImage(this, QStringLiteral("motionLed"), QRect(141, 130, 17, 17),
                             QStringLiteral(":/orvane/led.png"));
  motionLed_->setToolTip(QStringLiteral("Motion LED\nClick to Auto calibrate the motion sensor.\n"
                                        "Double-Click to open the Calibration window."));
  motionLed_->hide();

  framePicture_ = pictureFromResource(QStringLiteral(":/orvane/frame.png"), 378, 86);
  maskPicture_ = pictureFromResource(QStringLiteral(":/orvane/mirror-mask.png"), 378, 86);

  magnet_ = new WindowMagnet(this);
  magnet_->setActive(true);
  tray_ = new MirrorTray(this);
}

void MirrorWindow::createTimers() {
  auto make = [this](int interval, bool singleShot, void (MirrorWindow::*handler)()) {
    auto* timer = new QTimer(this);
    timer->setInterval(interval);
    timer->setSingleShot(singleShot);
    connect(timer, &QTimer::timeout, this, handler);
    return timer;
  };
  startUpTimer_ = make(1000, true, &MirrorWindow::startUp);
  blinkTimer_ = make(500, false, &MirrorWindow::blink);
  ledTimer_ = new QTimer(this);
  ledTimer_->setInterval(200);
  ledTimer_->setSingleShot(true);
  connect(ledTimer_, &QTimer::timeout, motionLed_, &QWidget::hide);
  aboutDialog_ = new AboutDialog();
  showModal = [](AboutDialog* box) { box->exec(); };
}

void MirrorWindow::connectMenu() {
  const MirrorActions& a = tray_->actions();
  connect(a.quit, &QAction::triggered, this, &QWidget::close);
  connect(a.hideToTray, &QAction::triggered, this, &MirrorWindow::hideToTray);
  connect(a.restore, &QAction::triggered, this, &MirrorWindow::restoreFromTray);
  connect(a.settings, &QAction::triggered, this, [this] { settingsWindow_->setVisible(true); });
  connect(a.about, &QAction::triggered, this, [this] {
    if (showModal) showModal(aboutDialog_);
  });
  for (int mode = 0; mode < 3; ++mode)
    connect(tray_->detectionAction(mode), &QAction::triggered, this, [this, mode] { setDetectionMode(mode); });
  // The action has toggled its own check mark already.
  connect(a.showVectors, &QAction::toggled, this, [this](bool on) { settings_.osd.set(on); });
  connect(tray_, &MirrorTray::toggleRequested, this, [this] {
    if (hiddenToTray_)
      restoreFromTray();
    else
      hideToTray();
  });
}

void MirrorWindow::createWorkspace(DeviceSources sources) {
  // The workspace, hidden, in embedded mode.
  workspace_ = new WorkspaceWindow(std::move(sources));
  // A shown workspace restores its stored properties on its first showing;
  // this one is never shown, and closing it saves them, so restore them now:
  // otherwise every run of the mirror would overwrite the workspace
  // program's own layout with the defaults.
  // Embedded before the restore: the workspace's own choices (record on
  // motion) are then neither read nor written by the mirror.
  workspace_->setEmbedded(true);
  try {
    workspace_->restoreStoredProperties();
  } catch (const std::exception& e) {
    qCWarning(lcMirror) << "The workspace's stored properties were not read:" << e.what();
  }
  // The source is the mirror's choice ("Connection", "ModeId"): with the
  // workspace's own device in its picker, its start step would open that
  // device half a second before the mirror opens its own.
  workspace_->devicePicker()->setEditText(QString());
  workspace_->formatPicker()->setEditText(QString());
  // The mask of every area made from now on, and the frame picture until the first camera frame.
  workspace_->setMaskFromPicture(maskPicture_);
  workspace_->rateEdit()->setText(QStringLiteral("25"));
  workspace_->setCompositionPicture(framePicture_);
}

void MirrorWindow::createSideWindows() {
  calibrationPanel_ = new CalibrationPanel();
  calibrationPanel_->hide();
  calibrationPanel_->magnet()->setMainWindow(this);
  workspace_->setCalibrationPanel(calibrationPanel_);
  settingsWindow_ = new MirrorSettingsWindow();
  settingsWindow_->hide();
  settingsWindow_->magnet()->setMainWindow(this);
  // The camera and format dialogs belong to the settings window, where their
  // buttons now are: owned by the hidden workspace, or by none, they would
  // open behind the always-on-top settings window.
  workspace_->deviceDialogs()->setParentWindow(settingsWindow_);
}

void MirrorWindow::borrowWorkspaceControls() {
  placeOnShape(mirrorView(), mirrorShape_);
  // The mirror picture changes every frame and is always shown at its own
  // size: it goes to the screen without Qt's repaint.
  mirrorView()->setDirectUpdates(true);
  mirrorView()->setPopupMenu(tray_->menu());
  // Double-clicking the mirror picture hides the program (instead of loading a picture).
  disconnect(mirrorView(), &ImageView::doubleClicked, workspace_, nullptr);
  connect(mirrorView(), &ImageView::doubleClicked, this, &MirrorWindow::hideToTray);
  MirrorSettingsWindow* s = settingsWindow_;
  placeOnShape(workspace_->sourceView(), s->sourceShape());
  workspace_->sourceView()->setPopupMenu(nullptr);
  placeOnShape(workspace_->devicePicker(), s->deviceShape());
  placeOnShape(workspace_->deviceSettingsButton(), s->deviceSettingsShape());
  placeOnShape(workspace_->formatPicker(), s->formatShape());
  placeOnShape(workspace_->formatSettingsButton(), s->formatSettingsShape());
  placeOnShape(workspace_->rateEdit(), s->rateShape());
}

void MirrorWindow::followSettingsWindow() {
  connect(settingsWindow_, &MirrorSettingsWindow::visibilityChanged, this, &MirrorWindow::settingsVisibilityChanged);
  connect(settingsWindow_, &MirrorSettingsWindow::flipChanged, this, [this](bool checked) {
    settings_.flip.set(checked);
    watched_->setFlip(checked);
  });
}

void MirrorWindow::watchTheArea() {
  watched_ = new WatchedArea(
      {workspace_, calibrationPanel_, settingsWindow_, &settings_, store_.get(), tray_}, this);
  connect(workspace_, &WorkspaceWindow::firstFrame, this, [this] { watched_->build(); });
  connect(watched_, &WatchedArea::built, this, [this] {
    setDetectionMode(settings_.detectionMode.value());
    tray_->actions().showVectors->setChecked(settings_.osd.value());
  });
  connect(watched_, &WatchedArea::motionDetected, this, &MirrorWindow::lightMotionLed);
  recordOnMotion();
  // What went wrong with the source, once per cause; the views show it meanwhile.
  connect(workspace_, &WorkspaceWindow::sourceNoticeChanged, this, [this](const QString& text) {
    if (text.isEmpty() || text == lastNoticeShown_) return;
    lastNoticeShown_ = text;
    tray_->showBalloon("Orvane", text.toStdString(), 5000);
  });
  connect(watched_, &WatchedArea::detectionStarted, this, [this] {
    tray_->showBalloon("Orvane", "Detection Started!", 3000);
    setLiveBlink(true);
  });
}

void MirrorWindow::hookSourceChoices() {
  // Only the user's choices count: the pickers are emptied and filled by the
  // program at start, and must not be taken for a choice then.
  connect(workspace_, &WorkspaceWindow::deviceChosen, this, [this] {
    settings_.connection.set(workspace_->devicePicker()->currentText());
    settings_.modeId.set(workspace_->formatPicker()->currentIndex());
  });
  connect(workspace_, &WorkspaceWindow::formatChosen, this,
          [this] { settings_.modeId.set(workspace_->formatPicker()->currentIndex()); });
  connect(workspace_, &WorkspaceWindow::rateEdited, this,
          [this] { settings_.fps.set(workspace_->rateEdit()->text()); });
}

ImageView* MirrorWindow::mirrorView() const { return workspace_ ? workspace_->compositionView() : nullptr; }

TransferArea* MirrorWindow::watchedArea() const { return watched_ ? watched_->area() : nullptr; }

Rect MirrorWindow::boundsRect() const { return windowBounds(this); }

// ---- the values kept between runs --------------------------------------------------------------------

void MirrorWindow::loadPlacement() {
  const Rect bounds = boundsRect();
  const Rect editBounds = toRect(settingsWindow_->frameGeometry());
  // The watched rectangles' defaults come from the views as placed.
  const int w = workspace_->sourceView()->width();
  const int h = workspace_->sourceView()->height();
  settings_.loadPlacement(*store_, bounds, editBounds, makeRect(0, h / 2 - 40, w, h / 2 + 40),
                          makeRect(0, 0, mirrorView()->width(), mirrorView()->height()));
  // The size is the mask's; only the place is taken. Not moving at all when
  // nothing is stored leaves the placing to the window system.
  const Rect& main = settings_.main.value();
  if ((main.left != bounds.left || main.top != bounds.top) &&
      reachableOnScreen(QRect(main.left, main.top, bounds.width(), bounds.height())))
    move(main.left, main.top);
  // Only left and top; the settings window keeps its designed size.
  const Rect& edit = settings_.edit.value();
  if ((edit.left != editBounds.left || edit.top != editBounds.top) &&
      reachableOnScreen(QRect(edit.left, edit.top, editBounds.width(), editBounds.height())))
    settingsWindow_->move(edit.left, edit.top);
  settingsWindow_->setFlipQuietly(settings_.flip.value());
}

void MirrorWindow::saveSettings() {
  watched_->keepValues();
  settings_.main.set(boundsRect());
  settings_.edit.set(windowBounds(settingsWindow_));
  settings_.threshold.reset();
  FramePipeline* pipeline = workspace_->pipeline();
  if (pipeline->isRunning()) settings_.threshold = pipeline->frameMotion().frameThreshold();
  settings_.save(*store_);
  QString reason;
  if (!store_->flush(&reason)) save_failure::report(QString::fromLatin1(kMirrorSettingsApplication), reason);
}

void MirrorWindow::showEarlierSaveFailure() {
  const std::optional<QString> reason = save_failure::take(QString::fromLatin1(kMirrorSettingsApplication));
  if (!reason) return;
  const QString text = QStringLiteral("The settings could not be saved when Orvane last closed: %1").arg(*reason);
  qCWarning(lcMirror).noquote() << text;
  tray_->showBalloon("Orvane", text.toStdString(), 10000);
}

// ---- start-up and the controls ---------------------------------------------------------------------

void MirrorWindow::startUp() {
  startUpTimer_->stop();
  cpuMeter_ = CpuMeter::open(static_cast<uint32_t>(getpid()));
  settings_.loadStartUp(*store_, workspace_->devicePicker()->currentText());
  settings_.loadRecording(*store_);
  motionRecorder_->setSettings({static_cast<double>(settings_.preRollSeconds.value()),
                                static_cast<double>(settings_.postRollSeconds.value()),
                                static_cast<double>(settings_.longestTakeSeconds.value())});
  tray_->actions().recordOnMotion->setChecked(settings_.recordOnMotion.value());
  // A first start (no source stored) opens the source named on the command
  // line instead of asking for one.
  if (settings_.connection.value().isEmpty()) {
    const QString given = workspace_->capture()->monikers()->videoArgumentName();
    if (!given.isEmpty()) settings_.connection.set(given);
  }
  workspace_->selectSource(settings_.connection.value(), settings_.modeId.value(), settings_.fps.value());
  const bool noSource = workspace_->devicePicker()->currentText().isEmpty();
  // A stored source that is gone or does not start: the settings window, whose
  // source view says why, rather than a dead mirror.
  if (noSource || !workspace_->sourceNotice().isEmpty()) {
    if (noSource) workspace_->devicePicker()->setEditText(QString::fromLatin1(kPrompt));
    const QRect mirror = frameGeometry();
    settingsWindow_->move(mirror.x(), mirror.y() + mirror.height());
    settingsWindow_->show();
  }
}

void MirrorWindow::setDetectionMode(int mode) {
  FrameMotion& motion = workspace_->pipeline()->frameMotion();
  mode = std::clamp(mode, 0, 2);
  motion.setEnabled(mode != 0);
  if (mode == 1) {
    motion.setReferenceInterval(0);
    motion.setTakeReference(true);
  } else if (mode == 2) {
    motion.setReferenceInterval(1);
  }
  tray_->detectionAction(mode)->setChecked(true);
  settings_.detectionMode.set(mode);
}

void MirrorWindow::settingsVisibilityChanged(bool visible) {
  settingsButtonLit_->setVisible(visible);
  settingsVisible_ = visible;
  watched_->setHistogramShown(visible);
}

void MirrorWindow::setLiveBlink(bool on) {
  if (on) {
    blinkTimer_->start();
  } else {
    blinkTimer_->stop();
    liveDot_->hide();
  }
}

void MirrorWindow::lightMotionLed() {
  motionLed_->show();
  // A running timer keeps its count: during motion the LED blinks at its pace.
  if (!ledTimer_->isActive()) ledTimer_->start();
}

void MirrorWindow::showCpuLoad(float load) {
  cpuGauge_->setProgress(static_cast<int>(std::clamp<int64_t>(roundHalfEven(static_cast<double>(load)), 0, 100)));
  cpuGauge_->setBarColor(cpuGauge_->progress() > 75 ? kGaugeBusyColor : kGaugeBarColor);
}

void MirrorWindow::blink() {
  liveDot_->setVisible(!liveDot_->isVisibleTo(this));
  tray_->setIconIndex(liveDot_->isVisibleTo(this) ? 2 : 1);
  if (cpuMeter_) showCpuLoad(cpuMeter_->read());
  if (settingsVisible_) {
    workspace_->sourceView()->update();
    mirrorView()->update();
  }
  const double vector = workspace_->pipeline()->frameMotion().changes().vector;
  motionGauge_->setProgress(static_cast<int>(std::clamp<int64_t>(roundHalfEven(vector), 0, 100)));
}

void MirrorWindow::toggleSettings() {
  settingsWindow_->setVisible(!settingsVisible_);
  QCoreApplication::processEvents();
}

void MirrorWindow::autoCalibrate() {
  if (calibrationPanel_) calibrationPanel_->autoCalibrate();
}

void MirrorWindow::showCalibration() {
  if (calibrationPanel_) calibrationPanel_->show();
}

void MirrorWindow::hideToTray() {
  if (hiddenToTray_) return;
  // Without a tray to come back from, the taskbar keeps the program reachable.
  if (!tray_->available()) {
    showMinimized();
    return;
  }
  hiddenToTray_ = true;
  settingsBeforeTray_ = settingsVisible_;
  if (settingsBeforeTray_) settingsWindow_->hide();
  hide();
}

void MirrorWindow::restoreFromTray() {
  if (!hiddenToTray_) {
    if (isMinimized()) showNormal();
    return;
  }
  hiddenToTray_ = false;
  show();
  raise();
  activateWindow();
  if (settingsBeforeTray_) settingsWindow_->show();
}

void MirrorWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!skin_.isNull()) painter.drawPixmap(0, 0, skin_);
}

void MirrorWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A settings window that sits against the mirror moves with it.
  const QPoint now = pos();
  if (lastPos_ != QPoint() && settingsWindow_ && settingsWindow_->isVisible() && now != lastPos_) {
    const QRect old(lastPos_, frameGeometry().size());
    const Rect edit = windowBounds(settingsWindow_);
    const bool below = edit.top == old.y() + old.height();
    const bool above = edit.bottom == old.y();
    const bool beside = edit.left == old.x() + old.width() || edit.right == old.x();
    if (below || above || beside) settingsWindow_->move(QPoint(edit.left, edit.top) + (now - lastPos_));
  }
  lastPos_ = now;
}

// ---- closing ---------------------------------------------------------------------------------------

void MirrorWindow::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    closeDown();
  }
  event->accept();
  emit closed();
}

void MirrorWindow::recordOnMotion() {
  motionRecorder_ = new MotionRecorder(this);
  QAction* item = tray_->actions().recordOnMotion;
  connect(item, &QAction::toggled, this, [this](bool on) {
    settings_.recordOnMotion.set(on);
    motionRecorder_->setEnabled(on);
  });
  // Motion as the area's detector reports it, before any script pacing.
  connect(watched_, &WatchedArea::motionDetected, this, [this] { motionInFrame_ = true; });
  connect(workspace_->pipeline(), &FramePipeline::stepped, this, [this] {
    const bool motion = motionInFrame_;
    motionInFrame_ = false;
    TransferArea* area = watchedArea();
    if (!motionRecorder_->enabled() || !area || !area->source()) return;
    motionRecorder_->frame(workspace_->sourcePicture(), area->source()->bitmapRect(), settings_.flip.value(), motion,
                           workspace_->grabRate());
  });
  connect(motionRecorder_, &MotionRecorder::takeSaved, this, [this](const QString& file) {
    qCInfo(lcMirror, "Recording saved: %s", qUtf8Printable(file));
    tray_->showBalloon("Orvane", QStringLiteral("Motion recorded: %1").arg(file).toStdString(), 5000);
  });
  connect(motionRecorder_, &MotionRecorder::takeStarted, this,
          [](const QString& file) { qCInfo(lcMirror, "Recording started on motion: %s", qUtf8Printable(file)); });
  connect(motionRecorder_, &MotionRecorder::failed, this, [this](const QString& message) {
    tray_->actions().recordOnMotion->setChecked(false);
    tray_->showBalloon("Orvane", message.toStdString(), 10000);
  });
}

void MirrorWindow::closeDown() {
  // A take of motion is finished, with its index, before the program goes.
  if (motionRecorder_) motionRecorder_->finish();
  // A script typed but not yet handed over is the user's latest version.
  TransferArea* area = watchedArea();
  if (calibrationPanel_ && area && calibrationPanel_->boundSource() == area->source())
    calibrationPanel_->commitScript();
  try {
    saveSettings();
  } catch (const std::exception& e) {
    qCWarning(lcMirror) << "Saving the settings failed:" << e.what();
  }
  if (workspace_) workspace_->close();
}
