// The grab thread: its settings, the order of the frame step, the frame-level
// detector, and the hand-over and stop between the worker and the UI thread.
#include <gtest/gtest.h>

#include <QPointer>
#include <atomic>
#include <chrono>
#include <deque>
#include <random>
#include <string>

#include "capture/FrameClock.h"
#include "capture_test_support.h"
#include "engine/OrvaneError.h"

namespace {

using Clock = std::chrono::steady_clock;

Image solid(int w, int h, Argb c) { return Image(w, h, c); }

Image noise(int w, int h, unsigned seed) {
  Image b(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
  return b;
}

// A workspace that records what the step asks of it.
class FakeWorkspace : public FrameStepHost {
 public:
  std::vector<std::string> log;
  std::deque<Image> frames;  // the next frames; the last one repeats
  Image source;
  bool sizePending = false;
  bool maskPending = false;
  std::function<void()> onTransfer;
  std::vector<Clock::time_point> stepStarts;
  int stepsOffUiThread = 0;
  int overlapping = 0;
  bool inStep = false;

  CapturePipeline* capture() override { return nullptr; }
  bool readFrame(Image& frame) override {
    log.push_back("ReadFrame");
    if (frames.empty()) return false;
    frame = frames.front();
    if (frames.size() > 1) frames.pop_front();
    return true;
  }
  void beginFrameUpdate() override {
    log.push_back("Begin");
    stepStarts.push_back(Clock::now());
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++stepsOffUiThread;
    if (inStep) ++overlapping;
    inStep = true;
  }
  void endFrameUpdate() override {
    log.push_back("End");
    inStep = false;
  }
  bool frameSizePending() const override { return sizePending; }
  void setFrameSizePending(bool p) override {
    log.push_back(p ? "SetFrameSizePending(true)" : "SetFrameSizePending(false)");
    sizePending = p;
  }
  void resetSourcePicture(int32_t w, int32_t h) override {
    log.push_back("ResetSourcePicture(" + std::to_string(w) + "x" + std::to_string(h) + ")");
    source.setSize(w, h);
  }
  void updateSourceScale() override { log.push_back("UpdateSourceScale"); }
  void showFrameInfo() override { log.push_back("ShowFrameInfo"); }
  void raiseFirstFrame(const Image& frame) override {
    log.push_back("FirstFrame(" + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) + ")");
  }
  Image& sourcePicture() override { return source; }
  void transferAll() override {
    log.push_back("TransferAll(" + std::to_string(source.width()) + "x" + std::to_string(source.height()) + ")");
    if (onTransfer) onTransfer();
  }
  bool maskChanged() const override { return maskPending; }
  void setMaskChanged(bool c) override {
    log.push_back(c ? "SetMaskChanged(true)" : "SetMaskChanged(false)");
    maskPending = c;
  }
  void applyMaskToArea() override { log.push_back("ApplyMaskToArea"); }
};

class GrabThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { testApp(); }
  void TearDown() override {
    stopFrameClock();
    ASSERT_EQ(activeFrameClock, nullptr);
  }
};

TEST_F(GrabThreadTest, IntervalIsThePeriodRoundedHalfToEven) {
  struct Case {
    int32_t rate;
    uint32_t interval;
  };
  const Case cases[] = {{25, 40}, {30, 33}, {15, 67}, {90, 11}, {1, 1000}, {16, 62}, {80, 12}, {60, 17}, {0, 1000}};
  for (const Case& c : cases) {
    FrameClock t;
    t.setRate(c.rate);
    EXPECT_EQ(t.rate(), c.rate);
    EXPECT_EQ(t.interval(), c.interval) << c.rate;
  }
}

