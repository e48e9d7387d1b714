#include "shell/orvanemirrorimpl.h"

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


#include "actions/actionEngineImpl.h"
#include "areas/MovableShapeImpl.h"
#include "areas/TransferAreasImpl.h"
#include "capture/GrabThread.h"
#include "engine/Rounding.h"
#include "engine/ScriptText.h"
#include "motion/frmAreaMotionWizardImpl.h"
#include "motion/frmFitImageView.h"
#include "shell/FormMagnet.h"
#include "shell/MirrorStore.h"
#include "shell/frmMirrorEditImpl.h"
#include "shell/orvaneaboutimpl.h"
#include "shell/uCpuUsage.h"
#include "platform/SaveFailure.h"
#include "platform/SettingsStore.h"
#include "workspace/CorvinaMainFormImplV3.h"
#include "workspace/DropDownComboBox.h"
#include "workspace/ImageView.h"

Q_LOGGING_CATEGORY(lcMirror, "orvane.mirror")
Q_LOGGING_CATEGORY(lcTray, "orvane.tray")

namespace {

// Gauge colours (Windows colour values 0x00BBGGRR).
constexpr uint32_t kGaugeBackColor = 1644825;  // 25, 25, 25
constexpr uint32_t kGaugeColor = 4283410;      // 18, 92, 65
constexpr uint32_t kGaugeBarColor = 5460015;   // 47, 80, 83
constexpr uint32_t kGaugeBusyColor = 4407277;  // 237, 63, 67

const char kPrompt[] = "Drop Down to Select a Video Source";

TBitmap32 PictureFromResource(const QString& path, int width, int height) {
  TBitmap32 bitmap;
  QImage image(path);
  if (image.isNull()) {
    // A build without its pictures still runs: a plain dark picture stands in.
    qCWarning(lcMirror) << "Missing picture" << path;
    bitmap.SetSize(width, height);
    bitmap.Clear(0xFF191919u);
    return bitmap;
  }
  image = image.convertToFormat(QImage::Format_ARGB32);
  bitmap.SetSize(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    std::copy(row, row + image.width(), bitmap.ScanLine(y));
  }
  return bitmap;
}

// The window's region: every pixel whose colour differs from the top-left one.
}  // namespace

QRegion RegionFromMask(const QImage& mask) {
  if (mask.isNull()) return QRegion();
  const QImage rgb = mask.convertToFormat(QImage::Format_RGB32);
  // In the mask image the pixels of the background colour are 0; the region
  // is made of the pixels that are 1.
  const QImage bits = rgb.createMaskFromColor(rgb.pixel(0, 0), Qt::MaskInColor);
  return QRegion(QBitmap::fromImage(bits));
}

namespace {

TRect ToRect(const QRect& r) { return MakeRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }

TRect WindowBounds(const QWidget* window) { return ToRect(WindowFrame(window)); }

// Whether enough of a window placed at this frame would show on one of the
// screens to be found and dragged back (a stored place from another monitor
// set-up may lie wholly outside the present ones).
bool ReachableOnScreen(const QRect& frame) {
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect shown = frame.intersected(screen->availableGeometry());
    if (shown.width() >= 32 && shown.height() >= 16) return true;
  }
  return false;
}

bool StrictlyInside(const QRect& r, const QPoint& p) {
  // left < x < right and top < y < bottom, right and bottom exclusive.
  return r.x() < p.x() && p.x() < r.x() + r.width() && r.y() < p.y() && p.y() < r.y() + r.height();
}

}  // namespace

// ---- TMirrorImage ----------------------------------------------------------------------------------

TMirrorImage::TMirrorImage(QWidget* parent, const QString& name, const QRect& bounds, const QString& resource)
    : QWidget(parent) {
  setObjectName(name);
  setGeometry(bounds);
  // The window decides what a press on the skin means.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (!resource.isEmpty()) picture_ = QPixmap(resource);
}

void TMirrorImage::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  QPainter painter(this);
  painter.drawPixmap(0, 0, picture_);
}

// ---- TMirrorGauge ----------------------------------------------------------------------------------

