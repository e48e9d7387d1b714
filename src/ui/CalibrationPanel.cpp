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

// Windows colour values are 0x00BBGGRR.
QColor fromWindowsColor(uint32_t value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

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
  pause_ = [](int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); };

  // Views: black, the histogram at scale 1 from the top-left corner (its
  // picture is the view's size), the preview centred and fitted.
  ui_->imgSensor->setBackground(Qt::black);
  ui_->imgPreview->setBackground(Qt::black);
  ui_->imgPreview->raise();

  QPalette sensorPalette = ui_->pnlSensor->palette();
  sensorPalette.setColor(QPalette::Window, Qt::black);
  sensorPalette.setColor(QPalette::WindowText, fromWindowsColor(2763306));
  ui_->pnlSensor->setPalette(sensorPalette);

  ColorTrackBar* slider = ui_->MotionThresholdSlider;
  slider->setMin(0);
  slider->setMax(100);
  slider->setPosition(66);
  slider->setArrowColor(fromWindowsColor(33023));
  slider->setGradientColor(fromWindowsColor(14847));
  slider->onPosChange = [this](ColorTrackBar*) { motionThresholdSliderPosChange(); };

  // Fonts here run wider than the design's: "Activate" grows to the left,
  // keeping its right edge, so its caption is not cut.
  QCheckBox* activate = ui_->cbShow;
  const int wanted = activate->sizeHint().width();
  if (wanted > activate->width())
    activate->setGeometry(activate->x() + activate->width() - wanted, activate->y(), wanted, activate->height());

  connect(ui_->Button2, &QPushButton::clicked, this, &CalibrationPanel::button2Click);
  connect(ui_->cbShow, &QCheckBox::toggled, this, &CalibrationPanel::cbShowClick);
  connect(ui_->Button7, &QPushButton::clicked, this, &CalibrationPanel::button7Click);
  connect(ui_->Button3, &QPushButton::clicked, this, &CalibrationPanel::button3Click);
  connect(ui_->Button5, &QPushButton::clicked, this, &CalibrationPanel::button5Click);
  connect(ui_->Button1, &QPushButton::clicked, this, &CalibrationPanel::button1Click);
  connect(ui_->Button6, &QPushButton::clicked, this, &CalibrationPanel::button6Click);
  connect(ui_->Button4, &QPushButton::clicked, this, &CalibrationPanel::button4Click);
  connect(ui_->Button8, &QPushButton::clicked, this, &CalibrationPanel::button8Click);

  new AnchorAllSides(ui_->pages);
  ui_->pages->setCurrentWidget(ui_->soundpage);

  // The tool bar: two buttons a row, in the order Save, Run / Load, Clear /
  // Load Favorites, Save Favorites; each action carries its icon number.
  const struct {
    QAction* action;
    int icon;
    QToolButton* button;
    void (CalibrationPanel::*handler)();
  } tools[] = {
      {ui_->actsave, 1, ui_->btnsave, &CalibrationPanel::actsaveExecute},
      {ui_->actrun, 3, ui_->btnrun, &CalibrationPanel::actrunExecute},
      {ui_->actload, 0, ui_->btnload, &CalibrationPanel::actloadExecute},
      {ui_->actclear, 2, ui_->btnclear, &CalibrationPanel::actclearExecute},
      {ui_->actloadfav, 4, ui_->btnloadfav, &CalibrationPanel::actloadfavExecute},
      {ui_->actsavefav, 5, ui_->btnsavefav, &CalibrationPanel::actsavefavExecute},
  };
  for (const auto& tool : tools) {
    tool.action->setIcon(toolIcon(tool.icon));
    tool.action->setToolTip(tool.action->text());
    tool.button->setDefaultAction(tool.action);
    connect(tool.action, &QAction::triggered, this, tool.handler);
  }

  ScriptEditor* editor = ui_->script;
  editorConnections_.push_back(connect(editor, &ScriptEditor::exit, this, &CalibrationPanel::scriptExit));
  editorConnections_.push_back(
      connect(editor, &QPlainTextEdit::textChanged, this, &CalibrationPanel::actionList1Update));

  // The combo box sits in the group's client area, below its caption.
  const QRect client = ui_->gbmidisettings->contentsRect();
  ui_->cbmididevs->move(7, client.top() + 5);
  ui_->lblok->move(180, client.top() + 9);
  ui_->cbmididevs->setEditText(QStringLiteral("cbmididevs"));
  // The user's choice: picking an entry, or typing a name and leaving the box.
  connect(ui_->cbmididevs, &QComboBox::activated, this, [this](int) { midiDeviceChosen(); });
  if (QLineEdit* edit = ui_->cbmididevs->lineEdit()) {
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
      if (!edit->isModified()) return;
      edit->setModified(false);
      midiDeviceChosen();
    });
  }

  autoc_ = new QTimer(this);
  autoc_->setObjectName(QStringLiteral("autoc"));
  autoc_->setInterval(500);
  autoc_->setSingleShot(true);
  connect(autoc_, &QTimer::timeout, this, &CalibrationPanel::autocTimer);

  od_ = new QFileDialog(this);
  od_->setObjectName(QStringLiteral("od"));
  od_->setWindowTitle(QStringLiteral("Load Motion Action Script"));
  od_->setAcceptMode(QFileDialog::AcceptOpen);
  od_->setFileMode(QFileDialog::ExistingFile);
  od_->setNameFilter(scriptFileFilter());

  sd_ = new QFileDialog(this);
  sd_->setObjectName(QStringLiteral("sd"));
  sd_->setWindowTitle(QStringLiteral("Save Motion Action Script"));
  sd_->setAcceptMode(QFileDialog::AcceptSave);
  sd_->setFileMode(QFileDialog::AnyFile);
  sd_->setDefaultSuffix(QStringLiteral("mas"));
  sd_->setNameFilter(scriptFileFilter());
  sd_->setOption(QFileDialog::DontConfirmOverwrite, false);

  // Unbound until the workspace binds an area.
  ui_->script->setEnabled(false);
  ui_->cbShow->setEnabled(false);
  actionList1Update();

  // FormCreate: the histogram picture is the view's size, then the device list.
  ui_->imgSensor->bitmap().setSize(ui_->imgSensor->width(), ui_->imgSensor->height());
  ui_->imgSensor->update();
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
  ui_->MotionThresholdSlider->onPosChange = nullptr;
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

