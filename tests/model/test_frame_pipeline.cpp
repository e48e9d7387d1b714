// The frame pipeline's step: the first frame of an opening, the order of the
// stages, failures, the composition, and frames from the real capture pipeline.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>
#include <memory>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "capture/CapturePipeline.h"
#include "common/EventLoopWait.h"
#include "common/QtAppEnvironment.h"
#include "engine/MotionMeasure.h"
#include "engine/OrvaneError.h"
#include "model/FramePipeline.h"

namespace {

Image noise(int w, int h, unsigned seed) {
  Image b(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
  return b;
}

// A pipeline whose frames come from a list (the last one repeats), with views
// of 32 x 24 on both canvases.
class FramePipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pipeline.source().setViewSize(32, 24);
    pipeline.composition().setViewSize(32, 24);
    pipeline.composition().picture() = Image(32, 24, 0xFF808080u);
    pipeline.setFrameSource([this](Image& frame) {
      log.push_back("read");
      if (frames.empty()) return false;
      frame = frames.front();
      if (frames.size() > 1) frames.pop_front();
      return true;
    });
    QObject::connect(&pipeline, &FramePipeline::stepped, [this] { log.push_back("stepped"); });
  }

  FramePipeline pipeline;
  std::deque<Image> frames;
  std::vector<std::string> log;
};

TEST_F(FramePipelineTest, TheFirstFrameOfAnOpeningSizesThePictureOnceBeforeItsHandlersRun) {
  TransferArea* area = pipeline.areas().addArea(QStringLiteral("A"), Rect{0, 0, 16, 12}, Rect{0, 0, 16, 12});
  int firsts = 0;
  QObject::connect(&pipeline, &FramePipeline::firstFrame, [&](const Image& frame) {
    ++firsts;
    // The handlers see the picture at its new size, the areas rescaled to it.
    EXPECT_EQ(frame, noise(64, 48, 7));
    EXPECT_EQ(pipeline.source().picture().width(), 64);
    EXPECT_EQ(pipeline.source().picture().pixel(10, 10), kOpaqueBlack);
    EXPECT_EQ(area->source()->bitmapRect(), (Rect{0, 0, 32, 24}));
  });
  pipeline.expectFirstFrame();

  // No sample yet: the first frame is still awaited, the views still told.
  pipeline.step();
  EXPECT_EQ(log, (std::vector<std::string>{"read", "stepped"}));
  EXPECT_TRUE(pipeline.firstFramePending());
  EXPECT_EQ(firsts, 0);

  frames = {noise(64, 48, 7)};
  pipeline.step();
  EXPECT_EQ(firsts, 1);
  EXPECT_FALSE(pipeline.firstFramePending());
  EXPECT_EQ(pipeline.source().picture(), noise(64, 48, 7));
  pipeline.step();
  EXPECT_EQ(firsts, 1);
}

TEST_F(FramePipelineTest, StagesRunInOrderAndAFailingStageStillBringsTheViewsUpToDate) {
  pipeline.source().picture() = noise(32, 24, 1);
  TransferArea* area = pipeline.areas().addArea(QStringLiteral("A"), Rect{0, 0, 32, 24}, Rect{0, 0, 32, 24});
  area->source()->setDetectionMode(1);
  area->source()->onMotionDetected = [this](CopyArea*, const ChangeVector&, const Image&) { log.push_back("motion"); };
  pipeline.applyMask = [this] { log.push_back("mask"); };
  frames = {noise(32, 24, 1), noise(32, 24, 2)};
  pipeline.step();  // the area's first frame is not measured
  log.clear();
  pipeline.setMaskChanged(true);
  pipeline.step();
  EXPECT_EQ(log, (std::vector<std::string>{"read", "motion", "mask", "stepped"}));
  EXPECT_FALSE(pipeline.maskChanged());

  // The frame-level detector fails (a watched rectangle without area): the
  // transfer and the mask hand-over are skipped, the views are still told.
  pipeline.frameMotion().setEnabled(true);
  pipeline.frameMotion().setReferenceInterval(0);
  pipeline.step();  // takes its reference
  pipeline.frameMotion().setWatchRect({4, 4, 4, 20});
  pipeline.setMaskChanged(true);
  log.clear();
  pipeline.step();
  EXPECT_EQ(log, (std::vector<std::string>{"read", "stepped"}));
  EXPECT_TRUE(pipeline.maskChanged());

  // Switched off, the detector measures nothing and the rest runs again.
  pipeline.frameMotion().setEnabled(false);
  log.clear();
  pipeline.step();
  EXPECT_EQ(log, (std::vector<std::string>{"read", "motion", "mask", "stepped"}));
}