TMirrorGauge::TMirrorGauge(QWidget* parent, const QString& name, const QRect& bounds) : QWidget(parent) {
  setObjectName(name);
  setGeometry(bounds);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QColor TMirrorGauge::FromColorRef(uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

void TMirrorGauge::SetProgress(int value) {
  value = std::clamp(value, 0, maxValue_);
  if (value == progress_) return;
  progress_ = value;
  update();
}

void TMirrorGauge::SetMaxValue(int value) {
  if (value < 1) value = 1;
  if (value == maxValue_) return;
  maxValue_ = value;
  progress_ = std::min(progress_, maxValue_);
  update();
}

void TMirrorGauge::SetBackColor(uint32_t value) {
  backColor_ = value;
  update();
}
void TMirrorGauge::SetColor(uint32_t value) {
  color_ = value;
  update();
}
void TMirrorGauge::SetForeColor(uint32_t value) {
  if (value == foreColor_) return;
  foreColor_ = value;
  update();
}

void TMirrorGauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all = rect();
  painter.fillRect(all, FromColorRef(color_));
  const QRect inside = all.adjusted(1, 1, -1, -1);
  painter.fillRect(inside, FromColorRef(backColor_));
  const int filled = static_cast<int>(static_cast<int64_t>(inside.width()) * progress_ / maxValue_);
  if (filled > 0) painter.fillRect(QRect(inside.x(), inside.y(), filled, inside.height()), FromColorRef(foreColor_));
}

// ---- TMirrorTray -----------------------------------------------------------------------------------

TMirrorTray::TMirrorTray(QObject* parent) : QObject(parent) {
  for (int i = 0; i < 4; ++i) ImageList1_[static_cast<size_t>(i)] = QIcon(QStringLiteral(":/orvane/tray-%1.png").arg(i));
  icon_ = new QSystemTrayIcon(this);
  icon_->setToolTip(QStringLiteral("Orvane"));
  SetIconIndex(0);
}

TMirrorTray::~TMirrorTray() = default;

void TMirrorTray::SetIconIndex(int index) {
  if (index < 0 || index > 3 || index == iconIndex_) return;
  iconIndex_ = index;
  icon_->setIcon(ImageList1_[static_cast<size_t>(index)]);
}

void TMirrorTray::ShowBalloon(const std::string& title, const std::string& text, int durationMs) {
  const QString t = QString::fromStdString(title);
  const QString m = QString::fromStdString(text);
  // Without a tray host the message would vanish; the log keeps it.
  if (!QSystemTrayIcon::isSystemTrayAvailable() || !icon_->isVisible())
    qCInfo(lcTray).noquote() << t << "-" << m;
  icon_->showMessage(t, m, QSystemTrayIcon::Information, durationMs);
  if (OnBalloon) OnBalloon(t, m, durationMs);
}

// ---- TfrmMirror: creation --------------------------------------------------------------------------

TfrmMirror::TfrmMirror(TDeviceSources sources, std::unique_ptr<TMirrorStore> store, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      reg_(store ? std::move(store) : std::make_unique<TMirrorSettingsFile>()) {
  FormCreate(std::move(sources));
}

TfrmMirror::~TfrmMirror() {
  // The settings window may outlive this one by a moment; it must not call back.
  if (frmEdit_) {
    frmEdit_->SetVisibilityCallback(nullptr);
    frmEdit_->OnFlipChanged = nullptr;
  }
  if (workspace_) {
    workspace_->OnFirstFrame = nullptr;
    workspace_->SetMotionWizard(nullptr);
  }
  if (spyArea_ && spyArea_->Source()) spyArea_->Source()->OnMotionDetected = nullptr;
  spyArea_ = nullptr;
  // The windows below belong to the application in spirit; here they go with
  // the mirror. The workspace first: it stops the grab thread and may still
  // read its borrowed controls, which now live in the settings window.
  delete workspace_.data();
  delete aboutBox_;
  delete wizard_.data();
  delete frmEdit_.data();
  FreeCpuMeter(ProgramCpuMeter);
  ProgramCpuMeter = nullptr;
}

void TfrmMirror::CreateComponents() {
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
  const QRegion region = RegionFromMask(mask);
  if (!region.isEmpty()) setMask(region);

  sDest_ = new QFrame(this);
  sDest_->setObjectName(QStringLiteral("sDest"));
  sDest_->setGeometry(9, 38, 378, 86);
  sDest_->setAutoFillBackground(true);
  QPalette silver = sDest_->palette();
  silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  sDest_->setPalette(silver);

  imgshow_ = new TMirrorImage(this, QStringLiteral("imgshow"), QRect(162, 128, 33, 25),
                              QStringLiteral(":/orvane/settings.png"));
  imgshowon_ = new TMirrorImage(this, QStringLiteral("imgshowon"), QRect(162, 128, 33, 25),
                                QStringLiteral(":/orvane/settings-on.png"));
  imgshowon_->setToolTip(QStringLiteral("Settings"));
  imgshowon_->hide();
  imgpower_ = new TMirrorImage(this, QStringLiteral("imgpower"), QRect(197, 128, 32, 26),
                               QStringLiteral(":/orvane/power.png"));
  recimg_ = new TMirrorImage(this, QStringLiteral("recimg"), QRect(228, 128, 25, 26),
                             QStringLiteral(":/orvane/activity.png"));
  gcpu_ = new TMirrorGauge(this, QStringLiteral("gcpu"), QRect(304, 128, 61, 8));
  gcpu_->setToolTip(
      QStringLiteral("Shows the CPU Load. Lower the Capture Resolution or the FPS in order to minimize the CPU load."));
  gMotion_ = new TMirrorGauge(this, QStringLiteral("gMotion"), QRect(33, 126, 61, 8));
  for (TMirrorGauge* gauge : {gcpu_, gMotion_}) {
    gauge->SetBackColor(kGaugeBackColor);
    gauge->SetColor(kGaugeColor);
    gauge->SetForeColor(kGaugeBarColor);
  }
  image1_ = new TMirrorImage(this, QStringLiteral("Image1"), QRect(144, 128, 17, 17));
  ledMotion_ = new TMirrorImage(this, QStringLiteral("ledMotion"), QRect(141, 130, 17, 17),
                                QStringLiteral(":/orvane/led.png"));
  ledMotion_->hide();

  bmps_[0] = PictureFromResource(QStringLiteral(":/orvane/frame.png"), 378, 86);
  bmps_[1] = PictureFromResource(QStringLiteral(":/orvane/mirror-mask.png"), 378, 86);
  // Both are shown and scaled with nearest sampling, the views' only kind.

  magnet_ = new TJvFormMagnet(this);
  magnet_->SetActive(true);

  tray_ = new TMirrorTray(this);
}

void TfrmMirror::CreateActions() {
  auto make = [this](const char* name, const QString& caption, void (TfrmMirror::*handler)()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    actions_ << action;
    return action;
  };
  QAction* actclose = make("actclose", QStringLiteral("&Quit"), &TfrmMirror::actcloseExecute);
  QAction* actMin = make("actMin", QStringLiteral("&Minimize on Tray"), &TfrmMirror::actMinExecute);
  QAction* actRestore = make("actRestore", QStringLiteral("&Restore"), &TfrmMirror::actRestoreExecute);
  QAction* actSettings = make("actSettings", QStringLiteral("&Settings"), &TfrmMirror::actSettingsExecute);
  QAction* action1 = make("Action1", QStringLiteral("&About"), &TfrmMirror::Action1Execute);
  QAction* actstillbk =
      make("actstillbk", QStringLiteral("Against a Predefined Background"), &TfrmMirror::actstillbkExecute);
  QAction* acteframe = make("acteframe", QStringLiteral("Against Last Frame"), &TfrmMirror::acteframeExecute);
  QAction* actnodetection =
      make("actnodetection", QStringLiteral("No Motion Detection"), &TfrmMirror::actnodetectionExecute);
  QAction* actshowinfo =
      make("actshowinfo", QStringLiteral("Show Detection Vectors"), &TfrmMirror::actshowinfoExecute);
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

  QSystemTrayIcon* icon = tray_->Icon();
  icon->setContextMenu(poptray_);
  connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) {
      poptray_->popup(QCursor::pos());
    } else if (reason == QSystemTrayIcon::DoubleClick) {
      if (hiddenToTray_)
        RestoreFromTray();
      else
        HideToTray();
    }
  });
  icon->show();
}