QLabel* CalibrationPanel::label3() const { return ui_->Label3; }
QPushButton* CalibrationPanel::button2() const { return ui_->Button2; }
ImageView* CalibrationPanel::imgSensor() const { return ui_->imgSensor; }
FitImageView* CalibrationPanel::imgPreview() const { return ui_->imgPreview; }
QLabel* CalibrationPanel::pnlSensor() const { return ui_->pnlSensor; }
QLabel* CalibrationPanel::label1() const { return ui_->Label1; }
QCheckBox* CalibrationPanel::cbShow() const { return ui_->cbShow; }
ColorTrackBar* CalibrationPanel::motionThresholdSlider() const { return ui_->MotionThresholdSlider; }
QPushButton* CalibrationPanel::button7() const { return ui_->Button7; }
QPushButton* CalibrationPanel::button3() const { return ui_->Button3; }
QPushButton* CalibrationPanel::button5() const { return ui_->Button5; }
QPushButton* CalibrationPanel::button1() const { return ui_->Button1; }
QPushButton* CalibrationPanel::button6() const { return ui_->Button6; }
QPushButton* CalibrationPanel::button4() const { return ui_->Button4; }
QPushButton* CalibrationPanel::button8() const { return ui_->Button8; }
QTabWidget* CalibrationPanel::pages() const { return ui_->pages; }
QWidget* CalibrationPanel::soundpage() const { return ui_->soundpage; }
QWidget* CalibrationPanel::tabSheet2() const { return ui_->TabSheet2; }
QWidget* CalibrationPanel::toolBar1() const { return ui_->ToolBar1; }
ScriptEditor* CalibrationPanel::script() const { return ui_->script; }
QGroupBox* CalibrationPanel::gbmidisettings() const { return ui_->gbmidisettings; }
QComboBox* CalibrationPanel::cbmididevs() const { return ui_->cbmididevs; }
QLabel* CalibrationPanel::lblok() const { return ui_->lblok; }
QAction* CalibrationPanel::actload() const { return ui_->actload; }
QAction* CalibrationPanel::actsave() const { return ui_->actsave; }
QAction* CalibrationPanel::actclear() const { return ui_->actclear; }
QAction* CalibrationPanel::actrun() const { return ui_->actrun; }
QAction* CalibrationPanel::actloadfav() const { return ui_->actloadfav; }
QAction* CalibrationPanel::actsavefav() const { return ui_->actsavefav; }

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
    source->setHistogramImage(&ui_->imgSensor->bitmap());
    source->setPreviewImage(&ui_->imgPreview->bitmap());
    giveScript(script::splitLines(source->script()));
    ui_->script->setEnabled(true);
    // A change of the box writes the same value back through cbShowClick.
    ui_->cbShow->setChecked(source->displayMotion());
    ui_->cbShow->setEnabled(true);
    binding_ = false;
    showThreshold();
    return;
  }

  if (boundSource_) {
    boundSource_->setHistogramImage(nullptr);
    boundSource_->setPreviewImage(nullptr);
  }
  boundArea_ = nullptr;
  // Unchecking still reaches the source: cbShowClick turns its DisplayMotion off.
  ui_->cbShow->setChecked(false);
  ui_->cbShow->setEnabled(false);
  ui_->script->setEnabled(false);
  boundSource_ = nullptr;
  binding_ = false;
}

void CalibrationPanel::areaRemoved(TransferArea* area) {
  if (area && area == boundArea_) bindArea(nullptr);
}

