// TMotionAction: runs a copy area's motion action script each time motion is
// detected. The script is interpreted anew on every run; commands show tray
// balloons, send MIDI, launch programs and set the next suspension.
//
// Threads: everything, the suspension timer's handler included, runs on the
// UI thread that created the engine, so no field needs a lock.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/MidiOut.h"
#include "platform/ScriptTimer.h"
#include "platform/ShellOpen.h"
#include "platform/TrayBalloon.h"

struct TChangeVector;

class TMotionAction {
 public:
  // The timer is owned; without one a QTimer-backed timer is made.
  explicit TMotionAction(std::unique_ptr<TScriptTimer> timer = nullptr);
  virtual ~TMotionAction();
  TMotionAction(const TMotionAction&) = delete;
  TMotionAction& operator=(const TMotionAction&) = delete;

  // Not owned: the caller keeps both alive while they are set (or resets them).
  void SetMidiOutput(TMidiOutput* output) { midiOutput_ = output; }
  void SetTrayIcon(TTrayBalloon* icon) { trayIcon_ = icon; }

  // Runs the script once with the frame's motion measure (changes.Vector).
  virtual void Run(const std::string& script, const TChangeVector& changes);
  // The same with the motion measure given directly.
  void Run(const std::string& script, float vector);

  // The timer's handler: ends the suspension.
  void SuspensionElapsed();

  int32_t SuspendTime() const { return suspendTime_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  TMidiOutput* MidiOutput() const { return midiOutput_; }
  TScriptTimer& SuspendTimer() const { return *suspendTimer_; }
  TTrayBalloon* TrayIcon() const { return trayIcon_; }
  bool SuspensionOver() const { return suspensionOver_; }

  // Platform services, replaceable for tests and tools. By default LAUNCH goes
  // to ShellOpen and error reports to DebugOutput.
  void SetLauncher(TShellOpenFn launcher) { launcher_ = std::move(launcher); }
  void SetDebugOutput(TDebugSink output) { debugOutput_ = std::move(output); }

 private:
  void StartSuspension();
  void RunLine(const std::string& line, float vector);
  void ReportScriptError(int line, int column, const std::string& message);

  int32_t suspendTime_ = 500;
  std::vector<std::string> lines_;
  TMidiOutput* midiOutput_ = nullptr;
  std::unique_ptr<TScriptTimer> suspendTimer_;
  TTrayBalloon* trayIcon_ = nullptr;
  bool suspensionOver_ = false;

  TShellOpenFn launcher_;
  TDebugSink debugOutput_;
};
