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
  void setMidiOutput(TMidiOutput* output) { midiOutput_ = output; }
  void setTrayIcon(TTrayBalloon* icon) { trayIcon_ = icon; }

  // Runs the script once with the frame's motion measure (changes.Vector).
  virtual void run(const std::string& script, const TChangeVector& changes);
  // The same with the motion measure given directly.
  void run(const std::string& script, float vector);

  // The timer's handler: ends the suspension.
  void suspensionElapsed();

  int32_t suspendTime() const { return suspendTime_; }
  const std::vector<std::string>& lines() const { return lines_; }
  TMidiOutput* midiOutput() const { return midiOutput_; }
  TScriptTimer& suspendTimer() const { return *suspendTimer_; }
  TTrayBalloon* trayIcon() const { return trayIcon_; }
  bool suspensionOver() const { return suspensionOver_; }

  // Platform services, replaceable for tests and tools. By default LAUNCH goes
  // to ShellOpen and error reports to DebugOutput.
  void setLauncher(TShellOpenFn launcher) { launcher_ = std::move(launcher); }
  void setDebugOutput(TDebugSink output) { debugOutput_ = std::move(output); }

 private:
  void startSuspension();
  void runLine(const std::string& line, float vector);
  void reportScriptError(int line, int column, const std::string& message);

  int32_t suspendTime_ = 500;
  std::vector<std::string> lines_;
  TMidiOutput* midiOutput_ = nullptr;
  std::unique_ptr<TScriptTimer> suspendTimer_;
  TTrayBalloon* trayIcon_ = nullptr;
  bool suspensionOver_ = false;

  TShellOpenFn launcher_;
  TDebugSink debugOutput_;
};