TEST_F(FramePipelineTest, TheCompositionIsTheLayersOverThePictureAtTheViewsSize) {
  // Without a layer that draws, the composition picture itself.
  pipeline.step();
  EXPECT_EQ(&pipeline.composed(), &pipeline.composition().picture());

  pipeline.source().picture() = Image(32, 24, 0xFFFF0000u);
  frames = {Image(32, 24, 0xFFFF0000u)};
  TransferArea* area = pipeline.areas().addArea(QStringLiteral("A"), Rect{0, 0, 32, 24}, Rect{8, 6, 24, 18});
  area->source()->setOptimizeLevel(1);  // no colour pass: the picture as it is
  pipeline.step();
  const Image& composed = pipeline.composed();
  ASSERT_EQ(composed.width(), 32);
  // Under the layer the source picture, through the blend's own arithmetic.
  EXPECT_GE(redOf(composed.pixel(12, 10)), 0xFEu);
  EXPECT_LE(greenOf(composed.pixel(12, 10)), 1u);
  EXPECT_EQ(composed.pixel(2, 2), 0xFF808080u);    // beside it: the composition picture

  // With no clock running, a change of a layer is composed once from the event loop.
  int again = 0;
  QObject::connect(&pipeline, &FramePipeline::composedAgain, [&] { ++again; });
  area->dest()->setAlpha(0);
  area->dest()->setAngle(10);
  EXPECT_EQ(again, 0);
  ASSERT_TRUE(waitUntil([&] { return again > 0; }, 2000));
  EXPECT_EQ(again, 1) << "two changes, one composition";
  EXPECT_EQ(&pipeline.composed(), &pipeline.composition().picture()) << "an invisible layer draws nothing";
}

// Without a frame source of its own the pipeline reads the capture pipeline's
// newest sample: the Test Pattern's 320 x 240 frames.
TEST(FramePipelineCapture, FramesComeFromTheCapturePipeline) {
  ensureGStreamer();
  CapturePipeline capture(nullptr, DeviceSources{});
  FramePipeline pipeline(&capture);
  pipeline.source().setViewSize(160, 120);
  pipeline.expectFirstFrame();
  pipeline.step();  // nothing opened: no frame
  EXPECT_TRUE(pipeline.firstFramePending());

  ASSERT_TRUE(capture.openDevice(0));
  capture.applyFormat(1);  // RGB 320x240
  capture.restart();
  ASSERT_TRUE(waitUntil([&] {
    pipeline.step();
    return !pipeline.firstFramePending();
  }, 8000));
  EXPECT_EQ(pipeline.source().picture().width(), 320);
  EXPECT_EQ(pipeline.source().picture().height(), 240);
  EXPECT_DOUBLE_EQ(pipeline.sourceScaleX(), 2.0);
}

// Camera frames are borrowed; an area that compares each frame with the last
// keeps the last frame itself, so no step copies a frame or a rectangle of it,
// and the measure is that of the rectangle cut from the last frame.
TEST_F(FramePipelineTest, AnAreaAgainstTheLastFrameKeepsTheBorrowedFrameWithoutCopying) {
  std::vector<std::shared_ptr<Image>> kept;
  auto borrowed = [&](const Image& picture) {
    auto owner = std::make_shared<Image>(picture);
    kept.push_back(owner);
    return Image::borrowing(std::as_const(*owner).bits(), owner->width(), owner->height(), owner);
  };
  Image still = noise(32, 24, 3);
  Image moved = still;
  for (int x = 4; x < 14; ++x) moved.setPixel(x, 8, moved.pixel(x, 8) ^ 0x00FFFFFFu);  // ten points inverted
  pipeline.source().picture() = Image(32, 24);
  TransferArea* area = pipeline.areas().addArea(QStringLiteral("A"), Rect{0, 0, 32, 24}, Rect{0, 0, 32, 24});
  CopyArea* source = area->source();
  source->setOptimizeLevel(2);
  source->setDetectionMode(1);
  frames = {borrowed(still), borrowed(moved)};

  pipeline.step();  // the area's first frame: nothing to compare with
  EXPECT_EQ(source->changes().area, 0);
  pipeline.step();
  const Image& picture = pipeline.source().picture();
  EXPECT_TRUE(picture.isBorrowed()) << "the step wrote into the camera's frame";
  EXPECT_EQ(std::as_const(picture).bits(), std::as_const(*kept[1]).bits());
  EXPECT_EQ(source->changes().changedPixels, 10);
  // The background asked for is the rectangle of the last frame.
  Image expected;
  takeBackgroundCopy(moved, source->bitmapRect(), expected);
  EXPECT_EQ(source->background(), expected);
  pipeline.step();  // the same frame again: no change
  EXPECT_EQ(source->changes().changedPixels, 0);
}

