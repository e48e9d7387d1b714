#include "mirror/MirrorWindow.h"

#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFrame>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QBitmap>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <optional>


#include "model/ScriptEngine.h"
#include "ui/SelectionFrame.h"
#include "model/TransferArea.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "ui/AreaFrames.h"
#include "ui/DeviceDialogs.h"
#include "ui/WindowFrame.h"
#include "engine/Rounding.h"
#include "engine/ScriptText.h"
#include "ui/CalibrationPanel.h"
#include "ui/FitImageView.h"
#include "ui/WindowMagnet.h"
#include "mirror/MirrorStore.h"
#include "mirror/MirrorSettingsWindow.h"
#include "mirror/AboutDialog.h"
#include "platform/CpuMeter.h"
#include "platform/SaveFailure.h"
#include "platform/SettingsStore.h"
#include "workspace/WorkspaceWindow.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"

Q_LOGGING_CATEGORY(lcMirror, "orvane.mirror")
Q_LOGGING_CATEGORY(lcTray, "orvane.tray")

namespace {

// Gauge colours (Windows colour values 0x00BBGGRR).
constexpr uint32_t kGaugeBackColor = 1644825;  // 25, 25, 25
constexpr uint32_t kGaugeColor = 4283410;      // 18, 92, 65
constexpr uint32_t kGaugeBarColor = 5460015;   // 47, 80, 83
constexpr uint32_t kGaugeBusyColor = 4407277;  // 237, 63, 67

const char kPrompt[] = "Drop Down to Select a Video Source";

Image pictureFromResource(const QString& path, int width, int height) {
  Image bitmap;
  QImage image(path);
  if (image.isNull()) {
    // A build without its pictures still runs: a plain dark picture stands in.
    qCWarning(lcMirror) << "Missing picture" << path;
    bitmap.setSize(width, height);
    bitmap.clear(0xFF191919u);
    return bitmap;
  }
  image = image.convertToFormat(QImage::Format_ARGB32);
  bitmap.setSize(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    std::copy(row, row + image.width(), bitmap.scanLine(y));
  }
  return bitmap;
}

// The window's region: every pixel whose colour differs from the top-left one.
}  // namespace

QRegion regionFromMask(const QImage& mask) {
  if (mask.isNull()) return QRegion();
  const QImage rgb = mask.convertToFormat(QImage::Format_RGB32);
  // In the mask image the pixels of the background colour are 0; the region
  // is made of the pixels that are 1.
  const QImage bits = rgb.createMaskFromColor(rgb.pixel(0, 0), Qt::MaskInColor);
  return QRegion(QBitmap::fromImage(bits));
}

namespace {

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

bool strictlyInside(const QRect& r, const QPoint& p) {
  // left < x < right and top < y < bottom, right and bottom exclusive.
  return r.x() < p.x() && p.x() < r.x() + r.width() && r.y() < p.y() && p.y() < r.y() + r.height();
}

}  // namespace

// ---- SkinImage ----------------------------------------------------------------------------------

SkinImage::SkinImage(QWidget* parent, const QString& name, const QRect& bounds, const QString& resource)
    : QWidget(parent) {
  setObjectName(name);
  setGeometry(bounds);
  // The window decides what a press on the skin means.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!resource.isEmpty()) picture_ = QPixmap(resource);
}

void SkinImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

// ---- SkinGauge ----------------------------------------------------------------------------------