TEST_F(GrabThreadTest, FreshThreadStartsFromItsInitialValues) {
  FrameClock t;
  EXPECT_FALSE(t.detectionEnabled());
  EXPECT_EQ(t.referenceInterval(), 0);
  EXPECT_EQ(t.watchRect(), Rect{});
  EXPECT_TRUE(t.reference().empty());
  EXPECT_TRUE(t.frame().empty());
  EXPECT_EQ(t.peakPixels(), 0);
  EXPECT_EQ(t.peakMean(), 0.0f);
  EXPECT_EQ(t.peakVector(), 0.0f);
  EXPECT_EQ(t.frameThreshold(), 100.0f);
  EXPECT_EQ(t.countdown(), 0);
  EXPECT_FALSE(t.takeReference());

  t.setReferenceInterval(3);
  EXPECT_EQ(t.referenceInterval(), 3);
  EXPECT_EQ(t.countdown(), 3);
}

TEST_F(GrabThreadTest, WatchRectSetsTheAbsoluteAreaAndResetsThePeaks) {
  struct Case {
    Rect rect;
    int32_t area;
  };
  const Case cases[] = {
      {{10, 20, 110, 70}, 5000},   // 100 x 50
      {{110, 20, 10, 70}, 5000},   // right before left
      {{10, 70, 110, 20}, 5000},   // bottom above top
      {{110, 70, 10, 20}, 5000},   // both
      {{5, 5, 5, 40}, 0},
  };
  for (const Case& c : cases) {
    FrameClock t;
    FakeWorkspace ws;
    ws.frames = {noise(64, 48, 1), noise(64, 48, 2)};
    t.setWorkspace(&ws);
    t.setWatchRect({0, 0, 64, 48});
    t.setDetection(true);
    t.setReferenceInterval(1);
    t.processFrame();
    t.processFrame();
    ASSERT_GT(t.peakPixels(), 0);
    ASSERT_GT(t.peakMean(), 0.0f);
    ASSERT_GT(t.peakVector(), 0.0f);

    t.setWatchRect(c.rect);
    EXPECT_EQ(t.watchRect(), c.rect);
    EXPECT_EQ(t.changes().area, c.area);
    EXPECT_EQ(t.peakPixels(), 0);
    EXPECT_EQ(t.peakMean(), 0.0f);
    EXPECT_EQ(t.peakVector(), 0.0f);
    // The copies of the maxima in the change vector stay until a new maximum.
    EXPECT_GT(t.changes().maxChangedPixels, 0);
  }
}

TEST_F(GrabThreadTest, FrameStepRunsItsStagesInOrderAndHandlesTheFirstFrameOnce) {
  FrameClock t;
  FakeWorkspace ws;
  t.setWorkspace(&ws);
  ws.sizePending = true;

  // No sample yet: the picture stays empty and the first frame is still awaited.
  t.processFrame();
  EXPECT_EQ(ws.log, (std::vector<std::string>{"Begin", "ReadFrame", "TransferAll(0x0)", "End"}));
  EXPECT_TRUE(ws.sizePending);

  ws.log.clear();
  ws.frames = {noise(64, 48, 7)};
  ws.maskPending = true;
  t.processFrame();
  EXPECT_EQ(ws.log, (std::vector<std::string>{"Begin", "ReadFrame", "ResetSourcePicture(64x48)", "UpdateSourceScale",
                                               "SetFrameSizePending(false)", "ShowFrameInfo", "FirstFrame(64x48)",
                                               "TransferAll(64x48)", "SetMaskChanged(false)", "ApplyMaskToArea",
                                               "End"}));
  EXPECT_EQ(ws.source, noise(64, 48, 7));
  EXPECT_EQ(t.frame(), noise(64, 48, 7));

  ws.log.clear();
  t.processFrame();
  EXPECT_EQ(ws.log, (std::vector<std::string>{"Begin", "ReadFrame", "TransferAll(64x48)", "End"}));
}

