/*
 * Measures a process's CPU load from the growth of its kernel plus user time between samples,
 * using either the given CpuMeterSystem or the platform functions. open() takes the first sample
 * so that read() has a baseline. Each later read() compares against the last sample, and keeps the
 * previous load when called too soon or when the times cannot be read.
 */
#include "platform/CpuMeter.h"

CpuMeter::CpuMeter(uint32_t processId, ProcessCpuHandle handle, const CpuMeterSystem* system)
    : processId_(processId), handle_(handle), system_(system) {}

CpuMeter::~CpuMeter() {
  if (system_)
    system_->close(handle_);
  else
    closeProcessHandle(handle_);
}

uint32_t CpuMeter::tick() const { return system_ ? system_->tickCount() : tickCountMs(); }

bool CpuMeter::readTimes(CpuTimes& out) const {
  return system_ ? system_->readTimes(handle_, out) : readProcessTimes(handle_, out);
}

std::unique_ptr<CpuMeter> CpuMeter::open(uint32_t processId, const CpuMeterSystem* system) {
  const ProcessCpuHandle handle = system ? system->open(processId) : openProcessForTimes(processId);
  if (!handle.valid()) return nullptr;
  std::unique_ptr<CpuMeter> meter(new CpuMeter(processId, handle, system));
  meter->lastTick_ = meter->tick();
  CpuTimes times;
  // A failed first read discards the meter, and its destructor closes the handle.
  if (!meter->readTimes(times)) return nullptr;
  meter->lastKernelTime_ = times.kernelTime;
  meter->lastUserTime_ = times.userTime;
  return meter;
}

float CpuMeter::read() {
  const uint32_t now = tick();
  const uint32_t dt = now - lastTick_;  // unsigned: a wrap still gives the elapsed time
  // Calls less than 250 ticks apart return the cached load without sampling.
  if (dt < 250) return lastLoad_;

  CpuTimes times;
  if (!readTimes(times)) return lastLoad_;
  lastTick_ = now;

  const auto delta = static_cast<int64_t>((times.kernelTime + times.userTime) - (lastUserTime_ + lastKernelTime_));
  lastUserTime_ = times.userTime;
  lastKernelTime_ = times.kernelTime;
  // Example: a time delta of 500000 over a dt of 500 gives 500000 / 500 / 100 = 10.0.
  lastLoad_ = static_cast<float>(static_cast<double>(delta) / dt / 100.0);
  return lastLoad_;
}
