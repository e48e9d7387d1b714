#include "ui/CalibrationPanel.h"

#include "ui/WindowMagnet.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMoveEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#include "model/ScriptFile.h"
#include "model/TransferArea.h"
#include "engine/Rounding.h"
#include "engine/ScriptText.h"
#include "ui/ColorTrackBar.h"
#include "ui/FitImageView.h"
#include "ui/ScriptEditor.h"
#include "platform/MidiOutput.h"
#include "ui_CalibrationPanel.h"

namespace {

// Keeps a widget's distances to its parent's right and bottom edges when the
// parent is resized, whichever parent it has at the time: the page control is
// anchored on all sides, and the mirror later moves it into another window.
// Qt delivers a hidden widget's resize only when it is shown, with no old
// size, so the parent size last seen is kept here rather than read from the event.
class AnchorAllSides : public QObject {
 public:
  explicit AnchorAllSides(QWidget* widget) : QObject(widget), widget_(widget) {
    widget->installEventFilter(this);
    attach(widget->parentWidget());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget_ && event->type() == QEvent::ParentChange) {
      attach(widget_->parentWidget());
    } else if (watched == parent_ && event->type() == QEvent::Resize && widget_) {
      follow();
    }
    return false;
  }

 private:
  void attach(QWidget* parent) {
    if (parent_) parent_->removeEventFilter(this);
    parent_ = parent;
    if (!parent_) return;
    parent_->installEventFilter(this);
    parentSize_ = parent_->size();
    record();
  }

  // The distances as they are now, against the parent size last seen.
  void record() {
    const QRect g = widget_->geometry();
    right_ = parentSize_.width() - (g.x() + g.width());
    bottom_ = parentSize_.height() - (g.y() + g.height());
    applied_ = g;
  }

  void follow() {
    // Someone placed the widget since: its new distances count from now on.
    if (widget_->geometry() != applied_) record();
    parentSize_ = parent_->size();
    QRect g = widget_->geometry();
    g.setWidth(std::max(0, parentSize_.width() - g.x() - right_));
    g.setHeight(std::max(0, parentSize_.height() - g.y() - bottom_));
    widget_->setGeometry(g);
    applied_ = g;
  }

  QPointer<QWidget> widget_;
  QPointer<QWidget> parent_;
  QSize parentSize_;
  QRect applied_;
  int right_ = 0;
  int bottom_ = 0;
};

