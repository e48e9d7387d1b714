#include "platform/CpuMeter.h"

CpuMeter* ProgramCpuMeter = nullptr;

namespace {

// Calls the real functions directly when no system was handed in, so freeing
// the program's meter at exit depends on no other static object.
uint32_t tick(const CpuMeter& m) { return m.system ? m.system->tickCount() : tickCountMs(); }

bool readTimes(const CpuMeter& m, CpuTimes& out) {
  return m.system ? m.system->getProcessTimes(m.processHandle, out) : readProcessTimes(m.processHandle, out);
}

void close(CpuMeter& m) {
  if (m.system)
    m.system->closeHandle(m.processHandle);
  else
    closeProcessHandle(m.processHandle);
}

struct ProgramMeterRelease {
  ~ProgramMeterRelease() {
    freeCpuMeter(ProgramCpuMeter);
    ProgramCpuMeter = nullptr;
  }
} programMeterRelease;

}  // namespace

CpuMeter* createCpuMeter(uint32_t processId, const CpuMeterClock* system) {
  const ProcessCpuHandle handle = system ? system->openProcess(processId) : openProcessForTimes(processId);
  if (!handle.valid()) return nullptr;

  auto* meter = new CpuMeter;
  meter->processId = processId;
  meter->processHandle = handle;
  meter->system = system;
  meter->lastTick = tick(*meter);
  meter->lastLoad = 0.0f;

  CpuTimes times;
  if (!readTimes(*meter, times)) {
    freeCpuMeter(meter);
    return nullptr;
  }
  meter->lastKernelTime = times.kernelTime;
  meter->lastUserTime = times.userTime;
  return meter;
}

float readCpuLoad(CpuMeter* meter) {
  if (!meter) return 0.0f;
  const uint32_t now = tick(*meter);
  const uint32_t dt = now - meter->lastTick;  // unsigned: a wrap still gives the elapsed time
  if (dt < 250) return meter->lastLoad;

  CpuTimes times;
  if (!readTimes(*meter, times)) return meter->lastLoad;
  meter->lastTick = now;

  const auto delta = static_cast<int64_t>((times.kernelTime + times.userTime) -
                                          (meter->lastUserTime + meter->lastKernelTime));
  meter->lastUserTime = times.userTime;
  meter->lastKernelTime = times.kernelTime;
  meter->lastLoad = static_cast<float>(static_cast<double>(delta) / dt / 100.0);
  return meter->lastLoad;
}

void freeCpuMeter(CpuMeter* meter) {
  if (!meter) return;
  close(*meter);
  delete meter;
}