void TfrmMirror::CreateTimers() {
  auto make = [this](const char* name, int interval, bool singleShot, void (TfrmMirror::*handler)()) {
    auto* timer = new QTimer(this);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setInterval(interval);
    timer->setSingleShot(singleShot);
    connect(timer, &QTimer::timeout, this, handler);
    return timer;
  };
  startuptmr_ = make("startuptmr", 1000, true, &TfrmMirror::startuptmrTimer);
  tmrrec_ = make("tmrrec", 500, false, &TfrmMirror::tmrrecTimer);
  tmrrec_->start();  // enabled by design; creation turns it off
  ledmotiontimer_ = make("ledmotiontimer", 200, true, &TfrmMirror::ledmotiontimerTimer);
  reStartActionsTimer_ = make("ReStartActionsTimer", 1000, true, &TfrmMirror::ReStartActionsTimerTimer);
  aboutBox_ = new TAboutBox();
  ShowModal = [](TAboutBox* box) { box->exec(); };
}

void TfrmMirror::FormCreate(TDeviceSources sources) {
  CreateComponents();
  CreateActions();
  CreateTimers();

  // 1. Double buffering: every Qt widget paints through a back buffer already.
  // 2.
  ledMotion_->setToolTip(QStringLiteral("Motion LED\rClick to Auto calibrate the motion sensor.\r"
                                        "Double-Click to open the Calibration window.")
                             .replace(QLatin1Char('\r'), QLatin1Char('\n')));
  // 3. The workspace, hidden, in embedded mode. It opens no property page of its own here.
  workspace_ = new TCorvinaForm(std::move(sources));
  // A shown workspace restores its stored properties on its first showing;
  // this one is never shown, and closing it saves them, so restore them now:
  // otherwise every run of the mirror would overwrite the workspace
  // program's own layout with the defaults.
  try {
    workspace_->RestoreStoredProperties();
  } catch (const std::exception& e) {
    qCWarning(lcMirror) << "The workspace's stored properties were not read:" << e.what();
  }
  // The source is the mirror's choice ("Connection", "ModeId"): with the
  // workspace's own device in its picker, its start step would open that
  // device half a second before the mirror opens its own.
  workspace_->cbDevices()->setEditText(QString());
  workspace_->cbModes()->setEditText(QString());
  workspace_->SetEmbedded(true);
  // 4. The calibration window, hidden.
  wizard_ = new TfrmAreaMotionWizard();
  wizard_->hide();
  wizard_->SetMagnetMainWindow(this);
  workspace_->SetMotionWizard(wizard_);
  // 5. The settings window, hidden.
  frmEdit_ = new TfrmEdit();
  frmEdit_->hide();
  frmEdit_->JvFormMagnet1()->SetMainWindow(this);
  // The camera and format dialogs belong to the settings window, where their
  // buttons now are: owned by the hidden form, or by none, they would open
  // behind the always-on-top settings window.
  if (workspace_->Capture()) workspace_->Capture()->SetParentWindow(frmEdit_);
  // 6.-8. Borrow the views and the source controls.
  PlaceOnShape(DestView(), sDest_);
  DestView()->SetPopupMenu(poptray_);
  PlaceOnShape(workspace_->SrcView(), frmEdit_->sSrc());
  workspace_->SrcView()->SetPopupMenu(nullptr);
  PlaceOnShape(workspace_->cbDevices(), frmEdit_->sDevices());
  PlaceOnShape(workspace_->btnSrcCfg(), frmEdit_->sDevicesCfg());
  PlaceOnShape(workspace_->cbModes(), frmEdit_->sModes());
  PlaceOnShape(workspace_->btnModeCfg(), frmEdit_->sModeCfg());
  PlaceOnShape(workspace_->cbFramerate(), frmEdit_->sFramerate());
  // The recorder's picture follows the composition view wherever it lives.
  // 9. The mask of every area made from now on.
  workspace_->SetMaskFromBitmap(bmps_[1]);
  // 10.
  workspace_->cbFramerate()->setText(QStringLiteral("25"));
  // 11. The frame picture until the first camera frame.
  DestView()->SetBitmap(bmps_[0]);
  // 12.
  frmEdit_->SetVisibilityCallback([this](QObject* sender, bool visible) { SettingsVisibilityChanged(sender, visible); });
  frmEdit_->OnFlipChanged = [this](bool checked) {
    settings_.flip.Set(checked);
    if (spyArea_ && spyArea_->Dest()) spyArea_->Dest()->SetFlipH(checked);
  };
  // 13. Double-clicking the mirror picture hides the program (instead of loading a picture).
  disconnect(DestView(), &TImgView32::DoubleClicked, workspace_, nullptr);
  connect(DestView(), &TImgView32::DoubleClicked, this, &TfrmMirror::HideToTray);
  // 14.
  workspace_->OnFirstFrame = [this](const TBitmap32&) { BuildSpyArea(); };
  HookAreaRemoval();
  HookSourceChoices();
  // 15.
  SetLiveBlink(false);
  // 16.
  LoadPlacement();
  // 17.
  startuptmr_->start();
  // 18.
  tray_->SetIconIndex(1);
  ShowEarlierSaveFailure();
}