SkinGauge::SkinGauge(QWidget* parent, const QString& name, const QRect& bounds) : QWidget(parent) {
  setObjectName(name);
  setGeometry(bounds);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor SkinGauge::fromColorRef(uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

void SkinGauge::setProgress(int value) {
  value = std::clamp(value, 0, maxValue_);
  if (value == progress_) return;
  progress_ = value;
  update();
}

void SkinGauge::setMaxValue(int value) {
  if (value < 1) value = 1;
  if (value == maxValue_) return;
  maxValue_ = value;
  progress_ = std::min(progress_, maxValue_);
  update();
}

void SkinGauge::setBackColor(uint32_t value) {
  backColor_ = value;
  update();
}
void SkinGauge::setColor(uint32_t value) {
  color_ = value;
  update();
}
void SkinGauge::setForeColor(uint32_t value) {
  if (value == foreColor_) return;
  foreColor_ = value;
  update();
}

void SkinGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all = rect();
  painter.fillRect(all, fromColorRef(color_));
  const QRect inside = all.adjusted(1, 1, -1, -1);
  painter.fillRect(inside, fromColorRef(backColor_));
  const int filled = static_cast<int>(static_cast<int64_t>(inside.width()) * progress_ / maxValue_);
  if (filled > 0) painter.fillRect(QRect(inside.x(), inside.y(), filled, inside.height()), fromColorRef(foreColor_));
}

// ---- MirrorTray -----------------------------------------------------------------------------------

MirrorTray::MirrorTray(QObject* parent) : QObject(parent) {
  for (int i = 0; i < 4; ++i) ImageList1_[static_cast<size_t>(i)] = QIcon(QStringLiteral(":/orvane/tray-%1.png").arg(i));
  icon_ = new QSystemTrayIcon(this);
  icon_->setToolTip(QStringLiteral("Orvane"));
  setIconIndex(0);
}

MirrorTray::~MirrorTray() = default;

void MirrorTray::setIconIndex(int index) {
  if (index < 0 || index > 3 || index == iconIndex_) return;
  iconIndex_ = index;
  icon_->setIcon(ImageList1_[static_cast<size_t>(index)]);
}

void MirrorTray::showBalloon(const std::string& title, const std::string& text, int durationMs) {
  const QString t = QString::fromStdString(title);
  const QString m = QString::fromStdString(text);
  // Without a tray host the message would vanish; the log keeps it.
  if (!QSystemTrayIcon::isSystemTrayAvailable() || !icon_->isVisible())
    qCInfo(lcTray).noquote() << t << "-" << m;
  icon_->showMessage(t, m, QSystemTrayIcon::Information, durationMs);
  if (onBalloon) onBalloon(t, m, durationMs);
}

// ---- MirrorWindow: creation --------------------------------------------------------------------------

MirrorWindow::MirrorWindow(DeviceSources sources, std::unique_ptr<MirrorStore> store, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      reg_(store ? std::move(store) : std::make_unique<MirrorSettingsFile>()) {
  formCreate(std::move(sources));
}

MirrorWindow::~MirrorWindow() {
  // The settings window may outlive this one by a moment; it must not call back.
  if (frmEdit_) {
    frmEdit_->setVisibilityCallback(nullptr);
    frmEdit_->onFlipChanged = nullptr;
  }
  if (workspace_) {
    workspace_->onFirstFrame = nullptr;
    workspace_->setMotionWizard(nullptr);
  }
  if (spyArea_ && spyArea_->source()) spyArea_->source()->onMotionDetected = nullptr;
  spyArea_ = nullptr;
  // The windows below belong to the application in spirit; here they go with
  // the mirror. The workspace first: it stops the grab thread and may still
  // read its borrowed controls, which now live in the settings window.
  delete workspace_.data();
  delete aboutBox_;
  delete wizard_.data();
  delete frmEdit_.data();
  freeCpuMeter(ProgramCpuMeter);
  ProgramCpuMeter = nullptr;
}

void MirrorWindow::createComponents() {
  setObjectName(QStringLiteral("frmMirror"));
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
  // Automatic sizing: the window takes the size of its mask picture.
  const QImage mask(QStringLiteral(":/orvane/window-mask.png"));
  const QSize size = mask.isNull() ? QSize(400, 154) : mask.size();
  setFixedSize(size);
  const QRegion region = regionFromMask(mask);
  if (!region.isEmpty()) setMask(region);

  sDest_ = new QFrame(this);
  sDest_->setObjectName(QStringLiteral("sDest"));
  sDest_->setGeometry(9, 38, 378, 86);
  sDest_->setAutoFillBackground(true);
  QPalette silver = sDest_->palette();
  silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  sDest_->setPalette(silver);

  imgshow_ = new SkinImage(this, QStringLiteral("imgshow"), QRect(162, 128, 33, 25),
                              QStringLiteral(":/orvane/settings.png"));
  imgshowon_ = new SkinImage(this, QStringLiteral("imgshowon"), QRect(162, 128, 33, 25),
                                QStringLiteral(":/orvane/settings-on.png"));
  imgshowon_->setToolTip(QStringLiteral("Settings"));
  imgshowon_->hide();
  imgpower_ = new SkinImage(this, QStringLiteral("imgpower"), QRect(197, 128, 32, 26),
                               QStringLiteral(":/orvane/power.png"));
  recimg_ = new SkinImage(this, QStringLiteral("recimg"), QRect(228, 128, 25, 26),
                             QStringLiteral(":/orvane/activity.png"));
  gcpu_ = new SkinGauge(this, QStringLiteral("gcpu"), QRect(304, 128, 61, 8));
  gcpu_->setToolTip(
      QStringLiteral("Shows the CPU Load. Lower the Capture Resolution or the FPS in order to minimize the CPU load."));
  gMotion_ = new SkinGauge(this, QStringLiteral("gMotion"), QRect(33, 126, 61, 8));
  for (SkinGauge* gauge : {gcpu_, gMotion_}) {
    gauge->setBackColor(kGaugeBackColor);
    gauge->setColor(kGaugeColor);
    gauge->setForeColor(kGaugeBarColor);
  }
  image1_ = new SkinImage(this, QStringLiteral("Image1"), QRect(144, 128, 17, 17));
  ledMotion_ = new SkinImage(this, QStringLiteral("ledMotion"), QRect(141, 130, 17, 17),
                                QStringLiteral(":/orvane/led.png"));
  ledMotion_->hide();

  bmps_[0] = pictureFromResource(QStringLiteral(":/orvane/frame.png"), 378, 86);
  bmps_[1] = pictureFromResource(QStringLiteral(":/orvane/mirror-mask.png"), 378, 86);
  // Both are shown and scaled with nearest sampling, the views' only kind.

  magnet_ = new WindowMagnet(this);
  magnet_->setActive(true);

  tray_ = new MirrorTray(this);
}

void MirrorWindow::createActions() {
  auto make = [this](const char* name, const QString& caption, void (MirrorWindow::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    actions_ << action;
    return action;
  };
  QAction* actclose = make("actclose", QStringLiteral("&Quit"), &MirrorWindow::actcloseExecute);
  QAction* actMin = make("actMin", QStringLiteral("&Minimize on Tray"), &MirrorWindow::actMinExecute);
  QAction* actRestore = make("actRestore", QStringLiteral("&Restore"), &MirrorWindow::actRestoreExecute);
  QAction* actSettings = make("actSettings", QStringLiteral("&Settings"), &MirrorWindow::actSettingsExecute);
  QAction* action1 = make("Action1", QStringLiteral("&About"), &MirrorWindow::action1Execute);
  QAction* actstillbk =
      make("actstillbk", QStringLiteral("Against a Predefined Background"), &MirrorWindow::actstillbkExecute);
  QAction* acteframe = make("acteframe", QStringLiteral("Against Last Frame"), &MirrorWindow::acteframeExecute);
  QAction* actnodetection =
      make("actnodetection", QStringLiteral("No Motion Detection"), &MirrorWindow::actnodetectionExecute);
  QAction* actshowinfo =
      make("actshowinfo", QStringLiteral("Show Detection Vectors"), &MirrorWindow::actshowinfoExecute);
  actshowinfo->setCheckable(true);

  // Radio group 3: choosing an entry again keeps it checked and runs it again.
  detectionGroup_ = new QActionGroup(this);
  detectionGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  for (QAction* a : {actnodetection, actstillbk, acteframe}) {
    a->setCheckable(true);
    detectionGroup_->addAction(a);
  }
  actnodetection->setChecked(true);

  poptray_ = new QMenu(this);
  poptray_->setObjectName(QStringLiteral("poptray"));
  poptray_->addAction(actSettings);
  motionMenu_ = poptray_->addMenu(QStringLiteral("Motion Detection"));
  motionMenu_->setObjectName(QStringLiteral("MotionDetection1"));
  motionMenu_->addAction(actnodetection);
  motionMenu_->addAction(actstillbk);
  motionMenu_->addAction(acteframe);
  motionMenu_->addSeparator();
  motionMenu_->addAction(actshowinfo);
  poptray_->addSeparator();
  // Nothing loads plug-ins, so this stays empty.
  pluginsItem_ = poptray_->addMenu(QStringLiteral("Plugins"));
  pluginsItem_->setObjectName(QStringLiteral("PluginsItem"));
  poptray_->addSeparator();
  poptray_->addAction(actMin);
  poptray_->addAction(actRestore);
  poptray_->addSeparator();
  poptray_->addAction(action1);
  poptray_->addSeparator();
  poptray_->addAction(actclose);

  QSystemTrayIcon* icon = tray_->icon();
  icon->setContextMenu(poptray_);
  connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) {
      poptray_->popup(QCursor::pos());
    } else if (reason == QSystemTrayIcon::DoubleClick) {
      if (hiddenToTray_)
        restoreFromTray();
      else
        hideToTray();
    }
  });
  icon->show();
}

