/*
 * Tests the processor-time helpers: parseProcStatTimes takes the utime and stime tick fields from
 * a /proc stat line and a tick rate and gives 100-ns units; openProcessForTimes, readProcessTimes
 * and closeProcessHandle read the times of the current process and of a forked child; tickCountMs
 * gives a wrapping millisecond count. A handle is opened, read any number of times, then closed,
 * after which reads fail.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/CpuTimes.h"

TEST(ProcessTimes, ParsesUserAndKernelTicksFromAStatLine) {
  struct Case {
    const char* name;
    std::string line;
    long hz;
    bool ok;
    uint64_t user;
    uint64_t kernel;
  };
  const std::string tail = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
  // utime and stime are the 14th and 15th fields, counted after a name that runs to the last
  // closing parenthesis; units are ticks × 10^7 / hz, so 25 ticks at 100 Hz give 2,500,000 and 7
  // at 300 Hz give 233,333, truncated. 3,000,000,000,000 ticks times 10^7 would pass 2^64, yet the
  // result 10^17 must come out whole.
  const Case cases[] = {
      {"plain", "4242 (bash) S 1 4242 4242 0 -1 4194560 100 0 0 0 25 7" + tail, 100, true, 2'500'000, 700'000},
      {"name with spaces and parentheses", "77 (a) (b c)) R 1 2 3 4 5 6 7 8 9 10 3 1" + tail, 100, true, 300'000,
       100'000},
      {"tick rate that does not divide 10^7", "1 (x) S 1 2 3 4 5 6 7 8 9 10 7 300" + tail, 300, true, 233'333,
       10'000'000},
      {"huge tick counts do not overflow", "1 (x) S 1 2 3 4 5 6 7 8 9 10 3000000000000 1" + tail, 300, true,
       100'000'000'000'000'000u, 33'333},
      {"stime last on the line", "1 (x) S 1 2 3 4 5 6 7 8 9 10 1 2\n", 100, true, 100'000, 200'000},
      {"cut short", "1 (x) S 1 2 3 4 5 6 7 8 9 10 1", 100, false, 0, 0},
      {"no name", "1 x S 1 2 3 4 5 6 7 8 9 10 1 2" + tail, 100, false, 0, 0},
      {"not a number", "1 (x) S 1 2 3 4 5 6 7 8 9 10 1 -2" + tail, 100, false, 0, 0},
      {"bad tick rate", "1 (x) S 1 2 3 4 5 6 7 8 9 10 1 2" + tail, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 99s are checked only after a successful parse.
    CpuTimes t{99, 99};
    ASSERT_EQ(parseProcStatTimes(c.line, c.hz, t), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(t.userTime, c.user);
    EXPECT_EQ(t.kernelTime, c.kernel);
  }
}

namespace {

// Sums the current process's user and kernel time in 100-ns units.
uint64_t ownCpuUnits() {
  CpuTimes t;
  EXPECT_TRUE(readOwnProcessTimes(t));
  return t.userTime + t.kernelTime;
}

// Busy-loops until at least `units` of processor time have been used since the call.
void spinForCpuUnits(uint64_t units) {
  const uint64_t start = ownCpuUnits();
  volatile uint64_t sink = 0;
  while (ownCpuUnits() - start < units)
    for (int i = 0; i < 100000; ++i) sink = sink + static_cast<uint64_t>(i);
}

}  // namespace

TEST(ProcessTimes, OwnProcessTimesGrowWithWork) {
  ProcessCpuHandle h = openProcessForTimes(static_cast<uint32_t>(::getpid()));
  ASSERT_TRUE(h.valid());
  EXPECT_TRUE(h.own);
  CpuTimes before;
  ASSERT_TRUE(readProcessTimes(h, before));
  spinForCpuUnits(500'000);  // 50 ms of processor time
  CpuTimes after;
  ASSERT_TRUE(readProcessTimes(h, after));
  EXPECT_GE((after.userTime + after.kernelTime) - (before.userTime + before.kernelTime), 500'000u);
  closeProcessHandle(h);
  EXPECT_FALSE(h.valid());
}

TEST(ProcessTimes, AnotherProcessIsReadThroughProcUntilItEnds) {
  int ready[2];
  // The pipe lets the parent wait until the child has used its 300 ms.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Burn 300 ms of processor time, tell the parent, then wait to be killed.
    rusage ru{};
    volatile uint64_t sink = 0;
    for (;;) {
      ::getrusage(RUSAGE_SELF, &ru);
      // rusage gives user and system time in seconds and microseconds; 300,000 µs is 300 ms.
      if (ru.ru_utime.tv_sec * 1'000'000 + ru.ru_utime.tv_usec + ru.ru_stime.tv_sec * 1'000'000 +
              ru.ru_stime.tv_usec >=
          300'000)
        break;
      for (int i = 0; i < 100000; ++i) sink = sink + static_cast<uint64_t>(i);
    }
    const char c = 'x';
    if (::write(ready[1], &c, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  // The handle is opened before the child reports, while it is still running.
  ProcessCpuHandle h = openProcessForTimes(static_cast<uint32_t>(child));
  ASSERT_TRUE(h.valid());
  EXPECT_FALSE(h.own);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);

  CpuTimes t;
  EXPECT_TRUE(readProcessTimes(h, t));
  // Clock-tick resolution: allow one tick (at most 10 ms at 100 Hz) below 300 ms.
  EXPECT_GE(t.userTime + t.kernelTime, 2'900'000u);

  ::kill(child, SIGKILL);
  // Reaping the child leaves it fully gone, so the read below meets an ended process.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  EXPECT_FALSE(readProcessTimes(h, t)) << "the handle names the ended process, not a new one";
  closeProcessHandle(h);
  EXPECT_FALSE(readProcessTimes(h, t));
}

TEST(ProcessTimes, NoHandleForAProcessThatDoesNotExist) {
  // Above the kernel's largest process id (2^22), and 0.
  for (uint32_t pid : {0x7FFFFFF0u, 0u}) {
    ProcessCpuHandle h = openProcessForTimes(pid);
    EXPECT_FALSE(h.valid()) << pid;
    CpuTimes t;
    EXPECT_FALSE(readProcessTimes(h, t));
  }
}

TEST(ProcessTimes, TickCountFollowsTheMonotonicClockInMilliseconds) {
  const uint32_t t0 = tickCountMs();
  timespec pause{0, 50'000'000};
  // On an interrupt nanosleep stores the time left in pause, so the loop sleeps on until the full
  // 50 ms are done.
  while (::nanosleep(&pause, &pause) != 0) {
  }
  const uint32_t elapsed = tickCountMs() - t0;  // wrap-safe
  // Sleeping never ends early; truncation to whole milliseconds costs at most one.
  EXPECT_GE(elapsed, 49u);
  EXPECT_LT(elapsed, 60'000u) << "milliseconds, not a finer unit";
}
