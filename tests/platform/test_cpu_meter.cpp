/*
 * Checks CpuMeter, which on creation records a millisecond tick and the process's user and kernel
 * times, and on each read turns the growth of those times over the elapsed ticks into a load in
 * percent. Times are in 100-ns units, so 5,000,000 units over 500 ms read as 100%. Most tests
 * inject a CpuMeterSystem whose four callbacks FakeProcess scripts and counts, while the last one
 * measures the real current process. Reads less than 250 ms after the last computation return the
 * stored load without asking for times.
 */
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/CpuMeter.h"

namespace {

// A scripted clock and process: the test moves the tick and the times and
// counts how often the meter asked.
struct FakeProcess {
  uint32_t tick = 0;
  CpuTimes times;
  bool openFails = false;
  bool timesFail = false;
  int timeQueries = 0;
  int opens = 0;
  int closes = 0;
  // The callbacks handed to CpuMeter::open; each captures this, so the FakeProcess must outlive
  // any meter built from it.
  CpuMeterSystem system;

  FakeProcess() {
    system.tickCount = [this] { return tick; };
    system.open = [this](uint32_t) {
      ++opens;
      ProcessCpuHandle h;
      if (!openFails) h.dirFd = 1000;  // any value that counts as open
      return h;
    };
    system.readTimes = [this](const ProcessCpuHandle& h, CpuTimes& out) {
      // readTimes and close check that they receive the handle open produced.
      EXPECT_EQ(h.dirFd, 1000);
      ++timeQueries;
      if (timesFail) return false;
      out = times;
      return true;
    };
    system.close = [this](ProcessCpuHandle& h) {
      EXPECT_EQ(h.dirFd, 1000);
      ++closes;
      h = ProcessCpuHandle{};
    };
  }

  // Moves the clock by ms and adds processor time in 100-ns units, as one step of a scripted run.
  void advance(uint32_t ms, uint64_t userUnits, uint64_t kernelUnits = 0) {
    tick += ms;
    times.userTime += userUnits;
    times.kernelTime += kernelUnits;
  }
};

using MeterPtr = std::unique_ptr<CpuMeter>;

}  // namespace

