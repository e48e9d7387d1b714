// The capture pipeline's bus, its status line and its recovery: a lost camera,
// a dropped stream or a removed file is reopened by itself when it is back.
// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/gst.h>

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

#include "capture/CapturePipeline.h"
#include "capture/MediaSources.h"

namespace {

QString fromUtf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// A file's size and time, to tell whether it changed since it was last tried; empty when it is missing.
QString fileStamp(const QString& path) {
  const QFileInfo file(path);
  if (!file.exists()) return {};
  return QStringLiteral("%1 %2").arg(file.size()).arg(file.lastModified().toMSecsSinceEpoch());
}

}  // namespace

QString CapturePipeline::redacted(const QString& text) const { return redactCredentials(text, device_.location); }

void CapturePipeline::setStatus(const QString& text, const QString& detail) {
  if (text == status_) return;
  status_ = text;
  if (!text.isEmpty()) {
    // One warning per cause: retries that fail the same way say nothing more.
    QString said = detail.trimmed();
    while (said.endsWith(u'.')) said.chop(1);
    const bool told = said.isEmpty() || text.contains(said);
    qCWarning(lcCapture).noquote() << (told ? text : QStringLiteral("%1 (%2)").arg(text, said));
  }
  emit statusChanged(status_);
}

void CapturePipeline::failWith(const SourceFailure& failure, const QString& detail) {
  setStatus(failure.text, detail);
  if (failure.retry)
    beginRecovery();
  else
    stopRecovery();
}

void CapturePipeline::beginRecovery() {
  keptFormat_ = appliedFormat_ ? appliedFormat_ : keptFormat_;
  // The file as it is now did not play; it is tried again once it changes.
  if (!recovering_) triedFile_ = device_.kind == SourceKind::File ? fileStamp(device_.location) : QString();
  recovering_ = true;
  watchingStream_ = false;
  if (device_.kind == SourceKind::Camera && !deviceWatch_) {
    // A camera plugged back in is tried at once; the poll covers systems without a monitor.
    deviceWatch_ = monikers_->watchSystemDevices([this] {
      if (recovering_) QTimer::singleShot(0, this, &CapturePipeline::tryReopen);
    });
  }
  updatePollTimer();
}

void CapturePipeline::stopRecovery() {
  recovering_ = false;
  awaitingFirstPicture_ = false;
  deviceWatch_.reset();
  updatePollTimer();
}

void CapturePipeline::updatePollTimer() {
  if (!pollTimer_) return;
  const bool needed = recovering_ || watchingStream_;
  if (needed && !pollTimer_->isActive())
    pollTimer_->start();
  else if (!needed)
    pollTimer_->stop();
}

void CapturePipeline::poll() {
  if (recovering_) {
    tryReopen();
    return;
  }
  if (!watchingStream_ || !pipeline_) return;
  // A stream that goes silent without an error (a cut cable, a frozen camera).
  const int64_t pictures = picturesIn_.load();
  if (pictures != picturesAtPoll_) {
    picturesAtPoll_ = pictures;
    silence_.start();
    return;
  }
  const int limit = pictures == 0 ? kFirstPictureTimeoutMs : kStreamSilenceMs;
  if (silence_.elapsed() < limit) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  const QString text = pictures == 0 ? QStringLiteral("Stream '%1' cannot be reached - retrying").arg(deviceName_)
                                     : streamStoppedText(deviceName_);
  failWith({text, true}, QStringLiteral("no picture for %1 s").arg(silence_.elapsed() / 1000));
}

void CapturePipeline::tryReopen() {
  if (!recovering_) return;
  if (awaitingFirstPicture_) {
    if (attemptClock_.elapsed() < kFirstPictureTimeoutMs) return;
    // The attempt hangs without a picture or an error: start over.
    qCDebug(lcCapture).noquote() << deviceName_ << "sent no picture after reopening";
    releasePipeline();
  }
  std::optional<CaptureDevice> device;
  switch (device_.kind) {
    case SourceKind::Camera:
      // A camera may come back at another place in the list, or under a new element.
      device = monikers_->findDevice(device_.id, device_.name);
      break;
    case SourceKind::File: {
      // Looked into again only when it changed: a file that does not play costs a preroll.
      const QString stamp = fileStamp(device_.location);
      if (!stamp.isEmpty() && stamp != triedFile_) device = device_;
      triedFile_ = stamp;
      break;
    }
    case SourceKind::Stream:
      device = device_;
      break;
    case SourceKind::TestPattern:
      break;
  }
  if (!device) return;
  if (!openDescription(*device, false) || (device->kind == SourceKind::File && mediaTypes_.empty())) {
    // A file back but not yet whole (still being copied): the next poll tries again.
    releasePipeline();
    return;
  }
  // The format chosen before, when the device still offers it.
  for (const CapsRef& t : mediaTypes_) {
    if (keptFormat_ && gst_caps_can_intersect(t.get(), keptFormat_.get())) {
      appliedFormat_ = keptFormat_;
      break;
    }
  }
  renderGraph();
  BusError failure;
  if (!startPipeline(false, failure)) {
    qCDebug(lcCapture).noquote() << deviceName_ << "is not back yet:"
                                 << redacted(failure.error ? fromUtf8(failure.error->message) : QString());
    releasePipeline();
    return;
  }
  awaitingFirstPicture_ = true;
  attemptClock_.start();
}