void TfrmMirror::HookAreaRemoval() {
  TTransferAreas* areas = workspace_->Areas();
  if (!areas) return;
  // Chained in front of the workspace's own handlers, which stay as they were.
  // The area's values outlive it: the next first frame rebuilds it from them.
  auto removed = areas->OnAreaRemoved;
  areas->OnAreaRemoved = [this, removed](TTransferArea* area) {
    if (area == spyArea_) {
      KeepSpyAreaValues();
      spyArea_ = nullptr;
    }
    if (removed) removed(area);
  };
  auto cleared = areas->OnAreasCleared;
  areas->OnAreasCleared = [this, cleared] {
    spyArea_ = nullptr;
    if (cleared) cleared();
  };
}

void TfrmMirror::HookSourceChoices() {
  // Only the user's choices count: the pickers are emptied and filled by the
  // program at start, and must not be taken for a choice then.
  connect(workspace_, &TCorvinaForm::DeviceChosen, this, [this] {
    settings_.connection.Set(workspace_->cbDevices()->currentText());
    settings_.modeId.Set(workspace_->cbModes()->currentIndex());
  });
  connect(workspace_, &TCorvinaForm::FormatChosen, this,
          [this] { settings_.modeId.Set(workspace_->cbModes()->currentIndex()); });
  connect(workspace_, &TCorvinaForm::RateEdited, this,
          [this] { settings_.fps.Set(workspace_->cbFramerate()->text()); });
}