TEST_F(GrabThreadTest, AFailingStageEndsTheStepButTheViewsAreAlwaysReleased) {
  struct Case {
    const char* what;
    std::function<void(FrameClock&, FakeWorkspace&)> arrange;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"transfer fails",
       [](FrameClock&, FakeWorkspace& ws) {
         ws.onTransfer = [] { throw OrvaneError("transfer"); };
       },
       {"Begin", "ReadFrame", "TransferAll(32x32)", "End"}},
      // A watched rectangle without area divides by zero once both pictures exist.
      {"detector fails",
       [](FrameClock& t, FakeWorkspace&) {
         t.setDetection(true);
         t.setReferenceInterval(0);
         t.processFrame();  // takes the reference
         t.setWatchRect({4, 4, 4, 20});
       },
       {"Begin", "ReadFrame", "End"}},
  };
  for (const Case& c : cases) {
    FrameClock t;
    FakeWorkspace ws;
    ws.frames = {solid(32, 32, 0xFF102030u)};
    t.setWorkspace(&ws);
    c.arrange(t, ws);
    ws.maskPending = true;
    ws.log.clear();
    EXPECT_THROW(t.processFrame(), OrvaneError) << c.what;
    EXPECT_EQ(ws.log, c.log) << c.what;
    EXPECT_TRUE(ws.maskPending) << c.what;  // the mask step was skipped
  }
}

TEST_F(GrabThreadTest, LastFrameModeMeasuresNothingFirstThenComparesWithThePreviousFrame) {
  FrameClock t;
  FakeWorkspace ws;
  ws.frames = {noise(40, 30, 3)};  // the same frame every step
  t.setWorkspace(&ws);
  t.setWatchRect({0, 0, 40, 30});
  t.setDetection(true);
  t.setReferenceInterval(1);

  t.processFrame();
  EXPECT_EQ(t.changes().changedPixels, 0);
  EXPECT_EQ(t.changes().histogram[0], 0);  // nothing was measured
  EXPECT_EQ(t.changes().vector, 0.0f);
  EXPECT_EQ(t.reference(), noise(40, 30, 3));
  EXPECT_EQ(t.countdown(), 1);

  for (int step = 2; step <= 4; ++step) {
    t.processFrame();
    EXPECT_EQ(t.changes().changedPixels, 0) << step;
    EXPECT_EQ(t.changes().histogram[0], 255) << step;
    EXPECT_EQ(t.changes().spreadCount, 1) << step;
    EXPECT_FLOAT_EQ(t.changes().vector, 1.3882506f) << step;
    EXPECT_FLOAT_EQ(t.peakVector(), 1.3882506f) << step;
    EXPECT_FLOAT_EQ(t.changes().maxVector, 1.3882506f) << step;
  }
}

TEST_F(GrabThreadTest, ReferenceIsRetakenEveryNFramesAfterMeasuring) {
  FrameClock t;
  FakeWorkspace ws;
  // Frames 0..5 each 10 levels of grey apart.
  for (int i = 0; i < 6; ++i) ws.frames.push_back(solid(20, 20, color32(10 * i, 10 * i, 10 * i)));
  t.setWorkspace(&ws);
  t.setWatchRect({0, 0, 20, 20});
  t.setDetection(true);
  t.setReferenceInterval(2);

  // Reference after each step, by frame number (-1: empty); changed pixels measured.
  const int expectedReference[] = {-1, 1, 1, 3, 3, 5};
  const int expectedChanged[] = {0, 0, 400, 400, 400, 400};
  for (int i = 0; i < 6; ++i) {
    t.processFrame();
    EXPECT_EQ(t.changes().changedPixels, expectedChanged[i]) << "step " << i;
    const int v = 10 * expectedReference[i];
    if (expectedReference[i] < 0) {
      EXPECT_TRUE(t.reference().empty()) << "step " << i;
    } else {
      EXPECT_EQ(t.reference(), solid(20, 20, color32(v, v, v))) << "step " << i;
    }
  }
  EXPECT_EQ(t.peakPixels(), 400);
  EXPECT_EQ(t.changes().maxChangedPixels, 400);
}

