/*
 * Measures a process's processor time in 100 ns units, together with a millisecond tick count. A
 * handle comes from openProcessForTimes, is read any number of times with readProcessTimes and is
 * released with closeProcessHandle. For our own process the handle opens nothing and each read
 * calls getrusage. For any other process it holds a /proc/<pid> folder descriptor, and each read
 * opens that folder's stat file and parses utime and stime from clock ticks.
 */
#include "platform/CpuTimes.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>

namespace {

constexpr uint64_t kUnitsPerSecond = 10'000'000;  // 100 ns units

uint64_t timevalToUnits(const timeval& tv) {
  // Microseconds times 10 gives 100 ns units: 1 s and 500000 µs become 15,000,000.
  return static_cast<uint64_t>(tv.tv_sec) * kUnitsPerSecond + static_cast<uint64_t>(tv.tv_usec) * 10;
}

// Splits off the ticks first, so the multiplication cannot overflow.
uint64_t ticksToUnits(uint64_t ticks, uint64_t perSecond) {
  // Example: 250 ticks at 100 per second give 2 × 10,000,000 plus 50 × 10,000,000 / 100, which is
  // 25,000,000 units (2.5 s).
  return (ticks / perSecond) * kUnitsPerSecond + (ticks % perSecond) * kUnitsPerSecond / perSecond;
}

// Appends until end of file and retries a read interrupted by a signal. Any other error returns
// false and may leave a partial text in out.
bool readWholeFile(int fd, std::string& out) {
  char buf[1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

bool parseProcStatTimes(std::string_view line, long clockTicksPerSecond, CpuTimes& out) {
  // Rejects a zero or negative rate, which would divide by zero in ticksToUnits; sysconf reports
  // failure as -1.
  if (clockTicksPerSecond <= 0) return false;
  // The command name sits in parentheses and may itself hold spaces and ')':
  // the fields start after the last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string_view::npos) return false;
  std::string_view rest = line.substr(close + 1);
  // After the name: state (field 3) ... utime (14), stime (15).
  uint64_t values[2] = {};
  // Each pass skips blanks and one token; a line with fewer than 15 fields fails.
  for (int field = 3; field <= 15; ++field) {
    const size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) return false;
    rest.remove_prefix(start);
    // The last token has no blank after it, so npos is clamped to the end.
    const size_t end = std::min(rest.find_first_of(" \n"), rest.size());
    if (field >= 14) {
      const std::string_view token = rest.substr(0, end);
      uint64_t v = 0;
      const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
      // The token must be all digits and fit in 64 bits. On any failure out is left untouched,
      // because it is written only after the loop.
      if (ec != std::errc() || ptr != token.data() + token.size()) return false;
      values[field - 14] = v;
    }
    rest.remove_prefix(end);
  }
  const auto perSecond = static_cast<uint64_t>(clockTicksPerSecond);
  out.userTime = ticksToUnits(values[0], perSecond);
  out.kernelTime = ticksToUnits(values[1], perSecond);
  return true;
}

bool readOwnProcessTimes(CpuTimes& out) {
  rusage ru{};
  if (::getrusage(RUSAGE_SELF, &ru) != 0) return false;
  out.userTime = timevalToUnits(ru.ru_utime);
  out.kernelTime = timevalToUnits(ru.ru_stime);
  return true;
}

ProcessCpuHandle openProcessForTimes(uint32_t pid) {
  ProcessCpuHandle h;
  // Process id 0 yields an invalid handle.
  if (pid == 0) return h;
  if (static_cast<pid_t>(pid) == ::getpid()) {
    h.own = true;
    return h;
  }
  const std::string path = "/proc/" + std::to_string(pid);
  // A failed open leaves dirFd at -1, so the handle is invalid.
  h.dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return h;
}

bool readProcessTimes(const ProcessCpuHandle& handle, CpuTimes& out) {
  if (handle.own) return readOwnProcessTimes(out);
  if (handle.dirFd < 0) return false;
  // Opening relative to the held folder reads the stat file of the process that was opened.
  const int fd = ::openat(handle.dirFd, "stat", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string line;
  const bool read = readWholeFile(fd, line);
  ::close(fd);
  // The clock-tick rate is asked for on every read. The parse is skipped when the file could not
  // be read.
  return read && parseProcStatTimes(line, ::sysconf(_SC_CLK_TCK), out);
}

void closeProcessHandle(ProcessCpuHandle& handle) {
  if (handle.dirFd >= 0) ::close(handle.dirFd);
  // Resetting makes valid() false and a second close a no-op.
  handle = ProcessCpuHandle{};
}

uint32_t tickCountMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Truncating to 32 bits wraps the count about every 49.7 days.
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
  return static_cast<uint32_t>(ms);
}
