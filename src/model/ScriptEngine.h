// ScriptEngine: runs a copy area's motion action script each time motion is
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

#include "platform/DebugLog.h"
#include "platform/MidiOutput.h"
#include "platform/SuspendTimer.h"
#include "platform/Launcher.h"
#include "platform/BalloonNotifier.h"

struct ChangeVector;

class ScriptEngine {
 public:
  // The timer is owned; without one a QTimer-backed timer is made.
  explicit ScriptEngine(std::unique_ptr<SuspendTimer> timer = nullptr);
  virtual ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Not owned: the caller keeps both alive while they are set (or resets them).
  void setMidiOutput(MidiOutput* output) { midiOutput_ = output; }
  void setTrayIcon(BalloonNotifier* icon) { trayIcon_ = icon; }

  // Runs the script once with the frame's motion measure (changes.Vector).
  virtual void run(const std::string& script, const ChangeVector& changes);
  // The same with the motion measure given directly.
  void run(const std::string& script, float vector);

  // The timer's handler: ends the suspension.
  void suspensionElapsed();

  int32_t suspendTime() const { return suspendTime_; }
  const std::vector<std::string>& lines() const { return lines_; }
  MidiOutput* midiOutput() const { return midiOutput_; }
  SuspendTimer& suspendTimer() const { return *suspendTimer_; }
  BalloonNotifier* trayIcon() const { return trayIcon_; }
  bool suspensionOver() const { return suspensionOver_; }

  // Platform services, replaceable for tests and tools. By default LAUNCH goes
  // to ShellOpen and error reports to debugOutput.
  void setLauncher(LaunchFunction launcher) { launcher_ = std::move(launcher); }
  void setDebugOutput(DebugSink output) { debugOutput_ = std::move(output); }

 private:
  void startSuspension();
  void runLine(const std::string& line, float vector);
  void reportScriptError(int line, int column, const std::string& message);

  int32_t suspendTime_ = 500;
  std::vector<std::string> lines_;
  MidiOutput* midiOutput_ = nullptr;
  std::unique_ptr<SuspendTimer> suspendTimer_;
  BalloonNotifier* trayIcon_ = nullptr;
  bool suspensionOver_ = false;

  LaunchFunction launcher_;
  DebugSink debugOutput_;
};