// The six 16 x 16 tool bar glyphs, in the order of their icon numbers:
// load, save, clear, run, load favourites, save favourites.
QIcon toolIcon(int index) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  const QColor ink(40, 40, 40);
  auto folder = [&p, &ink] {
    p.setPen(ink);
    p.setBrush(QColor(240, 200, 80));
    p.drawPolygon(QPolygonF({QPointF(1.5, 4.5), QPointF(6.5, 4.5), QPointF(7.5, 6.5), QPointF(14.5, 6.5),
                             QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
  };
  auto disk = [&p, &ink] {
    p.setPen(ink);
    p.setBrush(QColor(70, 110, 190));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
  };
  auto star = [&p](const QColor& fill) {
    QPainterPath path;
    path.moveTo(8, 1);
    path.lineTo(10, 6);
    path.lineTo(15, 6);
    path.lineTo(11, 9);
    path.lineTo(12.5, 14.5);
    path.lineTo(8, 11.5);
    path.lineTo(3.5, 14.5);
    path.lineTo(5, 9);
    path.lineTo(1, 6);
    path.lineTo(6, 6);
    path.closeSubpath();
    p.setPen(QColor(120, 90, 0));
    p.setBrush(fill);
    p.drawPath(path);
  };
  switch (index) {
    case 0: folder(); break;
    case 1: disk(); break;
    case 2:
      p.setPen(QPen(QColor(200, 30, 30), 2.5));
      p.drawLine(QPointF(3, 3), QPointF(13, 13));
      p.drawLine(QPointF(13, 3), QPointF(3, 13));
      break;
    case 3:
      p.setPen(ink);
      p.setBrush(QColor(40, 160, 60));
      p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
      break;
    case 4:
      star(QColor(250, 210, 60));
      p.setPen(QPen(QColor(40, 120, 40), 2));
      p.drawLine(QPointF(12, 10), QPointF(12, 15));
      break;
    default:
      star(QColor(250, 210, 60));
      p.setPen(QPen(QColor(70, 110, 190), 2));
      p.drawLine(QPointF(10, 14), QPointF(15, 14));
      break;
  }
  return QIcon(pixmap);
}

const QColor kMotionLabelText(42, 42, 42);
const QColor kSliderArrow(255, 128, 0);
const QColor kSliderGradient(255, 57, 0);

}  // namespace

CalibrationPanel::CalibrationPanel(QWidget* parent, std::unique_ptr<MidiDeviceOutput> midiOutput)
    : QWidget(parent), ui_(std::make_unique<Ui::CalibrationPanel>()), mo_(std::move(midiOutput)) {
  if (!mo_) mo_ = std::make_unique<RtMidiOutput>();
  ui_->setupUi(this);
  magnet_ = new WindowMagnet(this);
  magnet_->setMagnetDistance(kMagnetDistance);

  dialogRunner_ = [](QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
  };
  messageBox_ = [this](const QString& text) { QMessageBox::information(this, QCoreApplication::applicationName(), text); };

  // Views: black, the histogram at scale 1 from the top-left corner (its
  // picture is the view's size), the preview centred and fitted.
  ui_->histogramView->setBackground(Qt::black);
  ui_->backgroundView->setBackground(Qt::black);
  ui_->backgroundView->raise();

  QPalette sensorPalette = ui_->motionLabel->palette();
  sensorPalette.setColor(QPalette::Window, Qt::black);
  sensorPalette.setColor(QPalette::WindowText, kMotionLabelText);
  ui_->motionLabel->setPalette(sensorPalette);

  ColorTrackBar* slider = ui_->thresholdSlider;
  slider->setMin(0);
  slider->setMax(100);
  slider->setPosition(66);
  slider->setArrowColor(kSliderArrow);
  slider->setGradientColor(kSliderGradient);
  slider->onPosChange = [this](ColorTrackBar*) { thresholdSliderMoved(); };

  // Fonts here run wider than the design's: "Activate" grows to the left,
  // keeping its right edge, so its caption is not cut.
  QCheckBox* activate = ui_->showStatisticsBox;
  const int wanted = activate->sizeHint().width();
  if (wanted > activate->width())
    activate->setGeometry(activate->x() + activate->width() - wanted, activate->y(), wanted, activate->height());

  connect(ui_->resetButton, &QPushButton::clicked, this, &CalibrationPanel::resetPeaks);
  connect(ui_->showStatisticsBox, &QCheckBox::toggled, this, &CalibrationPanel::showStatisticsToggled);
  connect(ui_->minusHalfButton, &QPushButton::clicked, this, [this] { stepThreshold(-50); });
  connect(ui_->minusTenthButton, &QPushButton::clicked, this, [this] { stepThreshold(-10); });
  connect(ui_->minusHundredthButton, &QPushButton::clicked, this, [this] { stepThreshold(-1); });
  connect(ui_->autoButton, &QPushButton::clicked, this, &CalibrationPanel::autoCalibrate);
  connect(ui_->plusHundredthButton, &QPushButton::clicked, this, [this] { stepThreshold(1); });
  connect(ui_->plusTenthButton, &QPushButton::clicked, this, [this] { stepThreshold(10); });
  connect(ui_->plusHalfButton, &QPushButton::clicked, this, [this] { stepThreshold(50); });

  new AnchorAllSides(ui_->pages);
  ui_->pages->setCurrentWidget(ui_->scriptPage);

  // The tool bar: two buttons a row, in the order Save, Run / Load, Clear /
  // Load Favorites, Save Favorites; each action carries its icon number.
  const struct {
    QAction* action;
    int icon;
    QToolButton* button;
    void (CalibrationPanel::*handler)();
  } tools[] = {
      {ui_->saveAction, 1, ui_->saveButton, &CalibrationPanel::saveScript},
      {ui_->runAction, 3, ui_->runButton, &CalibrationPanel::runScript},
      {ui_->loadAction, 0, ui_->loadButton, &CalibrationPanel::loadScript},
      {ui_->clearAction, 2, ui_->clearButton, &CalibrationPanel::clearScript},
      {ui_->loadFavoritesAction, 4, ui_->loadFavoritesButton, &CalibrationPanel::loadFavorites},
      {ui_->saveFavoritesAction, 5, ui_->saveFavoritesButton, &CalibrationPanel::saveFavorites},
  };
  for (const auto& tool : tools) {
    tool.action->setIcon(toolIcon(tool.icon));
    tool.action->setToolTip(tool.action->text());
    tool.button->setDefaultAction(tool.action);
    connect(tool.action, &QAction::triggered, this, tool.handler);
  }

  ScriptEditor* editor = ui_->script;
  editorConnections_.push_back(connect(editor, &ScriptEditor::exit, this, &CalibrationPanel::scriptEditorLeft));
  editorConnections_.push_back(
      connect(editor, &QPlainTextEdit::textChanged, this, &CalibrationPanel::updateActions));

  // The combo box sits in the group's client area, below its caption.
  const QRect client = ui_->midiGroup->contentsRect();
  ui_->midiDeviceBox->move(7, client.top() + 5);
  ui_->midiStateLabel->move(180, client.top() + 9);
  ui_->midiDeviceBox->setEditText(QStringLiteral("midiDeviceBox"));
  // The user's choice: picking an entry, or typing a name and leaving the box.
  connect(ui_->midiDeviceBox, &QComboBox::activated, this, [this](int) { midiDeviceChosen(); });
  if (QLineEdit* edit = ui_->midiDeviceBox->lineEdit()) {
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
      if (!edit->isModified()) return;
      edit->setModified(false);
      midiDeviceChosen();
    });
  }

  autoc_ = new QTimer(this);
  autoc_->setObjectName(QStringLiteral("autoCalibrateTimer"));
  autoc_->setInterval(500);
  autoc_->setSingleShot(true);
  connect(autoc_, &QTimer::timeout, this, &CalibrationPanel::delayedAutoCalibrate);

  od_ = new QFileDialog(this);
  od_->setObjectName(QStringLiteral("openDialog"));
  od_->setWindowTitle(QStringLiteral("Load Motion Action Script"));
  od_->setAcceptMode(QFileDialog::AcceptOpen);
  od_->setFileMode(QFileDialog::ExistingFile);
  od_->setNameFilter(scriptFileFilter());

  sd_ = new QFileDialog(this);
  sd_->setObjectName(QStringLiteral("saveDialog"));
  sd_->setWindowTitle(QStringLiteral("Save Motion Action Script"));
  sd_->setAcceptMode(QFileDialog::AcceptSave);
  sd_->setFileMode(QFileDialog::AnyFile);
  sd_->setDefaultSuffix(QStringLiteral("mas"));
  sd_->setNameFilter(scriptFileFilter());
  sd_->setOption(QFileDialog::DontConfirmOverwrite, false);

  // Unbound until the workspace binds an area.
  ui_->script->setEnabled(false);
  ui_->showStatisticsBox->setEnabled(false);
  updateActions();

  // FormCreate: the histogram picture is the view's size, then the device list.
  ui_->histogramView->bitmap().setSize(ui_->histogramView->width(), ui_->histogramView->height());
  ui_->histogramView->update();
  try {
    fillMidiDevices();
  } catch (...) {
    // A machine without a usable MIDI device still gets its calibration window.
  }
}