void MirrorWindow::createTimers() {
  auto make = [this](const char* name, int interval, bool singleShot, void (MirrorWindow::*handler)()) {
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    timer->setSingleShot(singleShot);
    connect(timer, &QTimer::timeout, this, handler);
    return timer;
  };
  startuptmr_ = make("startuptmr", 1000, true, &MirrorWindow::startuptmrTimer);
  tmrrec_ = make("tmrrec", 500, false, &MirrorWindow::tmrrecTimer);
  tmrrec_->start();  // enabled by design; creation turns it off
  ledmotiontimer_ = make("ledmotiontimer", 200, true, &MirrorWindow::ledmotiontimerTimer);
  reStartActionsTimer_ = make("ReStartActionsTimer", 1000, true, &MirrorWindow::reStartActionsTimerTimer);
  aboutBox_ = new AboutDialog();
  showModal = [](AboutDialog* box) { box->exec(); };
}

void MirrorWindow::formCreate(DeviceSources sources) {
  createComponents();
  createActions();
  createTimers();

  // 1. Double buffering: every Qt widget paints through a back buffer already.
  // 2.
  ledMotion_->setToolTip(QStringLiteral("Motion LED\rClick to Auto calibrate the motion sensor.\r"
                                        "Double-Click to open the Calibration window.")
                             .replace(QLatin1Char('\r'), QLatin1Char('\n')));
  // 3. The workspace, hidden, in embedded mode. It opens no property page of its own here.
  workspace_ = new WorkspaceWindow(std::move(sources));
  // A shown workspace restores its stored properties on its first showing;
  // this one is never shown, and closing it saves them, so restore them now:
  // otherwise every run of the mirror would overwrite the workspace
  // program's own layout with the defaults.
  try {
    workspace_->restoreStoredProperties();
  } catch (const std::exception& e) {
    qCWarning(lcMirror) << "The workspace's stored properties were not read:" << e.what();
  }
  // The source is the mirror's choice ("Connection", "ModeId"): with the
  // workspace's own device in its picker, its start step would open that
  // device half a second before the mirror opens its own.
  workspace_->cbDevices()->setEditText(QString());
  workspace_->cbModes()->setEditText(QString());
  workspace_->setEmbedded(true);
  // 4. The calibration window, hidden.
  wizard_ = new CalibrationPanel();
  wizard_->hide();
  wizard_->magnet()->setMainWindow(this);
  workspace_->setMotionWizard(wizard_);
  // 5. The settings window, hidden.
  frmEdit_ = new MirrorSettingsWindow();
  frmEdit_->hide();
  frmEdit_->jvFormMagnet1()->setMainWindow(this);
  // The camera and format dialogs belong to the settings window, where their
  // buttons now are: owned by the hidden form, or by none, they would open
  // behind the always-on-top settings window.
  workspace_->deviceDialogs()->setParentWindow(frmEdit_);
  // 6.-8. Borrow the views and the source controls.
  placeOnShape(destView(), sDest_);
  destView()->setPopupMenu(poptray_);
  placeOnShape(workspace_->srcView(), frmEdit_->sSrc());
  workspace_->srcView()->setPopupMenu(nullptr);
  placeOnShape(workspace_->cbDevices(), frmEdit_->sDevices());
  placeOnShape(workspace_->btnSrcCfg(), frmEdit_->sDevicesCfg());
  placeOnShape(workspace_->cbModes(), frmEdit_->sModes());
  placeOnShape(workspace_->btnModeCfg(), frmEdit_->sModeCfg());
  placeOnShape(workspace_->cbFramerate(), frmEdit_->sFramerate());
  // The recorder's picture follows the composition view wherever it lives.
  // 9. The mask of every area made from now on.
  workspace_->setMaskFromBitmap(bmps_[1]);
  // 10.
  workspace_->cbFramerate()->setText(QStringLiteral("25"));
  // 11. The frame picture until the first camera frame.
  workspace_->setCompositionPicture(bmps_[0]);
  // 12.
  frmEdit_->setVisibilityCallback([this](QObject* sender, bool visible) { settingsVisibilityChanged(sender, visible); });
  frmEdit_->onFlipChanged = [this](bool checked) {
    settings_.flip.set(checked);
    if (spyArea_ && spyArea_->dest()) spyArea_->dest()->setFlipH(checked);
  };
  // 13. Double-clicking the mirror picture hides the program (instead of loading a picture).
  disconnect(destView(), &ImageView::doubleClicked, workspace_, nullptr);
  connect(destView(), &ImageView::doubleClicked, this, &MirrorWindow::hideToTray);
  // 14.
  workspace_->onFirstFrame = [this](const Image&) { buildSpyArea(); };
  hookAreaRemoval();
  hookSourceChoices();
  // 15.
  setLiveBlink(false);
  // 16.
  loadPlacement();
  // 17.
  startuptmr_->start();
  // 18.
  tray_->setIconIndex(1);
  showEarlierSaveFailure();
}

