// The frame clock: its interval, ticks on the UI thread at fixed deadlines
// (a steady rate without drift, late deadlines dropped, never two ticks at
// once), and stopping that never waits on the UI thread.
#include <gtest/gtest.h>

#include <QThread>
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "capture/FrameClock.h"
#include "capture_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

class FrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override { testApp(); }
};

// Records when each tick came and whether any came off the UI thread or
// while another was still being handled.
struct TickLog {
  explicit TickLog(FrameClock& clock) {
    QObject::connect(&clock, &FrameClock::tick, &clock, [this] {
      if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++offUiThread;
      if (inTick) ++overlapping;
      inTick = true;
      times.push_back(Clock::now());
      if (work) work();
      inTick = false;
    });
  }
  std::vector<Clock::time_point> times;
  std::function<void()> work;
  int offUiThread = 0;
  int overlapping = 0;
  bool inTick = false;
};

TEST_F(FrameClockTest, IntervalIsThePeriodRoundedHalfToEven) {
  struct Case {
    int32_t rate;
    uint32_t interval;
  };
  const Case cases[] = {{25, 40}, {30, 33}, {15, 67}, {90, 11}, {1, 1000}, {16, 62}, {80, 12}, {60, 17}, {0, 1000}};
  for (const Case& c : cases) {
    FrameClock clock;
    clock.setRate(c.rate);
    EXPECT_EQ(clock.rate(), c.rate);
    EXPECT_EQ(clock.interval(), c.interval) << c.rate;
    EXPECT_FALSE(clock.isRunning());
  }
}

// Ticks keep to the grid of deadlines: over a second the count matches the
// rate, the ticks neither bunch up nor drift away from start + k x interval.
TEST_F(FrameClockTest, TicksAtASteadyRateWithoutDrift) {
  FrameClock clock;
  TickLog log(clock);
  // Each tick takes a quarter of the interval: a clock that waited a whole
  // interval after each tick would fall behind by that much every time.
  log.work = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
  clock.setRate(50);  // 20 ms
  const Clock::time_point start = Clock::now();
  clock.start();
  ASSERT_TRUE(pumpUntil([&] { return log.times.size() >= 50; }, 20000));
  const int64_t accounted = clock.ticks() + clock.dropped();
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  clock.stop();
  EXPECT_EQ(log.offUiThread, 0);
  EXPECT_EQ(log.overlapping, 0);
  // Tick k comes no earlier than deadline k + 1 (dropped deadlines only make it later).
  for (size_t k = 0; k < log.times.size(); ++k) {
    const double at = std::chrono::duration<double, std::milli>(log.times[k] - start).count();
    EXPECT_GE(at, 20.0 * static_cast<double>(k + 1) - 1.0) << "tick " << k << " came before its deadline";
  }
  // Every deadline that has passed was either ticked or dropped, however
  // loaded the machine: the clock keeps to start + k x interval.
  const auto deadlines = static_cast<int64_t>(elapsed / 20.0);
  EXPECT_GE(accounted, deadlines - 2) << "deadlines went missing: the clock drifts";
  EXPECT_LE(accounted, deadlines + 1);
}

// A tick whose handling outlasts several intervals does not pile up ticks:
// the deadlines meanwhile are dropped and the clock goes on at its pace.
TEST_F(FrameClockTest, ASlowTickDropsTheDeadlinesItMissesAndNothingOverlaps) {
  FrameClock clock;
  TickLog log(clock);
  bool slowDone = false;
  log.work = [&] {
    if (slowDone) return;
    slowDone = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(120));  // six intervals
  };
  clock.setRate(50);
  clock.start();
  ASSERT_TRUE(pumpUntil([&] { return log.times.size() >= 6; }, 20000));
  clock.stop();
  EXPECT_EQ(log.overlapping, 0);
  // The missed deadlines were dropped, not delivered late as a burst: a
  // dropped deadline is never run. (How far apart the ticks after the slow one
  // lie depends on the machine's load and is no check.)
  EXPECT_GE(clock.dropped(), 4);
}

TEST_F(FrameClockTest, StoppingIsImmediateAlsoFromInsideATickAndNoTickComesAfter) {
  FrameClock clock;
  TickLog log(clock);
  log.work = [&] {
    const Clock::time_point before = Clock::now();
    clock.stop();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500)) << "stop waited for the UI thread";
  };
  clock.setRate(90);
  clock.start();
  ASSERT_TRUE(pumpUntil([&] { return !log.times.empty(); }));
  EXPECT_FALSE(clock.isRunning());
  const size_t ticks = log.times.size();
  // A tick the worker had handed over before the stop is not run.
  pumpUntil([] { return false; }, 150);
  EXPECT_EQ(log.times.size(), ticks);

  // A stop while a tick waits for a busy UI thread does not wait for it either.
  log.work = nullptr;
  clock.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // ticks handed over, none handled
  {
    Watchdog watchdog(20, "stopping with a tick waiting");
    clock.stop();
  }
  pumpUntil([] { return false; }, 100);
  EXPECT_EQ(log.times.size(), ticks);
  clock.stop();  // again: nothing
  EXPECT_FALSE(clock.isRunning());
}

TEST_F(FrameClockTest, ANewRateTakesEffectAtOnceAndRestartsTheDeadlines) {
  FrameClock clock;
  TickLog log(clock);
  clock.setRate(10);  // 100 ms
  clock.start();
  clock.setRate(90);  // 11 ms, while running
  EXPECT_TRUE(clock.isRunning());
  EXPECT_EQ(clock.interval(), 11u);
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(pumpUntil([&] { return log.times.size() >= 5; }, 20000));
  clock.stop();
  EXPECT_LT(log.times[4] - start, std::chrono::milliseconds(400));
}

}  // namespace