CalibrationPanel::~CalibrationPanel() {
  // Nothing the editor does while the widgets are torn down may reach this
  // half-destroyed window.
  for (const QMetaObject::Connection& connection : editorConnections_) disconnect(connection);
  ui_->thresholdSlider->onPosChange = nullptr;
  // The bound area must not keep pointers to this window's pictures.
  binding_ = true;
  if (boundSource_) {
    boundSource_->setHistogramImage(nullptr);
    boundSource_->setPreviewImage(nullptr);
  }
  boundArea_ = nullptr;
  boundSource_ = nullptr;
  if (mo_) mo_->close();
}

// ---- components ----

QLabel* CalibrationPanel::histogramLabel() const { return ui_->histogramLabel; }
QPushButton* CalibrationPanel::resetButton() const { return ui_->resetButton; }
ImageView* CalibrationPanel::histogramView() const { return ui_->histogramView; }
FitImageView* CalibrationPanel::backgroundView() const { return ui_->backgroundView; }
QLabel* CalibrationPanel::motionLabel() const { return ui_->motionLabel; }
QLabel* CalibrationPanel::thresholdLabel() const { return ui_->thresholdLabel; }
QCheckBox* CalibrationPanel::showStatisticsBox() const { return ui_->showStatisticsBox; }
ColorTrackBar* CalibrationPanel::thresholdSlider() const { return ui_->thresholdSlider; }
QPushButton* CalibrationPanel::minusHalfButton() const { return ui_->minusHalfButton; }
QPushButton* CalibrationPanel::minusTenthButton() const { return ui_->minusTenthButton; }
QPushButton* CalibrationPanel::minusHundredthButton() const { return ui_->minusHundredthButton; }
QPushButton* CalibrationPanel::autoButton() const { return ui_->autoButton; }
QPushButton* CalibrationPanel::plusHundredthButton() const { return ui_->plusHundredthButton; }
QPushButton* CalibrationPanel::plusTenthButton() const { return ui_->plusTenthButton; }
QPushButton* CalibrationPanel::plusHalfButton() const { return ui_->plusHalfButton; }
QTabWidget* CalibrationPanel::pages() const { return ui_->pages; }
QWidget* CalibrationPanel::scriptPage() const { return ui_->scriptPage; }
QWidget* CalibrationPanel::midiPage() const { return ui_->midiPage; }
QWidget* CalibrationPanel::scriptToolBar() const { return ui_->scriptToolBar; }
ScriptEditor* CalibrationPanel::script() const { return ui_->script; }
QGroupBox* CalibrationPanel::midiGroup() const { return ui_->midiGroup; }
QComboBox* CalibrationPanel::midiDeviceBox() const { return ui_->midiDeviceBox; }
QLabel* CalibrationPanel::midiStateLabel() const { return ui_->midiStateLabel; }
QAction* CalibrationPanel::loadAction() const { return ui_->loadAction; }
QAction* CalibrationPanel::saveAction() const { return ui_->saveAction; }
QAction* CalibrationPanel::clearAction() const { return ui_->clearAction; }
QAction* CalibrationPanel::runAction() const { return ui_->runAction; }
QAction* CalibrationPanel::loadFavoritesAction() const { return ui_->loadFavoritesAction; }
QAction* CalibrationPanel::saveFavoritesAction() const { return ui_->saveFavoritesAction; }

