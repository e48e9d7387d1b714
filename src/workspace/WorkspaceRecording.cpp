// REC: the composition recorded into takes. The switch starts a take of the
// composed pictures (at the composition's size and the grab rate) after
// locking the layout, and ends it; the take is then saved in the background,
// its progress shown inside the composition view, and opened with the
// desktop's player when it is complete. Esc ends a take too.
#include <QAction>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "capture/Recorder.h"
#include "capture/TakeNames.h"
#include "engine/ScaledCopy.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "ui/AreaFrames.h"
#include "ui/ImageView.h"
#include "workspace/CompositionPanel.h"
#include "workspace/RecordingFrame.h"
#include "workspace/RecordingOptionsDialog.h"
#include "workspace/SourcePanel.h"
#include "workspace/WorkspaceWindow.h"

Q_LOGGING_CATEGORY(lcRecording, "orvane.recording")

void WorkspaceWindow::connectRecording() {
  SourcePanel* panel = sourcePanel();
  // Takes go to the desktop's videos folder until the user picks another file.
  panel->recordingFileEdit()->setText(QDir(videosFolder()).filePath(QStringLiteral("corvina.avi")));
  panel->recordButton()->setEnabled(true);
  panel->recordingFileButton()->setEnabled(true);
  commands_.recording->setEnabled(true);
  commands_.recordingOptions->setEnabled(true);
  connect(panel->recordButton(), &QPushButton::toggled, this, [this](bool on) {
    if (on)
      recordSwitchOn();
    else
      recordSwitchOff();
  });
  connect(panel->recordingFileButton(), &QToolButton::clicked, this, &WorkspaceWindow::chooseCaptureFile);
  connect(commands_.recording, &QAction::triggered, this,
          [this] { setRecording(!sourcePanel()->recordButton()->isChecked()); });
  connect(commands_.recordingOptions, &QAction::triggered, this, &WorkspaceWindow::showRecordingOptions);
  recordOnMotionBox_ = new QCheckBox(QStringLiteral("Record on motion"), panel->recordingBox());
  recordOnMotionBox_->setObjectName(QStringLiteral("recordOnMotionBox"));
  recordOnMotionBox_->setToolTip(QStringLiteral("Start a take, with the seconds before it, when an area sees motion"));
  recordOnMotionBox_->setGeometry(80, 78, 148, 20);
  connect(recordOnMotionBox_, &QCheckBox::toggled, this, &WorkspaceWindow::recordOnMotionChanged);

  savingPanel_ = new QLabel(compositionView());
  savingPanel_->setObjectName(QStringLiteral("savingPanel"));
  savingPanel_->setStyleSheet(QStringLiteral("#savingPanel { background: rgba(0, 0, 0, 190); color: white; padding: 4px; }"));
  savingPanel_->hide();
  recordingFrame_ = new RecordingFrame(compositionView());
  stopShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stopShortcut_->setEnabled(false);
  connect(stopShortcut_, &QShortcut::activated, this, [this] { setRecording(false); });
  connect(pipeline_.get(), &FramePipeline::stepped, this, &WorkspaceWindow::recordFrame);
}

bool WorkspaceWindow::recording() const { return recorder_ && recorder_->takeRunning(); }

void WorkspaceWindow::setRecording(bool on) { sourcePanel()->recordButton()->setChecked(on); }

QString WorkspaceWindow::takeNameFor(const QDateTime& when) const {
  // A relative name (earlier versions stored "./corvina.avi") is taken in the
  // videos folder, not in whatever folder the program was started from.
  QString name = sourcePanel()->recordingFileEdit()->text().trimmed();
  if (name.isEmpty()) name = QStringLiteral("corvina.avi");
  if (QDir::isRelativePath(name)) name = QDir::cleanPath(QDir(videosFolder()).filePath(name));
  return takeFileName(name, when, [](const QString& file) { return QFileInfo::exists(file); });
}

void WorkspaceWindow::lockForRecording() {
  // The composition is recorded as it is composed: its frames stay off it.
  frames_->showSelections(true, false);
  compositionPanel()->setMovable(false);
  compositionPanel()->setSizeable(false);
  setRecordingLock(true);
}

void WorkspaceWindow::unlockAfterRecording() {
  frames_->showSelections(true, commands_.toggleSelections->isChecked());
  setRecording(false);
  compositionPanel()->setMovable(true);
  compositionPanel()->setSizeable(true);
  setRecordingLock(false);
  recordingFrame_->hide();
  stopShortcut_->setEnabled(false);
}

