/*
 * Measures a process's CPU load by sampling its kernel and user times against a tick count.
 * CreateCpuMeter opens the process and takes a first sample as the baseline. ReadCpuLoad compares
 * each later sample with that baseline, then stores the new sample and the computed load in the
 * meter. FreeCpuMeter closes the handle and deletes the meter. Each system call goes through the
 * meter's System table when one was given, and otherwise through the direct functions.
 */
#include "shell/uCpuUsage.h"

// Freed and reset to null by the static releaser below when the program exits.
CpuMeter* ProgramCpuMeter = nullptr;

namespace {

// Calls the real functions directly when no system was handed in, so freeing
// the program's meter at exit depends on no other static object.
uint32_t Tick(const CpuMeter& m) { return m.System ? m.System->TickCount() : TickCountMs(); }

bool Times(const CpuMeter& m, TProcessTimes& out) {
  return m.System ? m.System->GetProcessTimes(m.ProcessHandle, out) : ReadProcessTimes(m.ProcessHandle, out);
}

void Close(CpuMeter& m) {
  if (m.System)
    m.System->CloseHandle(m.ProcessHandle);
  else
    CloseProcessHandle(m.ProcessHandle);
}

struct TProgramMeterRelease {
  ~TProgramMeterRelease() {
    FreeCpuMeter(ProgramCpuMeter);
    ProgramCpuMeter = nullptr;
  }
} programMeterRelease;

}  // namespace

CpuMeter* CreateCpuMeter(uint32_t processId, const TCpuMeterSystem* system) {
  const TProcessHandle handle = system ? system->OpenProcess(processId) : OpenProcessForTimes(processId);
  // An invalid handle means no meter: the caller gets null and nothing is allocated.
  if (!handle.Valid()) return nullptr;

  auto* meter = new CpuMeter;
  meter->ProcessId = processId;
  meter->ProcessHandle = handle;
  meter->System = system;
  meter->LastTick = Tick(*meter);
  meter->LastLoad = 0.0f;

  TProcessTimes times;
  // If the first sample fails, FreeCpuMeter closes the handle opened above before null is
  // returned.
  if (!Times(*meter, times)) {
    FreeCpuMeter(meter);
    return nullptr;
  }
  meter->LastKernelTime = times.KernelTime;
  meter->LastUserTime = times.UserTime;
  return meter;
}

float ReadCpuLoad(CpuMeter* meter) {
  if (!meter) return 0.0f;
  const uint32_t now = Tick(*meter);
  const uint32_t dt = now - meter->LastTick;  // unsigned: a wrap still gives the elapsed time
  // Calls closer together than 250 ticks return the cached load, so a tight loop makes no system
  // call and never divides by a tiny or zero interval.
  if (dt < 250) return meter->LastLoad;

  TProcessTimes times;
  if (!Times(*meter, times)) return meter->LastLoad;
  // The tick advances only after a successful read, so after a failure the next interval spans
  // back to the last good sample.
  meter->LastTick = now;

  const auto delta = static_cast<int64_t>((times.KernelTime + times.UserTime) -
                                          (meter->LastUserTime + meter->LastKernelTime));
  meter->LastUserTime = times.UserTime;
  meter->LastKernelTime = times.KernelTime;
  // For example, a combined time delta of 50000 over dt = 500 gives 50000 / 500 / 100 = 1.0.
  meter->LastLoad = static_cast<float>(static_cast<double>(delta) / dt / 100.0);
  return meter->LastLoad;
}

void FreeCpuMeter(CpuMeter* meter) {
  if (!meter) return;
  Close(*meter);
  delete meter;
}