// ---- binding ----

void CalibrationPanel::bindArea(TransferArea* area) {
  binding_ = true;
  CopyArea* source = area ? area->source() : nullptr;
  if (source) {
    // Normally the workspace unbinds first; if not, the previous area must
    // not keep drawing into this window.
    if (boundSource_ && boundSource_ != source) {
      boundSource_->setHistogramImage(nullptr);
      boundSource_->setPreviewImage(nullptr);
    }
    boundArea_ = area;
    boundSource_ = source;
    followCalibration(source);
    source->setHistogramImage(&ui_->histogramView->bitmap());
    source->setPreviewImage(&ui_->backgroundView->bitmap());
    giveScript(script::splitLines(source->script()));
    ui_->script->setEnabled(true);
    // A change of the box writes the same value back through showStatisticsToggled.
    ui_->showStatisticsBox->setChecked(source->displayMotion());
    ui_->showStatisticsBox->setEnabled(true);
    binding_ = false;
    showThreshold();
    return;
  }

  if (boundSource_) {
    boundSource_->setHistogramImage(nullptr);
    boundSource_->setPreviewImage(nullptr);
  }
  boundArea_ = nullptr;
  followCalibration(nullptr);
  // Unchecking still reaches the source: showStatisticsToggled turns its displayMotion off.
  ui_->showStatisticsBox->setChecked(false);
  ui_->showStatisticsBox->setEnabled(false);
  ui_->script->setEnabled(false);
  boundSource_ = nullptr;
  binding_ = false;
}

