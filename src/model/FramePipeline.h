// The frame pipeline: one step per tick of its frame clock, on the UI thread.
// It owns the pictures: the source canvas (the camera picture, as the source
// view shows it), the composition canvas (the composition's own picture and
// the areas' layers) and the composed picture the composition view shows.
//
// A step takes the capture pipeline's latest frame (borrowed, not copied),
// sizes the source on the first frame of an opening (or when a running source
// changes its picture size), runs the frame-level
// detector, transfers every area (with each source's motion stage), applies a
// pending mask edit, composes, and tells the views (stepped). The views only
// display what it hands them. A failing stage ends the step's work; the
// composition and the views are still brought up to date.
#pragma once
#include <QObject>
#include <cstdint>
#include <functional>
#include <vector>

#include "capture/FrameClock.h"
#include "engine/Image.h"
#include "model/AreaList.h"
#include "model/Canvas.h"
#include "model/FrameMotion.h"

class CapturePipeline;

class FramePipeline : public QObject {
  Q_OBJECT
 public:
  explicit FramePipeline(CapturePipeline* capture = nullptr, QObject* parent = nullptr);
  ~FramePipeline() override;

  CapturePipeline* capture() const { return capture_; }
  void setCapture(CapturePipeline* capture) { capture_ = capture; }
  // Where frames come from: the capture pipeline's latest sample unless set
  // (tests hand in their own frames). False when there is no frame yet.
  using FrameSource = std::function<bool(Image& frame)>;
  void setFrameSource(FrameSource source) { frameSource_ = std::move(source); }
  // What is known of the frame just read: a serial number that changes with
  // every new picture, its time, and the rate the source announces (0 when
  // none). Taken from the capture pipeline unless set; hand-fed frames
  // without it are all new and without gaps.
  struct FrameStamp {
    int64_t serial = -1;
    int64_t timeNs = -1;
    double frameRate = 0.0;
  };
  using StampSource = std::function<FrameStamp()>;
  void setStampSource(StampSource source) { stampSource_ = std::move(source); }
  // Steps that saw the last picture again, and new pictures that came after
  // lost ones (their motion is not measured across the gap).
  int64_t repeatedFrames() const { return repeatedFrames_; }
  int64_t framesAfterGaps() const { return framesAfterGaps_; }
  // How many pictures those gaps held, as far as serials and times tell.
  int64_t framesLost() const { return framesLost_; }
  Canvas& source() { return source_; }
  Canvas& composition() { return composition_; }
  AreaList& areas() { return areas_; }
  FrameMotion& frameMotion() { return frameMotion_; }
  FrameClock& clock() { return clock_; }

  // ---- the clock ----
  void start(int32_t rate);
  void stop();
  bool isRunning() const { return clock_.isRunning(); }

  // ---- the source ----
  // A source was opened: the next frame with a picture is its first.
  void expectFirstFrame() { firstFramePending_ = true; }
  bool firstFramePending() const { return firstFramePending_; }
  // The source picture at a size, black; the source canvas drops its layers.
  void resetSourcePicture(int32_t width, int32_t height);
  // Picture pixels per view pixel of the source, as the last rescale found
  // them (one without a picture or a view, they stay as they were).
  double sourceScaleX() const { return sourceScaleX_; }
  double sourceScaleY() const { return sourceScaleY_; }
  // The areas' sides follow their canvas's scale.
  void rescaleSources();
  void rescaleDests();

  // ---- the composition ----
  // What the composition view shows: the composition picture itself, or (with
  // layers that draw) the picture stretched to the view with the layers over it.
  const Image& composed() const { return *composed_; }
  // Blends the layers again now (the steps do it every frame; a change while
  // no clock runs asks for it through the event loop).
  void compose();

  // ---- the mask editor's hand-over ----
  // Set by the mask editor; the next step clears it and calls applyMask.
  bool maskChanged() const { return maskChanged_; }
  void setMaskChanged(bool changed) { maskChanged_ = changed; }
  std::function<void()> applyMask;

  // One frame (the clock calls it; tests may too).
  void step();
  int64_t steps() const { return steps_; }

 signals:
  // Once per opening, on its first frame, after the source picture has its size.
  void firstFrame(const Image& frame);
  // The source picture's size is new (the first frame of an opening).
  void sourceSized();
  // A running source delivered a picture of another size. Emitted inside the
  // step, before that frame is taken as a first frame (firstFrame follows):
  // whoever keeps state sized for the old picture drops it here.
  void pictureSizeChanged();
  // The pictures are up to date: the views repaint.
  void stepped();
  // The composition changed outside a step (a layer moved with no clock running).
  void composedAgain();

 private:
  bool readFrame(Image& frame);
  // Whether the picture just read is new, and whether frames were lost before it.
  FrameNews judgeFrame();
  double medianGap() const;
  void takeFirstFrame(const Image& frame);
  // A layer changed: outside a step, compose once from the event loop.
  void compositionChanged();

  CapturePipeline* capture_;
  FrameSource frameSource_;
  StampSource stampSource_;
  int64_t lastSerial_ = -1;
  int64_t lastTime_ = -1;
  std::vector<int64_t> gaps_;  // recent intervals, for sources that announce no rate
  size_t nextGap_ = 0;
  int64_t repeatedFrames_ = 0;
  int64_t framesAfterGaps_ = 0;
  int64_t framesLost_ = 0;
  Canvas source_;
  Canvas composition_;
  AreaList areas_;
  FrameMotion frameMotion_;
  MeasureReuse measureReuse_;
  FrameClock clock_;
  Image composeBuffer_;
  const Image* composed_;
  double sourceScaleX_ = 1.0;
  double sourceScaleY_ = 1.0;
  bool firstFramePending_ = false;
  bool hadFrame_ = false;
  bool maskChanged_ = false;
  bool inStep_ = false;
  bool composePending_ = false;
  int64_t steps_ = 0;
};