void CalibrationPanel::refreshViews() {
  if (!boundSource_ || !isVisible()) return;
  ui_->imgSensor->update();
  ui_->imgPreview->update();
}

// ---- threshold ----

void CalibrationPanel::showThreshold() {
  if (!boundSource_) return;
  ui_->MotionThresholdSlider->setMax(10000);
  const float threshold = boundSource_->changes().threshold;
  ui_->MotionThresholdSlider->setPosition(roundHalfEven(static_cast<double>(threshold) * 100.0));
  if (threshold == 0.0f && !autoc_->isActive()) autoc_->start();
}

void CalibrationPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  showThreshold();
}

void CalibrationPanel::autocTimer() {
  autoc_->stop();
  autoCalibrate();
}

void CalibrationPanel::autoCalibrate() {
  if (!boundSource_) return;
  // With a fixed background, the next frame becomes the new one.
  if (boundSource_->detectionMode() == 0) boundSource_->setUpdateBackgroundNow(true);
  boundSource_->resetPeaks();
  pause_(200);
  // Frames handed over during the pause are measured now.
  QCoreApplication::processEvents();
  if (!boundSource_) return;  // unbound meanwhile: the area may be gone
  ui_->MotionThresholdSlider->setMax(10000);
  const double v = boundSource_->changes().vector;
  // 1.2 x the current measure; above the maximum the slider keeps its place.
  ui_->MotionThresholdSlider->setPosition(roundHalfEven((v + v / 5.0) * 100.0));
}

void CalibrationPanel::motionThresholdSliderPosChange() {
  if (!boundSource_) return;
  boundSource_->setMotionThreshold(static_cast<float>(ui_->MotionThresholdSlider->position() / 100.0));
}

void CalibrationPanel::stepThreshold(int32_t delta) {
  ColorTrackBar* slider = ui_->MotionThresholdSlider;
  slider->setPosition(slider->position() + delta);
}

void CalibrationPanel::button7Click() { stepThreshold(-50); }
void CalibrationPanel::button3Click() { stepThreshold(-10); }
void CalibrationPanel::button5Click() { stepThreshold(-1); }
void CalibrationPanel::button1Click() { autoCalibrate(); }
void CalibrationPanel::button6Click() { stepThreshold(1); }
void CalibrationPanel::button4Click() { stepThreshold(10); }
void CalibrationPanel::button8Click() { stepThreshold(50); }

void CalibrationPanel::button2Click() {
  if (boundSource_) boundSource_->resetPeaks();
}

void CalibrationPanel::cbShowClick() {
  if (boundSource_) boundSource_->setDisplayMotion(ui_->cbShow->isChecked());
}

// ---- MIDI ----

void CalibrationPanel::fillMidiDevices() {
  mo_->close();
  QComboBox* box = ui_->cbmididevs;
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
    cbmididevsChange();
  }
}

void CalibrationPanel::cbmididevsChange() {
  mo_->close();
  // Throws "MIDI output Device <name> not installed" for an unknown name;
  // the label keeps its text and the output stays closed.
  mo_->setProductName(ui_->cbmididevs->currentText().toStdString());
  if (mo_->open()) {
    ui_->lblok->setText(QStringLiteral("OK"));
  } else {
    ui_->lblok->setText(QStringLiteral("ERR#") + QString::number(mo_->lastErrorNumber()));
  }
}

void CalibrationPanel::midiDeviceChosen() {
  try {
    cbmididevsChange();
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

void CalibrationPanel::scriptExit() {
  if (binding_) return;
  commitScript();
}

void CalibrationPanel::actrunExecute() {
  // The script runs on the next motion; Run only hands the text over.
  commitScript();
}

void CalibrationPanel::actloadExecute() {
  const QString path = dialogRunner_(*od_);
  if (path.isEmpty()) return;
  const auto lines = readScriptFile(path);
  if (!lines) return;  // unreadable: the editor keeps its text
  ui_->script->setLines(*lines);
  handOverScript();
}

void CalibrationPanel::actsaveExecute() {
  const QString path = dialogRunner_(*sd_);
  if (path.isEmpty()) return;
  writeScriptFile(path, ui_->script->lines());  // a failed write is dropped
}

void CalibrationPanel::actclearExecute() {
  ui_->script->clear();
  handOverScript();
}

void CalibrationPanel::actloadfavExecute() { messageBox_(QStringLiteral("Not implemented yet!")); }

void CalibrationPanel::actsavefavExecute() { messageBox_(QStringLiteral("Not implemented yet!")); }

void CalibrationPanel::actionList1Update() {
  // At least one line: any text at all, since a final line break adds none.
  const bool hasLines = !ui_->script->document()->isEmpty();
  ui_->actsave->setEnabled(hasLines);
  ui_->actsavefav->setEnabled(hasLines);
  ui_->actclear->setEnabled(hasLines);
  ui_->actrun->setEnabled(hasLines);
  ui_->actload->setEnabled(true);
  ui_->actloadfav->setEnabled(true);
}