TEST_F(GrabThreadTest, BackgroundModeTakesANewBackgroundAtTheNextStepEachTimeItIsChosen) {
  FrameClock t;
  FakeWorkspace ws;
  const Image a = solid(20, 20, 0xFF202020u);
  const Image b = solid(20, 20, 0xFF808080u);
  t.setWorkspace(&ws);
  t.setWatchRect({0, 0, 20, 20});

  auto chooseBackgroundMode = [&] {
    t.setDetection(true);
    t.setReferenceInterval(0);
    t.setTakeReference(true);
  };
  auto stepWith = [&](const Image& frame) {
    ws.frames = {frame};
    t.processFrame();
    return t.changes().changedPixels;
  };

  chooseBackgroundMode();
  EXPECT_EQ(stepWith(a), 0);  // no background yet: nothing measured, a becomes it
  EXPECT_EQ(t.reference(), a);
  EXPECT_FALSE(t.takeReference());
  EXPECT_EQ(stepWith(b), 400);
  EXPECT_EQ(stepWith(b), 400);  // the background stays a
  EXPECT_EQ(t.reference(), a);

  chooseBackgroundMode();
  EXPECT_EQ(stepWith(b), 400);  // measured against the old background, then b is taken
  EXPECT_EQ(t.reference(), b);
  EXPECT_EQ(stepWith(b), 0);

  chooseBackgroundMode();
  EXPECT_EQ(stepWith(a), 400);  // against b, then a is taken
  EXPECT_EQ(t.reference(), a);
  EXPECT_EQ(stepWith(a), 0);

  // A negative interval keeps the reference whatever comes.
  t.setReferenceInterval(-1);
  EXPECT_EQ(stepWith(b), 400);
  EXPECT_EQ(stepWith(b), 400);
  EXPECT_EQ(t.reference(), a);

  // Switched off: nothing is measured any more.
  t.setDetection(false);
  EXPECT_EQ(stepWith(a), 400);
}

TEST_F(GrabThreadTest, StepsRunOneAtATimeOnTheUiThreadAtLeastAnIntervalApart) {
  FakeWorkspace ws;
  ws.frames = {solid(8, 8, 0xFF000000u)};
  startFrameClock(&ws, 50);  // 20 ms
  ASSERT_NE(activeFrameClock, nullptr);
  EXPECT_EQ(activeFrameClock->interval(), 20u);
  EXPECT_EQ(activeFrameClock->workspace(), &ws);
  ASSERT_TRUE(pumpUntil([&] { return ws.stepStarts.size() >= 6; }, 20000));
  stopFrameClock();
  EXPECT_EQ(activeFrameClock, nullptr);

  EXPECT_EQ(ws.stepsOffUiThread, 0);
  EXPECT_EQ(ws.overlapping, 0);
  // Sleep and hand-over both lie between two steps, so no gap is shorter than the interval.
  for (size_t i = 1; i < ws.stepStarts.size(); ++i) {
    const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(ws.stepStarts[i] - ws.stepStarts[i - 1]);
    EXPECT_GE(gap.count(), 19000) << "between steps " << i - 1 << " and " << i;
  }
  // Every step ran completely.
  size_t begins = 0;
  size_t ends = 0;
  for (const std::string& entry : ws.log) {
    begins += entry == "Begin";
    ends += entry == "End";
  }
  EXPECT_EQ(begins, ends);
}

TEST_F(GrabThreadTest, StartingAgainReplacesTheThreadWithAFreshOne) {
  FakeWorkspace ws;
  startFrameClock(&ws, 30);
  QPointer<FrameClock> first = activeFrameClock;
  first->setDetection(true);
  first->setReferenceInterval(1);
  startFrameClock(&ws, 15);
  EXPECT_TRUE(first.isNull());  // stopped and released
  ASSERT_NE(activeFrameClock, nullptr);
  EXPECT_EQ(activeFrameClock->interval(), 67u);
  EXPECT_FALSE(activeFrameClock->detectionEnabled());
  EXPECT_EQ(activeFrameClock->referenceInterval(), 0);
}