void MirrorWindow::hookAreaRemoval() {
  AreaList* areas = workspace_->areas();
  // The area's values outlive it: the next first frame rebuilds it from them.
  connect(areas, &AreaList::areaRemoved, this, [this](TransferArea* area) {
    if (area != spyArea_) return;
    keepSpyAreaValues();
    spyArea_ = nullptr;
  });
  connect(areas, &AreaList::areasCleared, this, [this] { spyArea_ = nullptr; });
}

FrameMotion& MirrorWindow::frameMotion() const { return workspace_->pipeline()->frameMotion(); }

void MirrorWindow::hookSourceChoices() {
  // Only the user's choices count: the pickers are emptied and filled by the
  // program at start, and must not be taken for a choice then.
  connect(workspace_, &WorkspaceWindow::deviceChosen, this, [this] {
    settings_.connection.set(workspace_->cbDevices()->currentText());
    settings_.modeId.set(workspace_->cbModes()->currentIndex());
  });
  connect(workspace_, &WorkspaceWindow::formatChosen, this,
          [this] { settings_.modeId.set(workspace_->cbModes()->currentIndex()); });
  connect(workspace_, &WorkspaceWindow::rateEdited, this,
          [this] { settings_.fps.set(workspace_->cbFramerate()->text()); });
}

