#include "model/FramePipeline.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "capture/CapturePipeline.h"

Q_LOGGING_CATEGORY(lcFrame, "orvane.frame")

namespace {
constexpr Argb kCompositionBackground = kOpaqueBlack;
}  // namespace

FramePipeline::FramePipeline(CapturePipeline* capture, QObject* parent)
    : QObject(parent), capture_(capture), areas_(&source_, &composition_), composed_(&composition_.picture()) {
  connect(&clock_, &FrameClock::tick, this, &FramePipeline::step);
  composition_.onChange = [this] { compositionChanged(); };
  areas_.setMeasureReuse(&measureReuse_);
}

FramePipeline::~FramePipeline() {
  clock_.stop();
  composition_.onChange = nullptr;
}

void FramePipeline::start(int32_t rate) {
  clock_.stop();
  clock_.setRate(rate);
  clock_.start();
}

void FramePipeline::stop() { clock_.stop(); }

void FramePipeline::resetSourcePicture(int32_t width, int32_t height) {
  source_.clearLayers();
  Image& picture = source_.picture();
  picture.setSize(width, height);
  picture.clear(kOpaqueBlack);
}

void FramePipeline::rescaleSources() {
  const Image& p = source_.picture();
  if (p.empty() || !source_.hasView()) return;
  sourceScaleX_ = static_cast<double>(p.width()) / source_.viewWidth();
  sourceScaleY_ = static_cast<double>(p.height()) / source_.viewHeight();
  areas_.rescaleSources(sourceScaleX_, sourceScaleY_);
}

void FramePipeline::rescaleDests() {
  if (!composition_.hasView()) return;
  areas_.rescaleDests(static_cast<double>(composition_.picture().width()) / composition_.viewWidth(),
                      static_cast<double>(composition_.picture().height()) / composition_.viewHeight());
}

bool FramePipeline::readFrame(Image& frame) {
  if (frameSource_) return frameSource_(frame);
  return capture_ && capture_->readLatestSample(frame);
}

FrameNews FramePipeline::judgeFrame() {
  FrameStamp stamp;
  if (stampSource_) {
    stamp = stampSource_();
  } else if (frameSource_ || !capture_) {
    return FrameNews{};
  } else {
    stamp = {capture_->newSamples(), capture_->lastSampleTime(), capture_->sampleFrameRate()};
  }
  if (stamp.serial == lastSerial_) {
    ++repeatedFrames_;
    return FrameNews{false, false};
  }
  bool gap = lastSerial_ >= 0 && stamp.serial > lastSerial_ + 1;
  int64_t lost = gap ? stamp.serial - lastSerial_ - 1 : 0;
  if (stamp.timeNs >= 0 && lastTime_ >= 0) {
    const int64_t delta = stamp.timeNs - lastTime_;
    if (stamp.frameRate <= 0.0 && delta > 0) {
      // No announced rate: the usual interval is learnt from the intervals seen.
      if (gaps_.size() < 15) {
        gaps_.push_back(delta);
      } else {
        gaps_[nextGap_] = delta;
        nextGap_ = (nextGap_ + 1) % gaps_.size();
      }
    }
    const double interval = stamp.frameRate > 0.0 ? 1e9 / stamp.frameRate : medianGap();
    // Time running backwards is a seam (a file starting over): no interval either.
    if (delta <= 0 || (interval > 0.0 && static_cast<double>(delta) > 1.5 * interval)) gap = true;
    if (delta > 0 && interval > 0.0)
      lost = std::max<int64_t>(lost, std::llround(static_cast<double>(delta) / interval) - 1);
  }
  lastSerial_ = stamp.serial;
  lastTime_ = stamp.timeNs;
  if (gap) {
    ++framesAfterGaps_;
    framesLost_ += lost;
  }
  return FrameNews{true, gap};
}

double FramePipeline::medianGap() const {
  if (gaps_.size() < 3) return 0.0;
  std::vector<int64_t> sorted = gaps_;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(sorted.size() / 2), sorted.end());
  return static_cast<double>(sorted[sorted.size() / 2]);
}

void FramePipeline::takeFirstFrame(const Image& frame) {
  // A new source counts its samples and times afresh.
  lastSerial_ = -1;
  lastTime_ = -1;
  gaps_.clear();
  nextGap_ = 0;
  resetSourcePicture(frame.width(), frame.height());
  rescaleSources();
  firstFramePending_ = false;
  emit sourceSized();
  // The handlers see the picture at its size, still black; the frame follows.
  emit firstFrame(frame);
}

void FramePipeline::step() {
  inStep_ = true;
  try {
    Image& picture = source_.picture();
    if (firstFramePending_) {
      Image frame;
      if (readFrame(frame)) {
        takeFirstFrame(frame);
        picture = frame;
        hadFrame_ = true;
      }
    } else if (const int32_t width = picture.width(), height = picture.height(); readFrame(picture)) {
      if (hadFrame_ && (picture.width() != width || picture.height() != height)) {
        // The source changed its picture size while running (a stream or
        // file that renegotiated): everything sized for the old picture
        // starts again as on an opening's first frame.
        Image frame = picture;
        firstFramePending_ = true;
        emit pictureSizeChanged();
        takeFirstFrame(frame);
        picture = frame;
      }
      hadFrame_ = true;
    } else if (!hadFrame_) {
      // Nothing opened yet: no picture to show or to transfer from.
      picture.setSize(0, 0);
    }
    const FrameNews news = judgeFrame();
    areas_.setFrameNews(news);
    // The frame watch and an area over the same rectangle, both against the
    // last frame, count the same points: the second takes the first's counts.
    measureReuse_.clear();
    if (frameMotion_.enabled() && news.isNew) frameMotion_.measure(source_.picture(), &measureReuse_);
    areas_.transferAll();
    if (maskChanged_) {
      maskChanged_ = false;
      if (applyMask) applyMask();
    }
  } catch (const std::exception& e) {
    qCDebug(lcFrame) << "Frame step dropped:" << e.what();
  } catch (...) {
    qCDebug(lcFrame) << "Frame step dropped";
  }
  // The counts name pictures by their memory, which the next frame may reuse.
  measureReuse_.clear();
  inStep_ = false;
  compose();
  ++steps_;
  emit stepped();
}

void FramePipeline::compose() {
  composePending_ = false;
  composed_ = &composition_.compose(composeBuffer_, kCompositionBackground);
}

void FramePipeline::compositionChanged() {
  // Inside a step the step composes anyway; with a clock running the next
  // step does; otherwise once, when the event loop comes round.
  if (inStep_ || clock_.isRunning() || composePending_) return;
  composePending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!composePending_) return;
        compose();
        emit composedAgain();
      },
      Qt::QueuedConnection);
}