void CapturePipeline::countPicture(CapturePipeline* self, uint64_t generation) {
  if (self->picturesIn_.fetch_add(1) != 0) return;
  // The first picture of this pipeline: told on the UI thread (dropped with the object).
  QMetaObject::invokeMethod(
      self, [self, generation] { self->onFirstPicture(generation); }, Qt::QueuedConnection);
}

void CapturePipeline::onFirstPicture(uint64_t generation) {
  if (generation != generation_.load() || !awaitingFirstPicture_) return;
  const bool stream = device_.kind == SourceKind::Stream;
  stopRecovery();
  watchingStream_ = stream;
  picturesAtPoll_ = 0;
  silence_.start();
  updatePollTimer();
  qCInfo(lcCapture).noquote() << deviceName_ << "is back";
  setStatus({});
  emit restarted();
}

void CapturePipeline::fileLoopEnded(bool endOfStream) {
  if (!pipeline_ || device_.kind != SourceKind::File) return;
  if (!QFileInfo::exists(device_.location)) {
    releasePipeline();
    setStatus(fileRemovedText(deviceName_));
    beginRecovery();
    return;
  }
  if (!endOfStream) {
    reloadFile();  // changed since it was opened: its format may have changed too
    return;
  }
  // The end of a file that cannot seek by segments: the next round starts from
  // READY, where the file is opened again by its path. A round that gave no
  // picture would only spin.
  if (picturesIn_.load() == 0) {
    releasePipeline();
    failWith({QStringLiteral("Video file '%1' could not be decoded").arg(deviceName_), false}, QString());
    return;
  }
  picturesIn_ = 0;
  gst_element_set_state(pipeline_, GST_STATE_READY);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void CapturePipeline::reloadFile() {
  // The same source for the callers: no restarted(), the frames simply go on.
  const CapsRef format = appliedFormat_;
  const CaptureDevice device = device_;
  if (!openDescription(device, true) || mediaTypes_.empty()) {
    // Replaced by something that does not play, or not yet (a copy still being
    // written): the status says why, and the file is waited for.
    releasePipeline();
    beginRecovery();
    return;
  }
  appliedFormat_ = format;
  renderGraph();
  BusError failure;
  if (!startPipeline(false, failure)) {
    const QString detail = failure.error ? redacted(fromUtf8(failure.error->message)) : QString();
    failWith(describeFailure(SourceKind::File, deviceName_, device_.location, failure.error, failure.missing, false),
             detail);
  }
}

int CapturePipeline::busWatch(GstBus* /*bus*/, GstMessage* message, void* self) {
  static_cast<CapturePipeline*>(self)->handleBusMessage(message);
  return TRUE;
}

void CapturePipeline::handleBusMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      lastError_ = error ? redacted(fromUtf8(error->message)) : QStringLiteral("unknown error");
      qCDebug(lcCapture).noquote() << deviceName_ << ":" << lastError_ << redacted(fromUtf8(debug));
      g_free(debug);
      // A source that fails (unplugged, busy, gone from the network) stops the pipeline; the program goes on.
      if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
      if (awaitingFirstPicture_) {
        // A reopen that did not take: the next poll tries again, quietly.
        awaitingFirstPicture_ = false;
      } else {
        const bool running = picturesIn_.load() > 0 || device_.kind == SourceKind::Camera;
        failWith(describeFailure(device_.kind, deviceName_, device_.location, error, missing_, running), lastError_);
      }
      g_clear_error(&error);
      break;
    }
    case GST_MESSAGE_WARNING: {
      GError* error = nullptr;
      gst_message_parse_warning(message, &error, nullptr);
      qCDebug(lcCapture).noquote() << deviceName_ << "warns:" << redacted(error ? fromUtf8(error->message) : QString());
      g_clear_error(&error);
      break;
    }
    case GST_MESSAGE_ELEMENT:
      if (std::optional<MissingDecoder> missing = missingVideoDecoder(message)) missing_.push_back(*missing);
      break;
    case GST_MESSAGE_ASYNC_DONE:
      if (pendingFileSeek_ && pipeline_ && GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_)) {
        pendingFileSeek_ = false;
        startLoop();
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
      }
      break;
    case GST_MESSAGE_SEGMENT_DONE:
      // Only a file that changed since it was opened gets here (see FileLoop).
      QTimer::singleShot(0, this, [this, g = generation_.load()] {
        if (g == generation_.load()) fileLoopEnded(false);
      });
      break;
    case GST_MESSAGE_EOS:
      if (device_.kind == SourceKind::Stream) {
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        if (!awaitingFirstPicture_) failWith({streamStoppedText(deviceName_), true}, QStringLiteral("end of stream"));
        awaitingFirstPicture_ = false;
      } else if (device_.kind == SourceKind::File) {
        if (awaitingFirstPicture_)
          awaitingFirstPicture_ = false;  // a reopen that did not take
        else
          QTimer::singleShot(0, this, [this, g = generation_.load()] {
            if (g == generation_.load()) fileLoopEnded(true);
          });
      } else {
        graphCompleted_ = true;
      }
      break;
    default:
      break;
  }
}