void CalibrationPanel::followCalibration(CopyArea* source) {
  for (const QMetaObject::Connection& c : calibrationConnections_) disconnect(c);
  calibrationConnections_.clear();
  ui_->thresholdLabel->setText(QStringLiteral("Threshold"));
  if (!source) return;
  calibrationConnections_.push_back(
      connect(source, &CopyArea::calibrationStarted, this, &CalibrationPanel::showCalibrating));
  calibrationConnections_.push_back(
      connect(source, &CopyArea::thresholdCalibrated, this, &CalibrationPanel::showCalibratedThreshold));
}

void CalibrationPanel::areaRemoved(TransferArea* area) {
  if (area && area == boundArea_) bindArea(nullptr);
}

void CalibrationPanel::refreshViews() {
  if (!boundSource_ || !isVisible()) return;
  ui_->histogramView->update();
  ui_->backgroundView->update();
}

// ---- threshold ----

void CalibrationPanel::showThreshold() {
  if (!boundSource_) return;
  const float threshold = boundSource_->changes().threshold;
  showCalibratedThreshold(threshold);
  if (boundSource_->calibrating()) showCalibrating();
  if (threshold == 0.0f && !boundSource_->calibrating() && !autoc_->isActive()) autoc_->start();
}

void CalibrationPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  showThreshold();
}

void CalibrationPanel::delayedAutoCalibrate() {
  autoc_->stop();
  autoCalibrate();
}

void CalibrationPanel::autoCalibrate() {
  if (!boundSource_) return;
  // With a fixed background, the next frame becomes the new one.
  if (boundSource_->detectionMode() == 0) boundSource_->setUpdateBackgroundNow(true);
  boundSource_->resetPeaks();
  // The area watches the next frames and sets its threshold from a still
  // moment among them (thresholdCalibrated); nothing waits here.
  boundSource_->startCalibration();
}

void CalibrationPanel::showCalibrating() { ui_->thresholdLabel->setText(QStringLiteral("Calibrating...")); }

void CalibrationPanel::showCalibratedThreshold(float threshold) {
  ui_->thresholdLabel->setText(QStringLiteral("Threshold"));
  const bool wasSetting = settingThreshold_;
  settingThreshold_ = true;
  ui_->thresholdSlider->setMax(10000);
  // Above the maximum the slider keeps its place; the area has its threshold anyway.
  ui_->thresholdSlider->setPosition(roundHalfEven(static_cast<double>(threshold) * 100.0));
  settingThreshold_ = wasSetting;
}

void CalibrationPanel::thresholdSliderMoved() {
  if (!boundSource_) return;
  // A threshold set by hand stays where the user put it.
  if (!settingThreshold_) boundSource_->setFollowingNoise(false);
  boundSource_->setMotionThreshold(static_cast<float>(ui_->thresholdSlider->position() / 100.0));
}

void CalibrationPanel::stepThreshold(int32_t delta) {
  ColorTrackBar* slider = ui_->thresholdSlider;
  slider->setPosition(slider->position() + delta);
}