void WorkspaceWindow::recordSwitchOn() {
  // The mirror's hidden workspace records nothing.
  if (embedded_) {
    setRecording(false);
    return;
  }
  lockForRecording();
  // The layout settles on the screen first.
  QTimer::singleShot(200, this, [this] {
    if (sourcePanel()->recordButton()->isChecked() && !recording()) startScreenRecording();
  });
}

void WorkspaceWindow::recordSwitchOff() {
  // Asked again when the switch goes off after a stop or an error: nothing then.
  if (recorder_ && manualTake_) {
    manualTake_ = false;
    recorder_->stopTake();
    // Record on motion keeps the encoder (and its pre-roll) running.
    if (!recordOnMotionBox_->isChecked()) recorder_->stopEncoding();
  }
  if (recordingLock_) unlockAfterRecording();
}

bool WorkspaceWindow::ensureEncoder() {
  if (!recorder_) {
    recorder_ = std::make_unique<Recorder>();
    connect(recorder_.get(), &Recorder::error, this, &WorkspaceWindow::recorderFailed);
    connect(recorder_.get(), &Recorder::savingProgress, this, &WorkspaceWindow::showSavingProgress);
    connect(recorder_.get(), &Recorder::saved, this, [this](const QString& file) {
      qCInfo(lcRecording, "Recording saved: %s", qUtf8Printable(file));
      setStatusText(QStringLiteral("Saved %1").arg(file));
      // Takes made by motion are many: they are named, not played.
      if (!motionTakeFiles_.removeOne(file)) openRecordedFile(file);
    });
    connect(recorder_.get(), &Recorder::notice, this, &WorkspaceWindow::setStatusText);
  }
  recorder_->setPreRollSeconds(recordOnMotionBox_->isChecked() ? motionTakes_.settings().preRoll : 0.0);
  return recorder_->startEncoding({recordingWidth(), recordingHeight(), grabRate_});
}

QString WorkspaceWindow::nextTakeName() const {
  const QString name = takeNameFor(QDateTime::currentDateTime());
  // The default folder may not exist yet on a new desktop; a folder the user chose must.
  const QString folder = QFileInfo(name).absolutePath();
  if (folder == QDir(videosFolder()).absolutePath()) QDir().mkpath(folder);
  return name;
}

void WorkspaceWindow::startScreenRecording() {
  recordFileName_ = nextTakeName();
  ++takeCount_;
  if (!ensureEncoder()) return;
  // A take of motion gives way to the user's.
  motionTakes_.reset();
  if (!recorder_->startTake(recordFileName_, false)) return;
  manualTake_ = true;
  shownDropped_ = 0;
  recordingFrame_->show();
  recordingFrame_->raise();
  stopShortcut_->setEnabled(true);
  qCInfo(lcRecording, "Recording started: %s", qUtf8Printable(recordFileName_));
  setStatusText(QStringLiteral("Recording %1").arg(recordFileName_));
}

int WorkspaceWindow::recordingWidth() {
  // The composition's own picture; the composed one has the view's size once
  // areas are drawn on it, and is scaled to this. Without either, the view's
  // (black) picture.
  const Image& own = pipeline_->composition().picture();
  if (!own.empty()) return own.width();
  const Image& composed = pipeline_->composed();
  return composed.empty() ? compositionView()->width() : composed.width();
}

int WorkspaceWindow::recordingHeight() {
  const Image& own = pipeline_->composition().picture();
  if (!own.empty()) return own.height();
  const Image& composed = pipeline_->composed();
  return composed.empty() ? compositionView()->height() : composed.height();
}

void WorkspaceWindow::recordFrame() {
  // Record on motion starts its encoder once there is a picture and a rate.
  const bool armed = recordOnMotionBox_->isChecked() && !embedded_;
  if (armed && (!recorder_ || !recorder_->encoding()) && recordingWidth() > 0 && recordingHeight() > 0 &&
      grabRate_ > 0 && !ensureEncoder())
    return;
  if (!recorder_ || !recorder_->encoding()) return;
  const Image& composed = pipeline_->composed();
  const RecordingFormat format = recorder_->format();
  if (recordingWidth() != format.width || recordingHeight() != format.height || grabRate_ != format.frameRate) {
    // A file keeps one size and rate: this take ends, the next begins.
    const bool manual = manualTake_;
    const bool byMotion = motionTakes_.running();
    recorder_->stopTake();
    recorder_->stopEncoding();
    manualTake_ = false;
    motionTakes_.reset();
    if (manual)
      startScreenRecording();
    else if (recordOnMotionBox_->isChecked() && ensureEncoder() && byMotion)
      startMotionTake();
    return;
  }
  if (composed.empty()) {
    // Nothing composed yet: the view shows black, and so does the take.
    recordBuffer_.setSize(format.width, format.height);
    recordBuffer_.clear(color32(0, 0, 0));
    recorder_->addPicture(recordBuffer_);
  } else if (composed.width() == format.width && composed.height() == format.height) {
    recorder_->addPicture(composed);
  } else {
    recordBuffer_.setSize(format.width, format.height);
    scaledCopyNearest(recordBuffer_, recordBuffer_.boundsRect(), composed, composed.boundsRect());
    recorder_->addPicture(recordBuffer_);
  }
  followMotion();
  const int64_t dropped = recorder_->droppedPictures();
  if (recording() && dropped != shownDropped_) {
    shownDropped_ = dropped;
    setStatusText(QStringLiteral("Recording %1 - %2 pictures dropped").arg(recordFileName_).arg(dropped));
  }
}