TEST(CpuMeter, CreationTakesTheClockAndTheTimesOfTheProcess) {
  FakeProcess p;
  p.tick = 5000;
  p.times = {1'000'000, 300'000};
  {
    MeterPtr m = CpuMeter::open(4242, &p.system);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->processId(), 4242u);
    EXPECT_EQ(m->lastTick(), 5000u);
    EXPECT_EQ(m->lastUserTime(), 1'000'000u);
    EXPECT_EQ(m->lastKernelTime(), 300'000u);
    EXPECT_EQ(m->lastLoad(), 0.0f);
    // Creation reads the times once, as the baseline the first read measures from.
    EXPECT_EQ(p.timeQueries, 1);
    EXPECT_EQ(p.closes, 0);
  }
  EXPECT_EQ(p.closes, 1) << "releasing the meter closes the handle";
}

TEST(CpuMeter, CreationFailsWhenTheProcessOrItsTimesAreMissing) {
  FakeProcess noProcess;
  noProcess.openFails = true;
  EXPECT_EQ(CpuMeter::open(1, &noProcess.system), nullptr);
  // A failed open ends creation before any times are asked for.
  EXPECT_EQ(noProcess.timeQueries, 0);
  EXPECT_EQ(noProcess.closes, 0) << "nothing was opened";

  FakeProcess noTimes;
  noTimes.timesFail = true;
  EXPECT_EQ(CpuMeter::open(1, &noTimes.system), nullptr);
  EXPECT_EQ(noTimes.closes, 1) << "the opened handle is closed again";

  // The real system: no such process.
  EXPECT_EQ(CpuMeter::open(0x7FFFFFF0u), nullptr);
}

TEST(CpuMeter, LoadIsProcessorTimePerElapsedTimeInPercent) {
  struct Case {
    const char* name;
    uint32_t ms;
    uint64_t user;
    uint64_t kernel;
    float load;
  };
  // Load is summed over processors and not capped: 10,000,000 units in 500 ms is 200%. The last
  // expected value is worked in double and only then stored as float, and it is compared exactly.
  const Case cases[] = {
      {"idle", 500, 0, 0, 0.0f},
      {"one processor busy", 500, 4'000'000, 1'000'000, 100.0f},
      {"two processors busy", 500, 10'000'000, 0, 200.0f},
      {"a quarter, over a second", 1000, 0, 2'500'000, 25.0f},
      {"uneven figures stored as single", 300, 1'234'567, 0, static_cast<float>(1234567.0 / 300 / 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProcess p;
    p.tick = 1000;
    p.times = {50'000'000, 20'000'000};
    MeterPtr m = CpuMeter::open(1, &p.system);
    ASSERT_NE(m, nullptr);
    // The first reading covers the whole time since creation.
    p.advance(c.ms, c.user, c.kernel);
    EXPECT_EQ(m->read(), c.load);
    EXPECT_EQ(m->lastLoad(), c.load);
    EXPECT_EQ(m->lastTick(), 1000 + c.ms);
    EXPECT_EQ(m->lastUserTime(), 50'000'000 + c.user);
    EXPECT_EQ(m->lastKernelTime(), 20'000'000 + c.kernel);
  }
}

TEST(CpuMeter, ReadingsWithin250msReturnTheLastLoadWithoutAsking) {
  FakeProcess p;
  MeterPtr m = CpuMeter::open(1, &p.system);
  ASSERT_NE(m, nullptr);

  p.advance(100, 9'999'999);
  EXPECT_EQ(m->read(), 0.0f) << "too soon after creation";
  p.advance(149, 0);  // 249 ms since creation
  EXPECT_EQ(m->read(), 0.0f);
  EXPECT_EQ(p.timeQueries, 1) << "only creation asked";

  // Now 250 ms and 10,000,000 units (9,999,999 + 1) have passed since creation, so the load is
  // 10,000,000 / 250 / 100 = 400%.
  p.advance(1, 1);  // exactly 250 ms: computes over the whole span
  EXPECT_EQ(m->read(), static_cast<float>(10'000'000.0 / 250 / 100));
  EXPECT_EQ(p.timeQueries, 2);

  const float first = m->lastLoad();
  p.advance(100, 5'000'000);
  // Within 250 ms of that computation, reads return the stored load and query no times.
  EXPECT_EQ(m->read(), first);
  EXPECT_EQ(m->read(), first);
  EXPECT_EQ(p.timeQueries, 2);
  EXPECT_EQ(m->lastTick(), 250u) << "cached readings leave the tick alone";
  p.advance(400, 0);  // 500 ms after the last computation, 5,000,000 units in all
  EXPECT_EQ(m->read(), 100.0f);
  EXPECT_EQ(p.timeQueries, 3);
}

TEST(CpuMeter, ElapsedTimeSurvivesTheTickCountWrapping) {
  FakeProcess p;
  p.tick = 0xFFFFFF00u;
  MeterPtr m = CpuMeter::open(1, &p.system);
  ASSERT_NE(m, nullptr);
  // The tick difference is taken in 32-bit unsigned arithmetic: 0x100 up to the wrap plus 0xF0
  // after it gives 496 ms, and 4,960,000 units over 496 ms is 100%.
  p.tick = 0x000000F0u;  // 496 ms later
  p.times.userTime += 4'960'000;
  EXPECT_EQ(m->read(), 100.0f);
  EXPECT_EQ(m->lastTick(), 0xF0u);
}

TEST(CpuMeter, TimesGoingBackReadAsANegativeLoadNotAHugeOne) {
  FakeProcess p;
  p.times = {3'000'000, 0};
  MeterPtr m = CpuMeter::open(1, &p.system);
  ASSERT_NE(m, nullptr);
  p.tick += 500;
  p.times.userTime -= 1'000'000;
  // A drop of 1,000,000 units over 500 ms gives -1,000,000 / 500 / 100 = -20%, so the difference
  // is taken as signed rather than wrapping to a huge unsigned count.
  EXPECT_EQ(m->read(), -20.0f);
}

TEST(CpuMeter, AFailedReadingKeepsThePreviousLoadAndChangesNothing) {
  FakeProcess p;
  MeterPtr m = CpuMeter::open(1, &p.system);
  ASSERT_NE(m, nullptr);
  p.advance(500, 2'500'000);
  ASSERT_EQ(m->read(), 50.0f);

  p.timesFail = true;
  p.advance(500, 5'000'000);
  // The failed query leaves the stored tick, times and load as they were.
  EXPECT_EQ(m->read(), 50.0f);
  EXPECT_EQ(m->lastTick(), 500u);
  EXPECT_EQ(m->lastUserTime(), 2'500'000u);

  // Back again: the reading spans both intervals, 7,500,000 units over 1000 ms.
  p.timesFail = false;
  p.advance(500, 2'500'000);
  EXPECT_EQ(m->read(), 75.0f);
  EXPECT_EQ(m->lastTick(), 1500u);
  EXPECT_EQ(m->lastUserTime(), 10'000'000u);
}

namespace {
// Reads a POSIX clock as seconds in a double.
double seconds(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
}  // namespace

TEST(CpuMeter, ABusyProcessReadsWellAboveZero) {
  const double wall0 = seconds(CLOCK_MONOTONIC);
  const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
  MeterPtr m = CpuMeter::open(static_cast<uint32_t>(::getpid()));
  ASSERT_NE(m, nullptr);
  // volatile keeps the busy loop from being optimized away.
  volatile uint64_t sink = 0;
  while (seconds(CLOCK_MONOTONIC) - wall0 < 0.3)
    for (int i = 0; i < 100000; ++i) sink = sink + static_cast<uint64_t>(i);
  const float load = m->read();
  const double cpu1 = seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double wall1 = seconds(CLOCK_MONOTONIC);

  // However busy the machine, the reading must agree with the process's own
  // clocks over the same stretch: this catches wrong units, not slow machines.
  const double expected = 100.0 * (cpu1 - cpu0) / (wall1 - wall0);
  EXPECT_GT(load, 5.0f);
  // The allowed error is 30% of the expected load plus 2 percentage points.
  EXPECT_NEAR(load, expected, 0.3 * expected + 2.0);
}