ImageView* MirrorWindow::destView() const { return workspace_ ? workspace_->destView() : nullptr; }

QAction* MirrorWindow::action(const QString& name) const {
  for (QAction* a : actions_)
    if (a->objectName() == name) return a;
  return nullptr;
}

Rect MirrorWindow::boundsRect() const { return windowBounds(this); }

void MirrorWindow::placeOnShape(QWidget* control, QWidget* shape) {
  if (!control || !shape) return;
  QWidget* parent = shape->parentWidget();
  // A window placed on a shape loses its border and becomes a child.
  if (control->isWindow())
    control->setParent(parent, Qt::Widget);
  else
    control->setParent(parent);
  control->setGeometry(shape->geometry());
  shape->hide();
  control->raise();
  control->show();
}

// ---- the values kept between runs --------------------------------------------------------------------

void MirrorWindow::loadPlacement() {
  MirrorStore& reg = *reg_;
  const Rect bounds = boundsRect();
  const Rect editBounds = toRect(frmEdit_->frameGeometry());
  // The watched rectangles' defaults come from the views as placed.
  const int w = workspace_->srcView()->width();
  const int h = workspace_->srcView()->height();
  settings_.loadPlacement(reg, bounds, editBounds, makeRect(0, h / 2 - 40, w, h / 2 + 40),
                          makeRect(0, 0, destView()->width(), destView()->height()));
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
    frmEdit_->move(edit.left, edit.top);
  // Without running the box's handler.
  frmEdit_->setUpdatingFlip(true);
  frmEdit_->cbflip()->setChecked(settings_.flip.value());
  frmEdit_->setUpdatingFlip(false);
}

void MirrorWindow::keepSpyAreaValues() {
  if (!spyArea_) return;
  settings_.source.set(spyArea_->source()->frameBounds());
  settings_.dest.set(spyArea_->dest()->frameBounds());
  settings_.script.set(QString::fromStdString(spyArea_->source()->script()));
}

void MirrorWindow::saveSettings() {
  keepSpyAreaValues();
  settings_.main.set(boundsRect());
  settings_.edit.set(windowBounds(frmEdit_));
  settings_.threshold.reset();
  if (workspace_->pipeline()->isRunning()) settings_.threshold = frameMotion().frameThreshold();
  MirrorStore& reg = *reg_;
  settings_.save(reg);
  QString reason;
  if (!reg.flush(&reason)) save_failure::report(QString::fromLatin1(kMirrorSettingsApplication), reason);
}

void MirrorWindow::showEarlierSaveFailure() {
  const std::optional<QString> reason = save_failure::take(QString::fromLatin1(kMirrorSettingsApplication));
  if (!reason) return;
  const QString text = QStringLiteral("The settings could not be saved when Orvane last closed: %1").arg(*reason);
  qCWarning(lcMirror).noquote() << text;
  tray_->showBalloon("Orvane", text.toStdString(), 10000);
}

// ---- start-up and the watched area -----------------------------------------------------------------

void MirrorWindow::startuptmrTimer() {
  startuptmr_->stop();
  freeCpuMeter(ProgramCpuMeter);
  ProgramCpuMeter = createCpuMeter(static_cast<uint32_t>(getpid()));
  settings_.loadStartUp(*reg_, workspace_->cbDevices()->currentText());
  workspace_->selectSource(settings_.connection.value(), settings_.modeId.value(), settings_.fps.value());
  if (workspace_->cbDevices()->currentText().isEmpty()) {
    workspace_->cbDevices()->setEditText(QString::fromLatin1(kPrompt));
    const QRect mirror = frameGeometry();
    frmEdit_->move(mirror.x(), mirror.y() + mirror.height());
    frmEdit_->show();
  }
}

namespace {

// Keeps a window from showing on the screen while it is set up.
class OffScreen {
 public:
  explicit OffScreen(QWidget* widget) : w_(widget) {
    if (w_) w_->setAttribute(Qt::WA_DontShowOnScreen, true);
  }
  ~OffScreen() { release(); }
  OffScreen(const OffScreen&) = delete;
  OffScreen& operator=(const OffScreen&) = delete;
  void release() {
    if (w_) w_->setAttribute(Qt::WA_DontShowOnScreen, false);
    w_ = nullptr;
  }