TImgView32* TfrmMirror::DestView() const { return workspace_ ? workspace_->DestView() : nullptr; }

QAction* TfrmMirror::Action(const QString& name) const {
  for (QAction* a : actions_)
    if (a->objectName() == name) return a;
  return nullptr;
}

TRect TfrmMirror::BoundsRect() const { return WindowBounds(this); }

void TfrmMirror::PlaceOnShape(QWidget* control, QWidget* shape) {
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

void TfrmMirror::LoadPlacement() {
  TMirrorStore& reg = *reg_;
  const TRect bounds = BoundsRect();
  const TRect editBounds = ToRect(frmEdit_->frameGeometry());
  // The watched rectangles' defaults come from the views as placed.
  const int w = workspace_->SrcView()->width();
  const int h = workspace_->SrcView()->height();
  settings_.LoadPlacement(reg, bounds, editBounds, MakeRect(0, h / 2 - 40, w, h / 2 + 40),
                          MakeRect(0, 0, DestView()->width(), DestView()->height()));
  // The size is the mask's; only the place is taken. Not moving at all when
  // nothing is stored leaves the placing to the window system.
  const TRect& main = settings_.main.Value();
  if ((main.Left != bounds.Left || main.Top != bounds.Top) &&
      ReachableOnScreen(QRect(main.Left, main.Top, bounds.Width(), bounds.Height())))
    move(main.Left, main.Top);
  // Only left and top; the settings window keeps its designed size.
  const TRect& edit = settings_.edit.Value();
  if ((edit.Left != editBounds.Left || edit.Top != editBounds.Top) &&
      ReachableOnScreen(QRect(edit.Left, edit.Top, editBounds.Width(), editBounds.Height())))
    frmEdit_->move(edit.Left, edit.Top);
  // Without running the box's handler.
  frmEdit_->SetUpdatingFlip(true);
  frmEdit_->cbflip()->setChecked(settings_.flip.Value());
  frmEdit_->SetUpdatingFlip(false);
}

void TfrmMirror::KeepSpyAreaValues() {
  if (!spyArea_) return;
  settings_.source.Set(spyArea_->Source()->FrameBounds());
  settings_.dest.Set(spyArea_->Dest()->FrameBounds());
  settings_.script.Set(QString::fromStdString(spyArea_->Source()->ActionString()));
}

void TfrmMirror::SaveSettings() {
  KeepSpyAreaValues();
  settings_.main.Set(BoundsRect());
  settings_.edit.Set(WindowBounds(frmEdit_));
  settings_.threshold.reset();
  if (GrabThread) settings_.threshold = GrabThread->FrameThreshold();
  TMirrorStore& reg = *reg_;
  settings_.Save(reg);
  QString reason;
  if (!reg.Flush(&reason)) save_failure::Report(QString::fromLatin1(kMirrorSettingsApplication), reason);
}

void TfrmMirror::ShowEarlierSaveFailure() {
  const std::optional<QString> reason = save_failure::Take(QString::fromLatin1(kMirrorSettingsApplication));
  if (!reason) return;
  const QString text = QStringLiteral("The settings could not be saved when Orvane last closed: %1").arg(*reason);
  qCWarning(lcMirror).noquote() << text;
  tray_->ShowBalloon("Orvane", text.toStdString(), 10000);
}

// ---- start-up and the watched area -----------------------------------------------------------------

void TfrmMirror::startuptmrTimer() {
  startuptmr_->stop();
  FreeCpuMeter(ProgramCpuMeter);
  ProgramCpuMeter = CreateCpuMeter(static_cast<uint32_t>(getpid()));
  settings_.LoadStartUp(*reg_, workspace_->cbDevices()->currentText());
  workspace_->SelectSource(settings_.connection.Value(), settings_.modeId.Value(), settings_.fps.Value());
  if (workspace_->cbDevices()->currentText().isEmpty()) {
    workspace_->cbDevices()->setEditText(QString::fromLatin1(kPrompt));
    const QRect mirror = frameGeometry();
    frmEdit_->move(mirror.x(), mirror.y() + mirror.height());
    frmEdit_->show();
  }
}

void TfrmMirror::BuildSpyArea() {
  TfrmAreaMotionWizard* wizard = wizard_;
  if (!wizard || !workspace_) return;
  // 1.
  wizard->hide();
  // Making the area current shows the calibration window; on the first frame
  // it is still a window of its own, moved into the settings window a moment
  // later (below), so it is kept from flashing up on the screen meanwhile.
  struct TOffScreen {
    QWidget* w;
    explicit TOffScreen(QWidget* widget) : w(widget) {
      if (w) w->setAttribute(Qt::WA_DontShowOnScreen, true);
    }
    ~TOffScreen() { Release(); }
    void Release() {
      if (w) w->setAttribute(Qt::WA_DontShowOnScreen, false);
      w = nullptr;
    }
  } offScreen(wizard->isWindow() ? wizard : nullptr);
  // 2. Making it current binds the calibration window and shows it.
  // The rectangles as the user last set them in this session.
  TTransferArea* area =
      workspace_->CreateArea(QStringLiteral("SpyArea"), settings_.source.Value(), settings_.dest.Value());
  spyArea_ = area;
  if (!area) return;
  TSourceCopyArea* source = area->Source();
  TDestCopyArea* dest = area->Dest();
  // Becoming current switched the histogram drawing on; it follows the
  // settings window, the only place it can be seen (it costs a tenth of the
  // program's time per frame).
  source->SetDisplayMotion(settingsVisible_);
  // 3.-7.
  dest->SetFlipH(frmEdit_->cbflip()->isChecked());
  source->SetSuspendMotionAction(true);
  dest->SetAlpha(192);
  area->SetOptimizeLevel(1);
  dest->SetLocked(true);
  dest->SetSelectionVisible(false);
  // 8.
  if (dest->Selection()) dest->Selection()->setToolTip(QStringLiteral("Area to watch"));
  if (source->Selection())
    source->Selection()->setToolTip(QStringLiteral("Drag/Resize to set the watching area while observing the mirror."));
  // 9.
  source->OnAreaChanged = [this](TCopyArea*) { WatchAreaChanged(); };
  WatchAreaChanged();
  // 10., 11.
  dest->SetLabelVisible(false);
  source->SetLabelVisible(false);
  if (dest->Selection()) {
    dest->Selection()->SetPopUpMenu(nullptr);
  }
  if (source->Selection()) source->Selection()->SetPopUpMenu(nullptr);
  if (dest->Selection()) dest->Selection()->OnClick = nullptr;
  // 12., 13.
  source->SetOptimizeLevel(2);
  source->Setbip(false);
  source->OnMotionDetected = [this](TCopyArea* sender, TChangeVector changes, const TBitmap32& picture) {
    SpyMotionDetected(sender, changes, picture);
  };
  // 14. The calibration window moves into the settings window, its pages along the bottom.
  wizard->hide();
  offScreen.Release();
  PlaceOnShape(wizard, frmEdit_->shpMotion());
  wizard->show();
  PlaceOnShape(wizard->pages(), frmEdit_->shpScript());
  // 15.-17.
  // Read from the store on every first frame; what the user changed in this
  // session wins over it.
  settings_.LoadArea(*reg_);
  source->SetActionString(settings_.script.Value().toStdString());
  // The editor was filled when the area became current, before it had its script.
  wizard->ShowScript();
  SetDetectionMode(settings_.detectionMode.Value());
  Action(QStringLiteral("actshowinfo"))->setChecked(settings_.osd.Value());
  // 18.
  if (source->MotionAction()) source->MotionAction()->SetTrayIcon(tray_);
  // 19.
  if (wizard->imgPreview()) wizard->imgPreview()->hide();
  source->SetPreviewBitmap(nullptr);
  // 20.
  reStartActionsTimer_->start();
}

void TfrmMirror::SetDetectionMode(int mode) {
  switch (mode) {
    case 1:
      Action(QStringLiteral("actstillbk"))->trigger();
      break;
    case 2:
      Action(QStringLiteral("acteframe"))->trigger();
      break;
    default:
      Action(QStringLiteral("actnodetection"))->trigger();
      break;
  }
}

void TfrmMirror::WatchAreaChanged() {
  if (!spyArea_) return;
  settings_.source.Set(spyArea_->Source()->FrameBounds());
  settings_.dest.Set(spyArea_->Dest()->FrameBounds());
  if (GrabThread) GrabThread->SetWatchRect(spyArea_->Source()->BitmapRect());
}

void TfrmMirror::SettingsVisibilityChanged(QObject*, bool visible) {
  imgshowon_->setVisible(visible);
  settingsVisible_ = imgshowon_->isVisibleTo(this);
  if (spyArea_) spyArea_->Source()->SetDisplayMotion(visible);
}

// ---- the controls ----------------------------------------------------------------------------------

void TfrmMirror::SetLiveBlink(bool on) {
  if (on) {
    tmrrec_->start();
  } else {
    tmrrec_->stop();
    recimg_->hide();
  }
}

void TfrmMirror::LightMotionLed() {
  ledMotion_->show();
  // A running timer keeps its count: during motion the LED blinks at its pace.
  if (!ledmotiontimer_->isActive()) ledmotiontimer_->start();
}

void TfrmMirror::SpyMotionDetected(TCopyArea*, const TChangeVector&, const TBitmap32&) { LightMotionLed(); }

void TfrmMirror::ledmotiontimerTimer() {
  ledmotiontimer_->stop();
  ledMotion_->hide();
}

void TfrmMirror::ShowCpuLoad(float load) {
  gcpu_->SetProgress(static_cast<int>(std::clamp<int64_t>(RoundHalfEven(static_cast<double>(load)), 0, 100)));
  gcpu_->SetForeColor(gcpu_->Progress() > 75 ? kGaugeBusyColor : kGaugeBarColor);
}

void TfrmMirror::tmrrecTimer() {
  recimg_->setVisible(!recimg_->isVisibleTo(this));
  tray_->SetIconIndex(recimg_->isVisibleTo(this) ? 2 : 1);
  if (ProgramCpuMeter) ShowCpuLoad(ReadCpuLoad(ProgramCpuMeter));
  if (settingsVisible_) {
    workspace_->SrcView()->ScheduleRepaint();
    DestView()->ScheduleRepaint();
  }
  gMotion_->SetMaxValue(100);
  if (GrabThread)
    gMotion_->SetProgress(static_cast<int>(
        std::clamp<int64_t>(RoundHalfEven(static_cast<double>(GrabThread->Changes().Vector)), 0, 100)));
}

void TfrmMirror::ReStartActionsTimerTimer() {
  reStartActionsTimer_->stop();
  if (spyArea_) {
    spyArea_->Source()->SetSuspendMotionAction(false);
    workspace_->SelectArea(spyArea_);
    if (spyArea_) spyArea_->Source()->SetDisplayMotion(settingsVisible_);
  }
  tray_->ShowBalloon("Orvane", "Detection Started!", 3000);
  SetLiveBlink(true);
}

void TfrmMirror::imgshowClick() {
  if (settingsVisible_)
    frmEdit_->hide();
  else
    frmEdit_->show();
  QCoreApplication::processEvents();
}

void TfrmMirror::ledMotionClick() {
  if (wizard_) wizard_->AutoCalibrate();
}

void TfrmMirror::ledMotionDblClick() {
  if (wizard_) wizard_->show();
}

void TfrmMirror::HideToTray() {
  if (hiddenToTray_) return;
  // Without a tray to come back from, the taskbar keeps the program reachable.
  if (!QSystemTrayIcon::isSystemTrayAvailable() || !tray_->Icon()->isVisible()) {
    showMinimized();
    return;
  }
  hiddenToTray_ = true;
  settingsBeforeTray_ = settingsVisible_;
  if (settingsBeforeTray_) frmEdit_->hide();
  hide();
}

void TfrmMirror::RestoreFromTray() {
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

void TfrmMirror::actcloseExecute() { close(); }
void TfrmMirror::actMinExecute() { HideToTray(); }
void TfrmMirror::actRestoreExecute() { RestoreFromTray(); }
void TfrmMirror::actSettingsExecute() { frmEdit_->setVisible(true); }
void TfrmMirror::Action1Execute() {
  if (ShowModal) ShowModal(aboutBox_);
}

void TfrmMirror::actnodetectionExecute() {
  if (GrabThread) GrabThread->SetDetection(false);
  Action(QStringLiteral("actnodetection"))->setChecked(true);
  settings_.detectionMode.Set(0);
}

void TfrmMirror::actstillbkExecute() {
  if (GrabThread) {
    GrabThread->SetDetection(true);
    GrabThread->SetReferenceInterval(0);
    GrabThread->SetTakeReference(true);
  }
  Action(QStringLiteral("actstillbk"))->setChecked(true);
  settings_.detectionMode.Set(1);
}

void TfrmMirror::acteframeExecute() {
  if (GrabThread) {
    GrabThread->SetDetection(true);
    GrabThread->SetReferenceInterval(1);
  }
  Action(QStringLiteral("acteframe"))->setChecked(true);
  settings_.detectionMode.Set(2);
}

void TfrmMirror::actshowinfoExecute() {
  // The action has toggled its own check mark already.
  settings_.osd.Set(Action(QStringLiteral("actshowinfo"))->isChecked());
}

// ---- hit test, dragging and clicks -----------------------------------------------------------------

int TfrmMirror::HitTest(int computed, const QPoint& client) {
  for (QWidget* control : {static_cast<QWidget*>(imgshow_), static_cast<QWidget*>(imgpower_),
                           static_cast<QWidget*>(gcpu_), static_cast<QWidget*>(ledMotion_)}) {
    // Bounds count whether or not the control shows.
    if (StrictlyInside(control->geometry(), client)) {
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

QWidget* TfrmMirror::ControlAt(const QPoint& client) const {
  // Topmost first, as they lie on the window.
  for (QWidget* control :
       {static_cast<QWidget*>(ledMotion_), static_cast<QWidget*>(image1_), static_cast<QWidget*>(imgshowon_),
        static_cast<QWidget*>(imgshow_), static_cast<QWidget*>(imgpower_), static_cast<QWidget*>(gcpu_)}) {
    if (control->isVisibleTo(this) && control->geometry().contains(client)) return control;
  }
  return nullptr;
}

void TfrmMirror::ClickControl(QWidget* control) {
  if (control == imgshow_ || control == imgshowon_)
    imgshowClick();
  else if (control == imgpower_)
    HideToTray();
  else if (control == ledMotion_ || control == image1_)
    ledMotionClick();
}

void TfrmMirror::mousePressEvent(QMouseEvent* event) {
  pressedControl_ = nullptr;
  doubleClicked_ = false;
  const QPoint p = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return;
  if (HitTest(HTCLIENT, p) == HTCAPTION) {
    QWindow* window = windowHandle();
    if (window && window->startSystemMove()) return;
    manualDrag_ = true;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    return;
  }
  pressedControl_ = ControlAt(p);
}

void TfrmMirror::mouseMoveEvent(QMouseEvent* event) {
  if (manualDrag_) {
    const QPoint target = event->globalPosition().toPoint() - dragOffset_;
    move(magnet_->Active() ? magnet_->Snapped(QRect(target, frameGeometry().size())) : target);
    return;
  }
  HitTest(HTCLIENT, event->position().toPoint());
}

void TfrmMirror::mouseReleaseEvent(QMouseEvent* event) {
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
  if (pressed && HitTest(HTCLIENT, p) == HTCLIENT && ControlAt(p) == pressed) ClickControl(pressed);
}

void TfrmMirror::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  if (HitTest(HTCLIENT, p) != HTCLIENT) return;
  QWidget* control = ControlAt(p);
  if (control == ledMotion_ || control == image1_) {
    doubleClicked_ = true;
    ledMotionDblClick();
  }
}

void TfrmMirror::contextMenuEvent(QContextMenuEvent* event) {
  const QPoint p = event->pos();
  for (QWidget* control : {static_cast<QWidget*>(imgpower_), static_cast<QWidget*>(imgshowon_),
                           static_cast<QWidget*>(gcpu_), static_cast<QWidget*>(gMotion_)}) {
    if (control->isVisibleTo(this) && control->geometry().contains(p)) {
      poptray_->popup(event->globalPos());
      return;
    }
  }
}

bool TfrmMirror::event(QEvent* event) {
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

void TfrmMirror::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (!skin_.isNull()) painter.drawPixmap(0, 0, skin_);
}

void TfrmMirror::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Form glue: a settings window that sits against the mirror moves with it.
  const QPoint now = pos();
  if (lastPos_ != QPoint() && frmEdit_ && frmEdit_->isVisible() && now != lastPos_) {
    const QRect old(lastPos_, frameGeometry().size());
    const TRect edit = WindowBounds(frmEdit_);
    const bool below = edit.Top == old.y() + old.height();
    const bool above = edit.Bottom == old.y();
    const bool beside = edit.Left == old.x() + old.width() || edit.Right == old.x();
    if (below || above || beside) frmEdit_->move(QPoint(edit.Left, edit.Top) + (now - lastPos_));
  }
  lastPos_ = now;
}

// ---- closing ---------------------------------------------------------------------------------------

void TfrmMirror::closeEvent(QCloseEvent* event) {
  if (!closed_) {
    closed_ = true;
    FormClose();
  }
  event->accept();
  emit Closed();
}

void TfrmMirror::FormClose() {
  // A script typed but not yet handed over is the user's latest version.
  if (wizard_ && spyArea_ && wizard_->BoundSource() == spyArea_->Source()) wizard_->CommitScript();
  try {
    SaveSettings();
  } catch (const std::exception& e) {
    qCWarning(lcMirror) << "Saving the settings failed:" << e.what();
  } catch (...) {
  }
  try {
    if (workspace_) workspace_->close();
  } catch (...) {
  }
}