TEST_F(GrabThreadTest, StoppingRunsAStepAlreadyHandedOverInsteadOfDeadlocking) {
  FakeWorkspace ws;
  ws.frames = {solid(8, 8, 0xFF000000u)};
  startFrameClock(&ws, 90);
  FrameClock* thread = activeFrameClock;
  // The UI thread does not take the step: the worker waits for it.
  const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
  while (!thread->stepPending() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(thread->stepPending());
  {
    Watchdog watchdog(20, "StopGrabbing with a pending step");
    stopFrameClock();
  }
  EXPECT_EQ(activeFrameClock, nullptr);
  EXPECT_EQ(ws.stepStarts.size(), 1u);  // run by the stop, on this thread
  EXPECT_EQ(ws.stepsOffUiThread, 0);
  // The queued hand-over went with the thread; nothing runs later.
  QCoreApplication::processEvents();
  EXPECT_EQ(ws.stepStarts.size(), 1u);

  // Stopping again, or with no thread at all, does nothing.
  stopFrameClock();
  stopFrameClock();
  EXPECT_EQ(activeFrameClock, nullptr);
}

TEST_F(GrabThreadTest, StopAskedFromInsideAStepNeverWaitsForItself) {
  struct Case {
    const char* what;
    bool stopFromOutside;  // the step runs inside an outer stop's wait
  };
  const Case cases[] = {{"step run by the hand-over", false}, {"step run by a stop", true}};
  for (const Case& c : cases) {
    FakeWorkspace ws;
    ws.frames = {solid(8, 8, 0xFF000000u)};
    int innerStops = 0;
    ws.onTransfer = [&] {
      ++innerStops;
      stopFrameClock();
    };
    startFrameClock(&ws, 90);
    QPointer<FrameClock> thread = activeFrameClock;
    {
      Watchdog watchdog(20, c.what);
      if (c.stopFromOutside) {
        while (!thread->stepPending()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopFrameClock();
      } else {
        ASSERT_TRUE(pumpUntil([&] { return innerStops > 0; }));
      }
      // The thread finishes and is released exactly once.
      ASSERT_TRUE(pumpUntil([&] { return thread.isNull(); })) << c.what;
    }
    EXPECT_EQ(activeFrameClock, nullptr) << c.what;
    EXPECT_EQ(innerStops, 1) << c.what;
    EXPECT_EQ(ws.overlapping, 0) << c.what;
  }
}

TEST_F(GrabThreadTest, FailingStepsAreDroppedAndTheClockGoesOn) {
  FakeWorkspace ws;
  ws.frames = {solid(8, 8, 0xFF000000u)};
  ws.onTransfer = [] { throw OrvaneError("every step fails"); };
  startFrameClock(&ws, 90);
  EXPECT_TRUE(pumpUntil([&] { return activeFrameClock->stepsRun() >= 3; }));
  stopFrameClock();
  size_t ends = 0;
  for (const std::string& entry : ws.log) ends += entry == "End";
  EXPECT_GE(ends, 3u);
}

TEST_F(GrabThreadTest, TheDefaultFrameReadComesFromTheCaptureController) {
  // The workspace form keeps the default: the step reads the controller's newest frame.
  struct CapturingWorkspace : FakeWorkspace {
    CapturePipeline* controller = nullptr;
    CapturePipeline* capture() override { return controller; }
    bool readFrame(Image& frame) override { return FrameStepHost::readFrame(frame); }
  };
  CapturingWorkspace ws;
  FrameClock t;
  t.setWorkspace(&ws);
  ws.sizePending = true;
  t.processFrame();  // no controller: no frame
  EXPECT_TRUE(t.frame().empty());

  auto none = std::make_shared<FakeEnumerator>();
  CapturePipeline capture(nullptr, fakeSources(none));
  ws.controller = &capture;
  ASSERT_TRUE(capture.openDevice(0));
  capture.applyFormat(1);  // RGB 320x240
  capture.restart();
  ASSERT_TRUE(pumpUntil([&] {
    t.processFrame();
    return !t.frame().empty();
  }));
  EXPECT_EQ(ws.source.width(), 320);
  EXPECT_EQ(ws.source.height(), 240);
  EXPECT_FALSE(ws.sizePending);
}

}  // namespace