 private:
  QWidget* w_;
};

}  // namespace

void MirrorWindow::buildSpyArea() {
  CalibrationPanel* wizard = wizard_;
  if (!wizard || !workspace_) return;
  wizard->hide();
  // Making the area current shows the calibration panel; on the first frame
  // it is still a window of its own, moved into the settings window a moment
  // later, so it is kept from flashing up on the screen meanwhile.
  OffScreen offScreen(wizard->isWindow() ? wizard : nullptr);
  // The rectangles as the user last set them in this session.
  TransferArea* area =
      workspace_->createArea(QStringLiteral("SpyArea"), settings_.source.value(), settings_.dest.value());
  spyArea_ = area;
  if (!area) return;
  configureSpyArea(*area);
  wizard->hide();
  offScreen.release();
  placeCalibrationPanel();
  restoreAreaSettings(*area);
  reStartActionsTimer_->start();
}

void MirrorWindow::configureSpyArea(TransferArea& area) {
  CopyArea* source = area.source();
  CopyArea* dest = area.dest();
  AreaFrames* frames = workspace_->frames();
  // Becoming current switched the histogram drawing on; it follows the
  // settings window, the only place it can be seen (it costs a tenth of the
  // program's time per frame).
  source->setDisplayMotion(settingsVisible_);
  // The mirror picture: flipped as the box says, a little transparent, the
  // colour pipeline off, and fixed to the whole picture.
  dest->setFlipH(frmEdit_->cbflip()->isChecked());
  source->setScriptSuspended(true);
  dest->setAlpha(192);
  area.setOptimizeLevel(1);
  dest->setLocked(true);
  frames->setSelectionVisible(dest, false);
  if (SelectionFrame* frame = frames->frame(dest)) frame->setToolTip(QStringLiteral("Area to watch"));
  if (SelectionFrame* frame = frames->frame(source))
    frame->setToolTip(QStringLiteral("Drag/Resize to set the watching area while observing the mirror."));
  connect(source, &CopyArea::geometryChanged, this, &MirrorWindow::watchAreaChanged);
  watchAreaChanged();
  frames->setLabelVisible(dest, false);
  frames->setLabelVisible(source, false);
  frames->setPopupMenu(dest, nullptr);
  frames->setPopupMenu(source, nullptr);
  source->setOptimizeLevel(2);
  source->onMotionDetected = [this](CopyArea* sender, const ChangeVector& changes, const Image& picture) {
    spyMotionDetected(sender, changes, picture);
  };
}

void MirrorWindow::placeCalibrationPanel() {
  // The calibration panel moves into the settings window, its pages along the bottom.
  placeOnShape(wizard_, frmEdit_->shpMotion());
  wizard_->show();
  placeOnShape(wizard_->pages(), frmEdit_->shpScript());
}

void MirrorWindow::restoreAreaSettings(TransferArea& area) {
  CopyArea* source = area.source();
  // Read from the store on every first frame; what the user changed in this
  // session wins over it.
  settings_.loadArea(*reg_);
  source->setScript(settings_.script.value().toStdString());
  // The editor was filled when the area became current, before it had its script.
  wizard_->showScript();
  setDetectionMode(settings_.detectionMode.value());
  action(QStringLiteral("actshowinfo"))->setChecked(settings_.osd.value());
  if (source->scriptEngine()) source->scriptEngine()->setTrayIcon(tray_);
  // The background preview means nothing for the mirror.
  if (wizard_->imgPreview()) wizard_->imgPreview()->hide();
  source->setPreviewImage(nullptr);
}

void MirrorWindow::setDetectionMode(int mode) {
  switch (mode) {
    case 1:
      action(QStringLiteral("actstillbk"))->trigger();
      break;
    case 2:
      action(QStringLiteral("acteframe"))->trigger();
      break;
    default:
      action(QStringLiteral("actnodetection"))->trigger();
      break;
  }
}

void MirrorWindow::watchAreaChanged() {
  if (!spyArea_) return;
  settings_.source.set(spyArea_->source()->frameBounds());
  settings_.dest.set(spyArea_->dest()->frameBounds());
  frameMotion().setWatchRect(spyArea_->source()->bitmapRect());
}

void MirrorWindow::settingsVisibilityChanged(QObject*, bool visible) {
  imgshowon_->setVisible(visible);
  settingsVisible_ = imgshowon_->isVisibleTo(this);
  if (spyArea_) spyArea_->source()->setDisplayMotion(visible);
}

// ---- the controls ----------------------------------------------------------------------------------

void MirrorWindow::setLiveBlink(bool on) {
  if (on) {
    tmrrec_->start();
  } else {
    tmrrec_->stop();
    recimg_->hide();
  }
}

