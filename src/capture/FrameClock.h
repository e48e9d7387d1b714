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

#include "engine/Image.h"
#include "engine/MotionMeasure.h"
#include "engine/Geometry.h"

class CapturePipeline;

// What the frame step needs from the workspace, in the order the step uses it.
// The workspace form implements it; the grab thread owns the order of the step
// and the frame-level detector.
class FrameStepHost {
 public:
  virtual ~FrameStepHost() = default;

  // Step 1 and step 8: suspend the views' change notifications; resume them
  // (composition view, then source view) and repaint both. Step 8 runs also
  // when an earlier step failed.
  virtual void beginFrameUpdate() = 0;
  virtual void endFrameUpdate() = 0;

  // Step 2: the capture controller's newest frame into `frame`; false and
  // `frame` unchanged when there is none. The default reads Capture().
  virtual CapturePipeline* capture() = 0;
  virtual bool readFrame(Image& frame);

  // Step 3, on the first frame after a device was opened.
  virtual bool frameSizePending() const = 0;
  virtual void setFrameSizePending(bool pending) = 0;
  virtual void resetSourcePicture(int32_t width, int32_t height) = 0;  // without refitting its panel
  virtual void updateSourceScale() = 0;
  virtual void showFrameInfo() = 0;
  virtual void raiseFirstFrame(const Image& frame) = 0;  // OnFirstFrame(frame), when assigned

  // Step 4 copies the frame into this picture; step 5 measures it.
  virtual Image& sourcePicture() = 0;

  // Steps 6 and 7.
  virtual void transferAll() = 0;
  virtual bool maskChanged() const = 0;
  virtual void setMaskChanged(bool changed) = 0;
  virtual void applyMaskToArea() = 0;
};

class FrameClock : public QThread {
  Q_OBJECT
 public:
  FrameClock();
  ~FrameClock() override;

  FrameStepHost* workspace() const { return workspace_; }
  int32_t rate() const { return rate_; }
  uint32_t interval() const { return interval_.load(); }
  Rect watchRect() const { return watchRect_; }
  const Image& reference() const { return reference_; }
  int32_t peakPixels() const { return peakPixels_; }
  bool detectionEnabled() const { return detectionEnabled_; }
  int32_t referenceInterval() const { return referenceInterval_; }
  bool takeReference() const { return takeReference_; }
  float peakMean() const { return peakMean_; }
  float frameThreshold() const { return frameThreshold_; }
  float peakVector() const { return peakVector_; }
  // The frames read before the first frame of the opening was handled (the
  // later ones go straight into the workspace's picture).
  const Image& frame() const { return frame_; }
  const ChangeVector& changes() const { return changes_; }
  int32_t countdown() const { return countdown_; }

  void setWorkspace(FrameStepHost* workspace) { workspace_ = workspace; }
  // Interval = 1000 / rate rounded half to even; rates below 1 count as 1.
  void setRate(int32_t rate);
  // Changes.Area = |width x height|; resets the peaks.
  void setWatchRect(const Rect& rect);
  void resetPeaks();
  void setDetection(bool enabled) { detectionEnabled_ = enabled; }
  void setReferenceInterval(int32_t interval);
  void setTakeReference(bool take) { takeReference_ = take; }

  // One frame step (UI thread). Failures propagate to the caller, after the
  // views have been released.
  void processFrame();
  // Step 5: the frame-level detector on the current picture, with its peaks and
  // the upkeep of the reference picture.
  void detectFrameMotion(const Image& current);

  // Stopping (UI thread). RequestStop only asks; StopAndWait asks, runs a step
  // that was already handed over, and returns once the worker has finished.
  void requestStop();
  bool stopRequested() const;
  void stopAndWait();
  // True while this thread's step runs on the UI thread.
  bool inStep() const { return inStep_; }
  // True while a handed-over step waits for the UI thread.
  bool stepPending() const;
  // For a stop asked from inside the step itself: the object releases itself
  // once the step is over and the worker has finished.
  void releaseAfterStep() { releaseAfterStep_ = true; }

  // Steps run so far (by the hand-over or by a stop).
  int64_t stepsRun() const { return stepsRun_; }

 protected:
  void run() override;

 private:
  enum class Slot { Idle, Pending, Running };
  void runPendingStep();

  FrameStepHost* workspace_ = nullptr;
  int32_t rate_ = 0;
  std::atomic<uint32_t> interval_{0};
  Rect watchRect_;
  Image reference_;
  int32_t peakPixels_ = 0;
  bool detectionEnabled_ = false;
  int32_t referenceInterval_ = 0;
  bool takeReference_ = false;
  float peakMean_ = 0.0f;
  float frameThreshold_ = 100.0f;
  float peakVector_ = 0.0f;
  Image frame_;
  ChangeVector changes_;
  int32_t countdown_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool finished_ = false;
  Slot slot_ = Slot::Idle;
  bool inStep_ = false;
  bool releaseAfterStep_ = false;
  int64_t stepsRun_ = 0;
};

// The running grab thread, null when none runs. At most one exists.
extern FrameClock* activeFrameClock;

// Stops a running thread, then starts a new one for the workspace at the rate.
void startFrameClock(FrameStepHost* workspace, int32_t rate);
// Nothing when no thread runs or its stop was already asked. Otherwise asks it
// to stop, runs a step it had already handed over, waits for it to finish and
// releases it. Asked from inside the thread's own step, it cannot wait for that
// step: the thread is detached from activeFrameClock and releases itself after it.
void stopFrameClock();