void CalibrationPanel::resetPeaks() {
  if (boundSource_) boundSource_->resetPeaks();
}

void CalibrationPanel::showStatisticsToggled() {
  if (boundSource_) boundSource_->setDisplayMotion(ui_->showStatisticsBox->isChecked());
}

// ---- MIDI ----

void CalibrationPanel::fillMidiDevices() {
  mo_->close();
  QComboBox* box = ui_->midiDeviceBox;
  box->clear();
  box->setEditText(QString());
  const int count = mo_->numDevs();
  for (int i = 0; i < count; ++i) {
    mo_->setDeviceId(i);
    box->addItem(QString::fromStdString(mo_->productName()));
  }
  // A refilled list has no entry chosen yet: take the first one.
  if (box->count() > 0) {
    box->setCurrentIndex(0);
    box->setEditText(box->itemText(0));
    midiDeviceChanged();
  }
}

void CalibrationPanel::midiDeviceChanged() {
  mo_->close();
  // Throws "MIDI output Device <name> not installed" for an unknown name;
  // the label keeps its text and the output stays closed.
  mo_->setProductName(ui_->midiDeviceBox->currentText().toStdString());
  if (mo_->open()) {
    ui_->midiStateLabel->setText(QStringLiteral("OK"));
  } else {
    ui_->midiStateLabel->setText(QStringLiteral("ERR#") + QString::number(mo_->lastErrorNumber()));
  }
}

void CalibrationPanel::midiDeviceChosen() {
  try {
    midiDeviceChanged();
  } catch (const std::exception& e) {
    messageBox_(QString::fromUtf8(e.what()));
  }
}

// ---- script ----

void CalibrationPanel::giveScript(const std::vector<std::string>& lines) {
  ui_->script->setLines(lines);
  givenScript_ = ui_->script->lines();
}

void CalibrationPanel::showScript() {
  if (boundSource_) giveScript(script::splitLines(boundSource_->script()));
}

void CalibrationPanel::commitScript() {
  if (!boundSource_ || ui_->script->lines() == givenScript_) return;
  handOverScript();
}

void CalibrationPanel::handOverScript() {
  if (!boundSource_) return;
  std::string text;
  const std::vector<std::string> lines = ui_->script->lines();
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  boundSource_->setScript(text);
  givenScript_ = lines;
}

void CalibrationPanel::scriptEditorLeft() {
  if (binding_) return;
  commitScript();
}

void CalibrationPanel::runScript() {
  // The script runs on the next motion; Run only hands the text over.
  commitScript();
}

void CalibrationPanel::loadScript() {
  const QString path = dialogRunner_(*od_);
  if (path.isEmpty()) return;
  const auto lines = readScriptFile(path);
  if (!lines) return;  // unreadable: the editor keeps its text
  ui_->script->setLines(*lines);
  handOverScript();
}

void CalibrationPanel::saveScript() {
  const QString path = dialogRunner_(*sd_);
  if (path.isEmpty()) return;
  writeScriptFile(path, ui_->script->lines());  // a failed write is dropped
}

void CalibrationPanel::clearScript() {
  ui_->script->clear();
  handOverScript();
}

void CalibrationPanel::loadFavorites() { messageBox_(QStringLiteral("Not implemented yet!")); }

void CalibrationPanel::saveFavorites() { messageBox_(QStringLiteral("Not implemented yet!")); }

void CalibrationPanel::updateActions() {
  // At least one line: any text at all, since a final line break adds none.
  const bool hasLines = !ui_->script->document()->isEmpty();
  ui_->saveAction->setEnabled(hasLines);
  ui_->saveFavoritesAction->setEnabled(hasLines);
  ui_->clearAction->setEnabled(hasLines);
  ui_->runAction->setEnabled(hasLines);
  ui_->loadAction->setEnabled(true);
  ui_->loadFavoritesAction->setEnabled(true);
}