void MirrorWindow::lightMotionLed() {
  ledMotion_->show();
  // A running timer keeps its count: during motion the LED blinks at its pace.
  if (!ledmotiontimer_->isActive()) ledmotiontimer_->start();
}

void MirrorWindow::spyMotionDetected(CopyArea*, const ChangeVector&, const Image&) { lightMotionLed(); }

void MirrorWindow::ledmotiontimerTimer() {
  ledmotiontimer_->stop();
  ledMotion_->hide();
}

void MirrorWindow::showCpuLoad(float load) {
  gcpu_->setProgress(static_cast<int>(std::clamp<int64_t>(roundHalfEven(static_cast<double>(load)), 0, 100)));
  gcpu_->setForeColor(gcpu_->progress() > 75 ? kGaugeBusyColor : kGaugeBarColor);
}

void MirrorWindow::tmrrecTimer() {
  recimg_->setVisible(!recimg_->isVisibleTo(this));
  tray_->setIconIndex(recimg_->isVisibleTo(this) ? 2 : 1);
  if (ProgramCpuMeter) showCpuLoad(readCpuLoad(ProgramCpuMeter));
  if (settingsVisible_) {
    workspace_->srcView()->update();
    destView()->update();
  }
  gMotion_->setMaxValue(100);
  gMotion_->setProgress(static_cast<int>(
      std::clamp<int64_t>(roundHalfEven(static_cast<double>(frameMotion().changes().vector)), 0, 100)));
}

void MirrorWindow::reStartActionsTimerTimer() {
  reStartActionsTimer_->stop();
  if (spyArea_) {
    spyArea_->source()->setScriptSuspended(false);
    workspace_->selectArea(spyArea_);
    if (spyArea_) spyArea_->source()->setDisplayMotion(settingsVisible_);
  }
  tray_->showBalloon("Orvane", "Detection Started!", 3000);
  setLiveBlink(true);
}

void MirrorWindow::imgshowClick() {
  if (settingsVisible_)
    frmEdit_->hide();
  else
    frmEdit_->show();
  QCoreApplication::processEvents();
}

void MirrorWindow::ledMotionClick() {
  if (wizard_) wizard_->autoCalibrate();
}

void MirrorWindow::ledMotionDblClick() {
  if (wizard_) wizard_->show();
}

void MirrorWindow::hideToTray() {
  if (hiddenToTray_) return;
  // Without a tray to come back from, the taskbar keeps the program reachable.
  if (!QSystemTrayIcon::isSystemTrayAvailable() || !tray_->icon()->isVisible()) {
    showMinimized();
    return;
  }
  hiddenToTray_ = true;
  settingsBeforeTray_ = settingsVisible_;
  if (settingsBeforeTray_) frmEdit_->hide();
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
  if (settingsBeforeTray_) frmEdit_->show();
}

void MirrorWindow::actcloseExecute() { close(); }
void MirrorWindow::actMinExecute() { hideToTray(); }
void MirrorWindow::actRestoreExecute() { restoreFromTray(); }
void MirrorWindow::actSettingsExecute() { frmEdit_->setVisible(true); }
void MirrorWindow::action1Execute() {
  if (showModal) showModal(aboutBox_);
}

void MirrorWindow::actnodetectionExecute() {
  frameMotion().setEnabled(false);
  action(QStringLiteral("actnodetection"))->setChecked(true);
  settings_.detectionMode.set(0);
}

void MirrorWindow::actstillbkExecute() {
  frameMotion().setEnabled(true);
  frameMotion().setReferenceInterval(0);
  frameMotion().setTakeReference(true);
  action(QStringLiteral("actstillbk"))->setChecked(true);
  settings_.detectionMode.set(1);
}

void MirrorWindow::acteframeExecute() {
  frameMotion().setEnabled(true);
  frameMotion().setReferenceInterval(1);
  action(QStringLiteral("acteframe"))->setChecked(true);
  settings_.detectionMode.set(2);
}

void MirrorWindow::actshowinfoExecute() {
  // The action has toggled its own check mark already.
  settings_.osd.set(action(QStringLiteral("actshowinfo"))->isChecked());
}

// ---- hit test, dragging and clicks -----------------------------------------------------------------

int MirrorWindow::hitTest(int computed, const QPoint& client) {
  for (QWidget* control : {static_cast<QWidget*>(imgshow_), static_cast<QWidget*>(imgpower_),
                           static_cast<QWidget*>(gcpu_), static_cast<QWidget*>(ledMotion_)}) {
    // Bounds count whether or not the control shows.
    if (strictlyInside(control->geometry(), client)) {
      setCursor(Qt::PointingHandCursor);
      return computed;
    }
  }
  if (computed == HTCLIENT) {
    setCursor(Qt::ArrowCursor);
    return HTCAPTION;
  }
  return computed;
}