void WorkspaceWindow::recorderFailed(const QString& message) {
  // One error box: what failed would fail again at the next motion.
  if (recordOnMotionBox_->isChecked()) recordOnMotionBox_->setChecked(false);
  setRecording(false);
  if (recordingLock_) unlockAfterRecording();
  showMessage(message.trimmed());
}

void WorkspaceWindow::showSavingProgress(int percent, const QString& caption) {
  if (percent >= 100) {
    savingPanel_->hide();
    return;
  }
  savingPanel_->setText(caption);
  savingPanel_->adjustSize();
  const QWidget* view = compositionView();
  savingPanel_->move((view->width() - savingPanel_->width()) / 2, (view->height() - savingPanel_->height()) / 2);
  savingPanel_->show();
  savingPanel_->raise();
}

void WorkspaceWindow::chooseCaptureFile() {
  QLineEdit* edit = sourcePanel()->recordingFileEdit();
  const QString name = runCaptureFileDialog(edit->text());
  if (!name.isEmpty()) edit->setText(name);
}

QString WorkspaceWindow::runCaptureFileDialog(const QString& current) {
  QFileDialog box(this, QStringLiteral("Capture to file"), QFileInfo(current).absolutePath(),
                  QStringLiteral("AVI Files (*.avi)"));
  box.setAcceptMode(QFileDialog::AcceptSave);
  box.setFileMode(QFileDialog::AnyFile);
  box.setDefaultSuffix(QStringLiteral("avi"));
  box.selectFile(current);
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  return box.selectedFiles().first();
}

void WorkspaceWindow::openRecordedFile(const QString& fileName) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

// ---- record on motion ----------------------------------------------------------------------------

void WorkspaceWindow::setMotionTakeSettings(const MotionTakeSettings& settings) {
  motionTakes_.setSettings(settings);
  if (recorder_ && recordOnMotionBox_->isChecked()) recorder_->setPreRollSeconds(motionTakes_.settings().preRoll);
}

void WorkspaceWindow::recordOnMotionChanged(bool on) {
  if (embedded_) return;
  seenMotionEvents_ = -1;
  if (on) {
    // The encoder starts with the next frame.
    motionClock_.start();
    setStatusText(QStringLiteral("Recording on motion"));
    return;
  }
  if (recorder_ && motionTakes_.running()) recorder_->stopTake();
  motionTakes_.reset();
  if (recorder_ && !manualTake_) recorder_->stopEncoding();
}

void WorkspaceWindow::followMotion() {
  if (!recordOnMotionBox_->isChecked() || embedded_) return;
  // Motion as the areas' detectors report it, before any script pacing.
  int64_t events = 0;
  for (const auto& area : pipeline_->areas().areas())
    if (area->source()) events += area->source()->motionEvents();
  const bool motion = seenMotionEvents_ >= 0 && events != seenMotionEvents_;
  seenMotionEvents_ = events;
  if (manualTake_) return;
  switch (motionTakes_.step(motionClock_.elapsed() / 1000.0, motion)) {
    case MotionTakes::Action::Start:
      startMotionTake();
      break;
    case MotionTakes::Action::Stop:
      recorder_->stopTake();
      break;
    case MotionTakes::Action::None:
      break;
  }
}

void WorkspaceWindow::startMotionTake() {
  const QString file = nextTakeName();
  if (!recorder_->startTake(file, true)) {
    motionTakes_.reset();
    return;
  }
  ++takeCount_;
  recordFileName_ = file;
  motionTakeFiles_ << file;
  qCInfo(lcRecording, "Recording started on motion: %s", qUtf8Printable(file));
  setStatusText(QStringLiteral("Recording on motion: %1").arg(file));
}

void WorkspaceWindow::showRecordingOptions() {
  RecordingOptionsDialog dialog(motionTakes_.settings(), grabRate_, this);
  if (dialog.exec() == QDialog::Accepted) setMotionTakeSettings(dialog.settings());
}
