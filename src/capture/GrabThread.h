// The frame clock. A worker thread sleeps one frame interval, then hands one
// frame step to the UI thread and waits until it has run there; every step runs
// on the UI thread, so nothing the step touches needs a lock.
//
// Hand-over: the worker marks a shared slot "pending" and posts a queued call
// to the UI thread; whoever takes the slot first runs the step (the posted call,
// or StopGrabbing while it waits for the worker), so a stop can never wait on a
// step that is itself waiting for the stop.
#pragma once
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/Bitmap32.h"
#include "engine/MotionMeasure.h"
#include "engine/Types.h"

class TCaptureApplication;

// What the frame step needs from the workspace, in the order the step uses it.
// The workspace form implements it; the grab thread owns the order of the step
// and the frame-level detector.
class IGrabWorkspace {
 public:
  virtual ~IGrabWorkspace() = default;

  // Step 1 and step 8: suspend the views' change notifications; resume them
  // (composition view, then source view) and repaint both. Step 8 runs also
  // when an earlier step failed.
  virtual void BeginFrameUpdate() = 0;
  virtual void EndFrameUpdate() = 0;

  // Step 2: the capture controller's newest frame into `frame`; false and
  // `frame` unchanged when there is none. The default reads Capture().
  virtual TCaptureApplication* Capture() = 0;
  virtual bool ReadFrame(TBitmap32& frame);

  // Step 3, on the first frame after a device was opened.
  virtual bool FrameSizePending() const = 0;
  virtual void SetFrameSizePending(bool pending) = 0;
  virtual void ResetSourcePicture(int32_t width, int32_t height) = 0;  // without refitting its panel
  virtual void UpdateSourceScale() = 0;
  virtual void ShowFrameInfo() = 0;
  virtual void RaiseFirstFrame(const TBitmap32& frame) = 0;  // OnFirstFrame(frame), when assigned

  // Step 4 copies the frame into this picture; step 5 measures it.
  virtual TBitmap32& SourcePicture() = 0;

  // Steps 6 and 7.
  virtual void TransferAll() = 0;
  virtual bool MaskChanged() const = 0;
  virtual void SetMaskChanged(bool changed) = 0;
  virtual void ApplyMaskToArea() = 0;
};

class TGrabThread : public QThread {
  Q_OBJECT
 public:
  TGrabThread();
  ~TGrabThread() override;

  IGrabWorkspace* Workspace() const { return workspace_; }
  int32_t Rate() const { return rate_; }
  uint32_t Interval() const { return interval_.load(); }
  TRect WatchRect() const { return watchRect_; }
  const TBitmap32& Reference() const { return reference_; }
  int32_t PeakPixels() const { return peakPixels_; }
  bool DetectionEnabled() const { return detectionEnabled_; }
  int32_t ReferenceInterval() const { return referenceInterval_; }
  bool TakeReference() const { return takeReference_; }
  float PeakMean() const { return peakMean_; }
  float FrameThreshold() const { return frameThreshold_; }
  float PeakVector() const { return peakVector_; }
  // The frames read before the first frame of the opening was handled (the
  // later ones go straight into the workspace's picture).
  const TBitmap32& Frame() const { return frame_; }
  const TChangeVector& Changes() const { return changes_; }
  int32_t Countdown() const { return countdown_; }

  void SetWorkspace(IGrabWorkspace* workspace) { workspace_ = workspace; }
  // Interval = 1000 / rate rounded half to even; rates below 1 count as 1.
  void SetRate(int32_t rate);
  // Changes.Area = |width x height|; resets the peaks.
  void SetWatchRect(const TRect& rect);
  void ResetPeaks();
  void SetDetection(bool enabled) { detectionEnabled_ = enabled; }
  void SetReferenceInterval(int32_t interval);
  void SetTakeReference(bool take) { takeReference_ = take; }

  // One frame step (UI thread). Failures propagate to the caller, after the
  // views have been released.
  void ProcessFrame();
  // Step 5: the frame-level detector on the current picture, with its peaks and
  // the upkeep of the reference picture.
  void DetectFrameMotion(const TBitmap32& current);

  // Stopping (UI thread). RequestStop only asks; StopAndWait asks, runs a step
  // that was already handed over, and returns once the worker has finished.
  void RequestStop();
  bool StopRequested() const;
  void StopAndWait();
  // True while this thread's step runs on the UI thread.
  bool InStep() const { return inStep_; }
  // True while a handed-over step waits for the UI thread.
  bool StepPending() const;
  // For a stop asked from inside the step itself: the object releases itself
  // once the step is over and the worker has finished.
  void ReleaseAfterStep() { releaseAfterStep_ = true; }

  // Steps run so far (by the hand-over or by a stop).
  int64_t StepsRun() const { return stepsRun_; }

 protected:
  void run() override;

 private:
  enum class TSlot { Idle, Pending, Running };
  void RunPendingStep();

  IGrabWorkspace* workspace_ = nullptr;
  int32_t rate_ = 0;
  std::atomic<uint32_t> interval_{0};
  TRect watchRect_;
  TBitmap32 reference_;
  int32_t peakPixels_ = 0;
  bool detectionEnabled_ = false;
  int32_t referenceInterval_ = 0;
  bool takeReference_ = false;
  float peakMean_ = 0.0f;
  float frameThreshold_ = 100.0f;
  float peakVector_ = 0.0f;
  TBitmap32 frame_;
  TChangeVector changes_;
  int32_t countdown_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool finished_ = false;
  TSlot slot_ = TSlot::Idle;
  bool inStep_ = false;
  bool releaseAfterStep_ = false;
  int64_t stepsRun_ = 0;
};

// The running grab thread, null when none runs. At most one exists.
extern TGrabThread* GrabThread;

// Stops a running thread, then starts a new one for the workspace at the rate.
void StartGrabbing(IGrabWorkspace* workspace, int32_t rate);
// Nothing when no thread runs or its stop was already asked. Otherwise asks it
// to stop, runs a step it had already handed over, waits for it to finish and
// releases it. Asked from inside the thread's own step, it cannot wait for that
// step: the thread is detached from GrabThread and releases itself after it.
void StopGrabbing();
