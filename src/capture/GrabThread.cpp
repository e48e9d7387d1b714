#include "capture/GrabThread.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

#include "capture/captureUtilsImpl.h"
#include "engine/Rounding.h"

TGrabThread* GrabThread = nullptr;

namespace {
// Every caller in the program measures with this pixel threshold.
constexpr int kPixelThreshold = 2;
}  // namespace

bool IGrabWorkspace::ReadFrame(TBitmap32& frame) {
  TCaptureApplication* capture = Capture();
  return capture && capture->ReadLatestSample(frame);
}

TGrabThread::TGrabThread() = default;

TGrabThread::~TGrabThread() {
  // Released without a stop (not through StopGrabbing): never leave the worker behind.
  if (isRunning() && !inStep_) StopAndWait();
}

void TGrabThread::SetRate(int32_t rate) {
  rate_ = rate;
  interval_.store(static_cast<uint32_t>(RoundHalfEven(1000.0 / std::max(rate, 1))));
}

void TGrabThread::SetWatchRect(const TRect& rect) {
  watchRect_ = rect;
  const int64_t area = std::llabs((static_cast<int64_t>(rect.Bottom) - rect.Top) *
                                  (static_cast<int64_t>(rect.Right) - rect.Left));
  changes_.Area = static_cast<int32_t>(std::min<int64_t>(area, std::numeric_limits<int32_t>::max()));
  ResetPeaks();
}

void TGrabThread::ResetPeaks() {
  peakPixels_ = 0;
  peakMean_ = 0.0f;
  peakVector_ = 0.0f;
}

void TGrabThread::SetReferenceInterval(int32_t interval) {
  referenceInterval_ = interval;
  countdown_ = interval;
}

void TGrabThread::ProcessFrame() {
  IGrabWorkspace* ws = workspace_;
  if (!ws) return;
  ws->BeginFrameUpdate();
  try {
    TBitmap32& picture = ws->SourcePicture();
    if (ws->FrameSizePending()) {
      // Until the first frame of an opening, frames are read aside: the
      // picture is resized and the first-frame handlers run before it gets
      // the frame. No sample yet: the frame keeps what it had (empty at first).
      ws->ReadFrame(frame_);
      if (frame_.Width() != 0) {
        ws->ResetSourcePicture(frame_.Width(), frame_.Height());
        ws->UpdateSourceScale();
        ws->SetFrameSizePending(false);
        ws->ShowFrameInfo();
        ws->RaiseFirstFrame(frame_);
      }
      // The frame is opaque ARGB already; the picture keeps its viewers and draw mode.
      picture.SetSize(frame_.Width(), frame_.Height());
      std::copy(frame_.Bits(),
                frame_.Bits() + static_cast<size_t>(frame_.Width()) * static_cast<size_t>(frame_.Height()),
                picture.Bits());
    } else {
      // Afterwards straight into the picture: one whole-frame copy less per
      // step. Without a new sample the picture keeps the last frame, and
      // stays empty when this thread never had one (nothing opened).
      if (!ws->ReadFrame(picture) && frame_.Empty()) picture.SetSize(0, 0);
    }
    if (detectionEnabled_) DetectFrameMotion(picture);
    ws->TransferAll();
    if (ws->MaskChanged()) {
      ws->SetMaskChanged(false);
      ws->ApplyMaskToArea();
    }
  } catch (...) {
    ws->EndFrameUpdate();
    throw;
  }
  ws->EndFrameUpdate();
}

void TGrabThread::DetectFrameMotion(const TBitmap32& current) {
  MeasureFrameChanges(current, reference_, watchRect_, changes_, kPixelThreshold, false);
  UpdatePeaks(changes_, peakPixels_, peakMean_, peakVector_);
  // The reference is renewed after measuring, so a new reference is first used
  // by the next frame.
  if (referenceInterval_ > 0) {
    --countdown_;
    if (countdown_ <= 0) {
      reference_ = current;
      countdown_ = referenceInterval_;
    }
  } else if (referenceInterval_ == 0) {
    if (reference_.Empty()) takeReference_ = true;
    if (takeReference_) {
      reference_ = current;
      takeReference_ = false;
    }
  }
}

void TGrabThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    // A stop wakes the sleep early instead of waiting out a long interval.
    wake_.wait_for(lock, std::chrono::milliseconds(interval_.load()), [this] { return stop_; });
    if (stop_) break;
    slot_ = TSlot::Pending;
    lock.unlock();
    QMetaObject::invokeMethod(this, [this] { RunPendingStep(); }, Qt::QueuedConnection);
    lock.lock();
    wake_.wait(lock, [this] { return slot_ == TSlot::Idle; });
  }
  finished_ = true;
  wake_.notify_all();
}

void TGrabThread::RunPendingStep() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (slot_ != TSlot::Pending) return;  // already run by a stop
    slot_ = TSlot::Running;
  }
  inStep_ = true;
  try {
    ProcessFrame();
  } catch (const std::exception& e) {
    qCDebug(lcCapture) << "Frame step dropped:" << e.what();
  } catch (...) {
    qCDebug(lcCapture) << "Frame step dropped";
  }
  inStep_ = false;
  ++stepsRun_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot_ = TSlot::Idle;
  }
  wake_.notify_all();
  if (releaseAfterStep_) {
    wait();  // the worker sees the stop as soon as the step is over
    // Released from the event loop, once this call (made through this object) has returned.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { delete this; }, Qt::QueuedConnection);
  }
}

void TGrabThread::RequestStop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  requestInterruption();
  wake_.notify_all();
}

bool TGrabThread::StopRequested() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

bool TGrabThread::StepPending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return slot_ == TSlot::Pending;
}

void TGrabThread::StopAndWait() {
  RequestStop();
  if (isRunning()) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return finished_ || slot_ == TSlot::Pending; });
      if (slot_ != TSlot::Pending) break;
      // The worker waits for this step: run it here, or the two would wait on each other.
      lock.unlock();
      RunPendingStep();
      lock.lock();
    }
  }
  wait();
}

void StartGrabbing(IGrabWorkspace* workspace, int32_t rate) {
  StopGrabbing();
  auto* thread = new TGrabThread;
  GrabThread = thread;
  thread->SetWorkspace(workspace);
  thread->SetRate(rate);
  thread->start();
}

void StopGrabbing() {
  TGrabThread* thread = GrabThread;
  if (!thread || thread->StopRequested()) return;
  if (thread->InStep()) {
    thread->RequestStop();
    thread->ReleaseAfterStep();
    GrabThread = nullptr;
    return;
  }
  thread->StopAndWait();
  if (GrabThread == thread) GrabThread = nullptr;
  delete thread;
}