QWidget* MirrorWindow::controlAt(const QPoint& client) const {
  // Topmost first, as they lie on the window.
  for (QWidget* control :
       {static_cast<QWidget*>(ledMotion_), static_cast<QWidget*>(image1_), static_cast<QWidget*>(imgshowon_),
        static_cast<QWidget*>(imgshow_), static_cast<QWidget*>(imgpower_), static_cast<QWidget*>(gcpu_)}) {
    if (control->isVisibleTo(this) && control->geometry().contains(client)) return control;
  }
  return nullptr;
}

void MirrorWindow::clickControl(QWidget* control) {
  if (control == imgshow_ || control == imgshowon_)
    imgshowClick();
  else if (control == imgpower_)
    hideToTray();
  else if (control == ledMotion_ || control == image1_)
    ledMotionClick();
}

void MirrorWindow::mousePressEvent(QMouseEvent* event) {
  pressedControl_ = nullptr;
  doubleClicked_ = false;
  const QPoint p = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return;
  if (hitTest(HTCLIENT, p) == HTCAPTION) {
    QWindow* window = windowHandle();
    if (window && window->startSystemMove()) return;
    manualDrag_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    return;
  }
  pressedControl_ = controlAt(p);
}

void MirrorWindow::mouseMoveEvent(QMouseEvent* event) {
  if (manualDrag_) {
    const QPoint target = event->globalPosition().toPoint() - dragOffset_;
    move(magnet_->active() ? magnet_->snapped(QRect(target, frameGeometry().size())) : target);
    return;
  }
  hitTest(HTCLIENT, event->position().toPoint());
}

void MirrorWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (manualDrag_) {
    manualDrag_ = false;
    return;
  }
  QWidget* pressed = pressedControl_;
  pressedControl_ = nullptr;
  if (doubleClicked_) {
    doubleClicked_ = false;
    return;
  }
  const QPoint p = event->position().toPoint();
  if (pressed && hitTest(HTCLIENT, p) == HTCLIENT && controlAt(p) == pressed) clickControl(pressed);
}

void MirrorWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  if (hitTest(HTCLIENT, p) != HTCLIENT) return;
  QWidget* control = controlAt(p);
  if (control == ledMotion_ || control == image1_) {
    doubleClicked_ = true;
    ledMotionDblClick();
  }
}

void MirrorWindow::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint p = event->pos();
  for (QWidget* control : {static_cast<QWidget*>(imgpower_), static_cast<QWidget*>(imgshowon_),
                           static_cast<QWidget*>(gcpu_), static_cast<QWidget*>(gMotion_)}) {
    if (control->isVisibleTo(this) && control->geometry().contains(p)) {
      poptray_->popup(event->globalPos());
      return;
    }
  }
}

bool MirrorWindow::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // The pictures let the mouse through, so their hints are shown from here.
    auto* help = static_cast<QHelpEvent*>(event);
    for (QWidget* control : {static_cast<QWidget*>(ledMotion_), static_cast<QWidget*>(imgshowon_),
                             static_cast<QWidget*>(gcpu_)}) {
      if (control->isVisibleTo(this) && control->geometry().contains(help->pos()) && !control->toolTip().isEmpty()) {
        QToolTip::showText(help->globalPos(), control->toolTip(), this, control->geometry());
        return true;
      }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

void MirrorWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!skin_.isNull()) painter.drawPixmap(0, 0, skin_);
}

void MirrorWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Form glue: a settings window that sits against the mirror moves with it.
  const QPoint now = pos();
  if (lastPos_ != QPoint() && frmEdit_ && frmEdit_->isVisible() && now != lastPos_) {
    const QRect old(lastPos_, frameGeometry().size());
    const Rect edit = windowBounds(frmEdit_);
    const bool below = edit.top == old.y() + old.height();
    const bool above = edit.bottom == old.y();
    const bool beside = edit.left == old.x() + old.width() || edit.right == old.x();
    if (below || above || beside) frmEdit_->move(QPoint(edit.left, edit.top) + (now - lastPos_));
  }
  lastPos_ = now;
}

// ---- closing ---------------------------------------------------------------------------------------

void MirrorWindow::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    formClose();
  }
  event->accept();
  emit closed();
}

void MirrorWindow::formClose() {
  // A script typed but not yet handed over is the user's latest version.
  if (wizard_ && spyArea_ && wizard_->boundSource() == spyArea_->source()) wizard_->commitScript();
  try {
    saveSettings();
  } catch (const std::exception& e) {
    qCWarning(lcMirror) << "Saving the settings failed:" << e.what();
  } catch (...) {
  }
  try {
    if (workspace_) workspace_->close();
  } catch (...) {
  }
}
