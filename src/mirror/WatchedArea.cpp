#include "mirror/WatchedArea.h"

#include <QCheckBox>
#include <QTimer>

#include "mirror/MirrorSettings.h"
#include "mirror/MirrorSettingsWindow.h"
#include "mirror/MirrorTray.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "model/ScriptEngine.h"
#include "model/TransferArea.h"
#include "ui/AreaFrames.h"
#include "ui/CalibrationPanel.h"
#include "ui/FitImageView.h"
#include "ui/SelectionFrame.h"
#include "ui/WindowFrame.h"
#include "workspace/WorkspaceWindow.h"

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

WatchedArea::WatchedArea(const Parts& parts, QObject* parent) : QObject(parent), parts_(parts) {
  scriptStartTimer_ = new QTimer(this);
  scriptStartTimer_->setInterval(1000);
  scriptStartTimer_->setSingleShot(true);
  connect(scriptStartTimer_, &QTimer::timeout, this, &WatchedArea::startScripts);

  AreaList* areas = parts_.workspace->areas();
  // The area's values outlive it: the next first frame rebuilds it from them.
  connect(areas, &AreaList::areaRemoved, this, [this](TransferArea* area) {
    if (area != area_) return;
    keepValues();
    area_ = nullptr;
  });
  connect(areas, &AreaList::areasCleared, this, [this] { area_ = nullptr; });
}

WatchedArea::~WatchedArea() {
  if (area_ && area_->source()) area_->source()->onMotionDetected = nullptr;
}

FrameMotion& WatchedArea::frameMotion() const { return parts_.workspace->pipeline()->frameMotion(); }

void WatchedArea::build() {
  CalibrationPanel* panel = parts_.calibrationPanel;
  panel->hide();
  // Making the area current shows the calibration panel; on the first frame
  // it is still a window of its own, moved into the settings window a moment
  // later, so it is kept from flashing up on the screen meanwhile.
  OffScreen offScreen(panel->isWindow() ? panel : nullptr);
  // The rectangles as the user last set them in this session.
  const MirrorSettings& settings = *parts_.settings;
  area_ = parts_.workspace->createArea(QStringLiteral("SpyArea"), settings.source.value(), settings.dest.value());
  if (!area_) return;
  configure(*area_);
  panel->hide();
  offScreen.release();
  placeCalibrationPanel();
  restoreValues(*area_);
  scriptStartTimer_->start();
  emit built();
}

void WatchedArea::configure(TransferArea& area) {
  CopyArea* source = area.source();
  CopyArea* dest = area.dest();
  AreaFrames* frames = parts_.workspace->frames();
  // Becoming current switched the histogram drawing on; it follows the
  // settings window, the only place it can be seen (it costs a tenth of the
  // program's time per frame).
  source->setDisplayMotion(histogramShown_);
  // The mirror picture: flipped as the box says, a little transparent, the
  // colour pipeline off, and fixed to the whole picture.
  dest->setFlipH(parts_.settingsWindow->flipBox()->isChecked());
  source->setScriptSuspended(true);
  dest->setAlpha(192);
  area.setOptimizeLevel(1);
  dest->setLocked(true);
  frames->setSelectionVisible(dest, false);
  if (SelectionFrame* frame = frames->frame(dest)) frame->setToolTip(QStringLiteral("Area to watch"));
  if (SelectionFrame* frame = frames->frame(source))
    frame->setToolTip(QStringLiteral("Drag/Resize to set the watching area while observing the mirror."));
  connect(source, &CopyArea::geometryChanged, this, &WatchedArea::takeGeometry);
  takeGeometry();
  frames->setLabelVisible(dest, false);
  frames->setLabelVisible(source, false);
  frames->setPopupMenu(dest, nullptr);
  frames->setPopupMenu(source, nullptr);
  source->setOptimizeLevel(2);
  source->onMotionDetected = [this](CopyArea*, const ChangeVector&, const Image&) { emit motionDetected(); };
}

void WatchedArea::placeCalibrationPanel() {
  // The calibration panel moves into the settings window, its pages along the bottom.
  CalibrationPanel* panel = parts_.calibrationPanel;
  placeOnShape(panel, parts_.settingsWindow->calibrationShape());
  panel->show();
  placeOnShape(panel->pages(), parts_.settingsWindow->scriptShape());
}

void WatchedArea::restoreValues(TransferArea& area) {
  CopyArea* source = area.source();
  MirrorSettings& settings = *parts_.settings;
  // Read from the store on every first frame; what the user changed in this
  // session wins over it.
  settings.loadArea(*parts_.store);
  source->setScript(settings.script.value().toStdString());
  // The editor was filled when the area became current, before it had its script.
  parts_.calibrationPanel->showScript();
  if (source->scriptEngine()) source->scriptEngine()->setTrayIcon(parts_.tray);
  // The background preview means nothing for the mirror.
  if (FitImageView* preview = parts_.calibrationPanel->backgroundView()) preview->hide();
  source->setPreviewImage(nullptr);
}

void WatchedArea::startScripts() {
  if (area_) {
    area_->source()->setScriptSuspended(false);
    parts_.workspace->selectArea(area_);
    if (area_) {
      area_->source()->setDisplayMotion(histogramShown_);
      // Becoming current bound the calibration panel's preview again; the
      // mirror never shows it, so the background need not be cut each frame.
      area_->source()->setPreviewImage(nullptr);
    }
  }
  emit detectionStarted();
}

void WatchedArea::keepValues() {
  if (!area_) return;
  MirrorSettings& settings = *parts_.settings;
  settings.source.set(area_->source()->frameBounds());
  settings.dest.set(area_->dest()->frameBounds());
  settings.script.set(QString::fromStdString(area_->source()->script()));
}

void WatchedArea::takeGeometry() {
  if (!area_) return;
  parts_.settings->source.set(area_->source()->frameBounds());
  parts_.settings->dest.set(area_->dest()->frameBounds());
  frameMotion().setWatchRect(area_->source()->bitmapRect());
}

void WatchedArea::setFlip(bool flipped) {
  if (area_ && area_->dest()) area_->dest()->setFlipH(flipped);
}

void WatchedArea::setHistogramShown(bool shown) {
  histogramShown_ = shown;
  if (area_) area_->source()->setDisplayMotion(shown);
}
