// Processor times of a process and the millisecond tick count, in the units the
// CPU meter's formula is written for: times in 100 ns, ticks in ms modulo 2^32.
//
// Our own process is measured with getrusage (microsecond resolution); another
// one through /proc/<pid>/stat (clock-tick resolution, usually 10 ms).
#pragma once
#include <cstdint>
#include <string_view>

struct CpuTimes {
  uint64_t userTime = 0;    // 100 ns units
  uint64_t kernelTime = 0;  // 100 ns units
};

// Stands for an opened process. For another process it holds the open
// /proc/<pid> folder, which keeps naming that very process: once it has ended,
// reads fail even if its id is given to a new one.
struct ProcessCpuHandle {
  int dirFd = -1;
  bool own = false;
  bool valid() const { return own || dirFd >= 0; }
};

// An invalid handle when the process does not exist or cannot be opened.
ProcessCpuHandle openProcessForTimes(uint32_t pid);
bool readProcessTimes(const ProcessCpuHandle& handle, CpuTimes& out);
// Closes and invalidates; closing an invalid handle does nothing.
void closeProcessHandle(ProcessCpuHandle& handle);

bool readOwnProcessTimes(CpuTimes& out);

// utime and stime of a /proc/<pid>/stat line, converted from clock ticks.
bool parseProcStatTimes(std::string_view statLine, long clockTicksPerSecond, CpuTimes& out);

// Milliseconds of a monotonic clock, wrapping at 2^32 like the system tick count.
uint32_t tickCountMs();
