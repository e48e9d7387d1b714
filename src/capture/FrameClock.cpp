#include "capture/FrameClock.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "capture/CapturePipeline.h"
#include "engine/Rounding.h"

FrameClock* activeFrameClock = nullptr;

namespace {
// Every caller in the program measures with this pixel threshold.
constexpr int kPixelThreshold = 2;
}  // namespace

bool FrameStepHost::readFrame(Image& frame) {
  CapturePipeline* source = capture();
  return source && source->readLatestSample(frame);
}

FrameClock::FrameClock() = default;

FrameClock::~FrameClock() {
  // Released without a stop (not through StopGrabbing): never leave the worker behind.
  if (isRunning() && !inStep_) stopAndWait();
}

void FrameClock::setRate(int32_t rate) {
  rate_ = rate;
  interval_.store(static_cast<uint32_t>(roundHalfEven(1000.0 / std::max(rate, 1))));
}

void FrameClock::setWatchRect(const Rect& rect) {
  watchRect_ = rect;
  const int64_t area = std::llabs((static_cast<int64_t>(rect.bottom) - rect.top) *
                                  (static_cast<int64_t>(rect.right) - rect.left));
  changes_.area = static_cast<int32_t>(std::min<int64_t>(area, std::numeric_limits<int32_t>::max()));
  resetPeaks();
}

void FrameClock::resetPeaks() {
  peakPixels_ = 0;
  peakMean_ = 0.0f;
  peakVector_ = 0.0f;
}

void FrameClock::setReferenceInterval(int32_t interval) {
  referenceInterval_ = interval;
  countdown_ = interval;
}

void FrameClock::processFrame() {
  FrameStepHost* ws = workspace_;
  if (!ws) return;
  ws->beginFrameUpdate();
  try {
    Image& picture = ws->sourcePicture();
    if (ws->frameSizePending()) {
      // Until the first frame of an opening, frames are read aside: the
      // picture is resized and the first-frame handlers run before it gets
      // the frame. No sample yet: the frame keeps what it had (empty at first).
      ws->readFrame(frame_);
      if (frame_.width() != 0) {
        ws->resetSourcePicture(frame_.width(), frame_.height());
        ws->updateSourceScale();
        ws->setFrameSizePending(false);
        ws->showFrameInfo();
        ws->raiseFirstFrame(frame_);
      }
      // The frame is opaque ARGB already; the picture keeps its viewers and draw mode.
      picture.setSize(frame_.width(), frame_.height());
      std::copy(frame_.bits(),
                frame_.bits() + static_cast<size_t>(frame_.width()) * static_cast<size_t>(frame_.height()),
                picture.bits());
    } else {
      // Afterwards straight into the picture: one whole-frame copy less per
      // step. Without a new sample the picture keeps the last frame, and
      // stays empty when this thread never had one (nothing opened).
      if (!ws->readFrame(picture) && frame_.empty()) picture.setSize(0, 0);
    }
    if (detectionEnabled_) detectFrameMotion(picture);
    ws->transferAll();
    if (ws->maskChanged()) {
      ws->setMaskChanged(false);
      ws->applyMaskToArea();
    }
  } catch (...) {
    ws->endFrameUpdate();
    throw;
  }
  ws->endFrameUpdate();
}

void FrameClock::detectFrameMotion(const Image& current) {
  measureFrameChanges(current, reference_, watchRect_, changes_, kPixelThreshold, false);
  updatePeaks(changes_, peakPixels_, peakMean_, peakVector_);
  // The reference is renewed after measuring, so a new reference is first used
  // by the next frame.
  if (referenceInterval_ > 0) {
    --countdown_;
    if (countdown_ <= 0) {
      reference_ = current;
      countdown_ = referenceInterval_;
    }
  } else if (referenceInterval_ == 0) {
    if (reference_.empty()) takeReference_ = true;
    if (takeReference_) {
      reference_ = current;
      takeReference_ = false;
    }
  }
}

void FrameClock::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // A stop wakes the sleep early instead of waiting out a long interval.
    wake_.wait_for(lock, std::chrono::milliseconds(interval_.load()), [this] { return stop_; });
    if (stop_) break;
    slot_ = Slot::Pending;
    lock.unlock();
    QMetaObject::invokeMethod(this, [this] { runPendingStep(); }, Qt::QueuedConnection);
    lock.lock();
    wake_.wait(lock, [this] { return slot_ == Slot::Idle; });
  }
  finished_ = true;
  wake_.notify_all();
}

void FrameClock::runPendingStep() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slot_ != Slot::Pending) return;  // already run by a stop
    slot_ = Slot::Running;
  }
  inStep_ = true;
  try {
    processFrame();
  } catch (const std::exception& e) {
    qCDebug(lcCapture) << "Frame step dropped:" << e.what();
  } catch (...) {
    qCDebug(lcCapture) << "Frame step dropped";
  }
  inStep_ = false;
  ++stepsRun_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot_ = Slot::Idle;
  }
  wake_.notify_all();
  if (releaseAfterStep_) {
    wait();  // the worker sees the stop as soon as the step is over
    // Released from the event loop, once this call (made through this object) has returned.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { delete this; }, Qt::QueuedConnection);
  }
}

void FrameClock::requestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  requestInterruption();
  wake_.notify_all();
}

bool FrameClock::stopRequested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

bool FrameClock::stepPending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slot_ == Slot::Pending;
}

void FrameClock::stopAndWait() {
  requestStop();
  if (isRunning()) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return finished_ || slot_ == Slot::Pending; });
      if (slot_ != Slot::Pending) break;
      // The worker waits for this step: run it here, or the two would wait on each other.
      lock.unlock();
      runPendingStep();
      lock.lock();
    }
  }
  wait();
}

void startFrameClock(FrameStepHost* workspace, int32_t rate) {
  stopFrameClock();
  auto* thread = new FrameClock;
  activeFrameClock = thread;
  thread->setWorkspace(workspace);
  thread->setRate(rate);
  thread->start();
}

void stopFrameClock() {
  FrameClock* thread = activeFrameClock;
  if (!thread || thread->stopRequested()) return;
  if (thread->inStep()) {
    thread->requestStop();
    thread->releaseAfterStep();
    activeFrameClock = nullptr;
    return;
  }
  thread->stopAndWait();
  if (activeFrameClock == thread) activeFrameClock = nullptr;
  delete thread;
}
