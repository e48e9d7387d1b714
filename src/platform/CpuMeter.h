// The CPU load meter: processor time one process used between two readings,
// as a percentage of one processor (a process keeping two processors busy
// reads about 200). Readings closer than 250 ms apart return the last value
// without asking the system.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/CpuTimes.h"

// What the meter asks the system; tests hand in a fake clock and times.
struct CpuMeterSystem {
  std::function<uint32_t()> tickCount;
  std::function<ProcessCpuHandle(uint32_t processId)> open;
  std::function<bool(const ProcessCpuHandle&, CpuTimes&)> readTimes;
  std::function<void(ProcessCpuHandle&)> close;
};

class CpuMeter {
 public:
  // Null when the process does not exist or its times cannot be read. The
  // system, when given, must outlive the meter; null means the real one.
  static std::unique_ptr<CpuMeter> open(uint32_t processId, const CpuMeterSystem* system = nullptr);
  ~CpuMeter();
  CpuMeter(const CpuMeter&) = delete;
  CpuMeter& operator=(const CpuMeter&) = delete;

  // The load in percent since the last computation (or since opening). When
  // the times cannot be read any more (the process has ended) it returns the
  // previous load and changes nothing, so a later successful reading still
  // covers the whole time since the last good one.
  float read();

  uint32_t processId() const { return processId_; }
  float lastLoad() const { return lastLoad_; }
  uint32_t lastTick() const { return lastTick_; }
  uint64_t lastUserTime() const { return lastUserTime_; }
  uint64_t lastKernelTime() const { return lastKernelTime_; }

 private:
  CpuMeter(uint32_t processId, ProcessCpuHandle handle, const CpuMeterSystem* system);
  uint32_t tick() const;
  bool readTimes(CpuTimes& out) const;

  uint32_t processId_ = 0;
  ProcessCpuHandle handle_;
  const CpuMeterSystem* system_ = nullptr;
  uint64_t lastUserTime_ = 0;    // 100 ns units
  uint64_t lastKernelTime_ = 0;  // 100 ns units
  uint32_t lastTick_ = 0;        // ms, wraps at 2^32
  float lastLoad_ = 0.0f;        // percent
};
