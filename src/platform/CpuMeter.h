// The CPU load meter: processor time one process used between two readings,
// as a percentage of one processor (a process keeping two processors busy
// reads about 200). Readings closer than 250 ms apart return the last value
// without asking the system.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/CpuTimes.h"

// What the meter asks the system; tests hand in a fake clock and times.
struct CpuMeterClock {
  std::function<uint32_t()> tickCount;
  std::function<ProcessCpuHandle(uint32_t processId)> openProcess;
  std::function<bool(const ProcessCpuHandle&, CpuTimes&)> getProcessTimes;
  std::function<void(ProcessCpuHandle&)> closeHandle;
};

struct CpuMeter {
  uint32_t processId = 0;
  ProcessCpuHandle processHandle;
  uint64_t lastUserTime = 0;    // 100 ns units
  uint64_t lastKernelTime = 0;  // 100 ns units
  uint32_t lastTick = 0;        // ms, wraps at 2^32
  float lastLoad = 0.0f;        // percent
  // Not owned, must outlive the meter; null means the real system.
  const CpuMeterClock* system = nullptr;
};

// Null when the process does not exist or its times cannot be read.
CpuMeter* createCpuMeter(uint32_t processId, const CpuMeterClock* system = nullptr);

// The load in percent since the last computation (or since creation). When
// the times cannot be read any more (the process has ended) it returns the
// previous load and changes nothing, so a later successful reading still
// covers the whole time since the last good one. No meter reads 0.
float readCpuLoad(CpuMeter* meter);

// Closes the process handle and releases the meter; null is allowed.
void freeCpuMeter(CpuMeter* meter);

// The program's own meter, filled by the mirror's start step; freed when the
// program ends.
extern CpuMeter* ProgramCpuMeter;