// The frame watch and an area over the same rectangle, both against the last
// frame, share one count per step; frames come from two buffers that the
// camera fills again in turn, as a buffer pool does, so the pictures' memory
// repeats while their pixels do not. Each step's measures must be that step's.
TEST_F(FramePipelineTest, TheFrameWatchAndAnAreaOverTheSameRectangleMeasureEachFrameAlike) {
  auto pool = std::make_shared<std::vector<Image>>(2, Image(32, 24));
  int64_t serial = 0;
  std::vector<Image> pictures;
  for (unsigned k = 0; k < 6; ++k) pictures.push_back(noise(32, 24, 20 + k % 4));
  pipeline.setFrameSource([&](Image& frame) {
    Image& buffer = (*pool)[serial % 2];
    buffer = pictures[std::min<size_t>(serial, pictures.size() - 1)];
    frame = Image::borrowing(std::as_const(buffer).bits(), 32, 24, pool);
    ++serial;
    return true;
  });
  pipeline.source().picture() = Image(32, 24);
  const Rect rect{3, 2, 29, 20};
  TransferArea* area = pipeline.areas().addArea(QStringLiteral("A"), rect, Rect{0, 0, 32, 24});
  CopyArea* source = area->source();
  source->setOptimizeLevel(2);
  source->setDetectionMode(1);
  FrameMotion& watch = pipeline.frameMotion();
  watch.setEnabled(true);
  watch.setReferenceInterval(1);
  watch.setWatchRect(source->bitmapRect());
  ASSERT_EQ(source->bitmapRect(), rect);

  pipeline.step();  // the first frame: nothing to compare with yet
  for (size_t k = 1; k < pictures.size(); ++k) {
    pipeline.step();
    ChangeVector want;
    measureFrameChanges(pictures[k], pictures[k - 1], rect, want, 2, false);
    EXPECT_EQ(watch.changes().histogram, want.histogram) << "frame " << k;
    EXPECT_EQ(watch.changes().vector, want.vector) << "frame " << k;
    EXPECT_EQ(source->changes().histogram, want.histogram) << "frame " << k;
    EXPECT_EQ(source->changes().changedPixels, want.changedPixels) << "frame " << k;
    EXPECT_FLOAT_EQ(source->changes().vector, want.vector / 2) << "frame " << k;
  }
}

}  // namespace

namespace {

// The camera's pictures with their serials and times: a picture seen again is
// not measured, and no picture is compared across lost ones.
TEST_F(FramePipelineTest, RepeatedPicturesAreNotMeasuredAndGapsDoNotFire) {
  TransferArea* area = pipeline.areas().addArea(QStringLiteral("A"), Rect{0, 0, 32, 24}, Rect{0, 0, 32, 24});
  CopyArea* source = area->source();
  source->setDetectionMode(1);
  source->setMotionThreshold(5.0);
  int fired = 0;
  source->onMotionDetected = [&fired](CopyArea*, const ChangeVector&, const Image&) { ++fired; };
  FramePipeline::FrameStamp stamp{0, 0, 25.0};
  pipeline.setStampSource([&stamp] { return stamp; });
  const auto show = [&](const Image& picture, int64_t serial, int64_t ms) {
    frames = {picture};
    stamp.serial = serial;
    stamp.timeNs = ms * 1000000;
    pipeline.step();
  };
  pipeline.expectFirstFrame();
  show(noise(64, 48, 1), 1, 0);
  show(noise(64, 48, 1), 2, 40);
  EXPECT_EQ(fired, 0);
  // The same picture again (no new sample): nothing measured, nothing counted as still.
  show(noise(64, 48, 1), 2, 40);
  EXPECT_EQ(pipeline.repeatedFrames(), 1);
  // Two pictures lost under load: the next is not compared with the one before them.
  show(noise(64, 48, 2), 5, 160);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(pipeline.framesAfterGaps(), 1);
  EXPECT_EQ(pipeline.framesLost(), 2);
  // Lost serials alone (a source without times) are a gap too.
  stamp.timeNs = -1;
  show(noise(64, 48, 3), 8, -1);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(pipeline.framesAfterGaps(), 2);
  EXPECT_EQ(pipeline.framesLost(), 4);
  // The next picture one interval on is measured against it: a real change fires.
  show(noise(64, 48, 4), 9, -1);
  EXPECT_EQ(fired, 1);
}

}  // namespace
