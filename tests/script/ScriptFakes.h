// Fakes for the script engine's platform services. All of them append to one
// shared event log, so a test can check what happened and in which order.
#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/ScriptEngine.h"
#include "platform/MidiOutput.h"
#include "platform/SuspendTimer.h"
#include "platform/BalloonNotifier.h"

using EventLog = std::vector<std::string>;

inline std::string hex3(uint8_t a, uint8_t b, uint8_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02X %02X %02X", a, b, c);
  return buf;
}

class FakeMidi : public MidiOutput {
 public:
  explicit FakeMidi(EventLog& log) : log_(log) {}
  void putShort(uint8_t status, uint8_t data1, uint8_t data2) override {
    ++calls;
    if (failFromCall > 0 && calls >= failFromCall) throw MidiOutputError(kMidiErrNotOpen, "MIDI output is not open");
    if (failOnData1Mod7 && data1 % 7 == 3) throw MidiOutputError(kMidiErrUnspecified, "device refused the message");
    log_.push_back("midi " + hex3(status, data1, data2));
  }
  int calls = 0;
  int failFromCall = 0;  // 0: never fail; n: the n-th call and later ones fail
  bool failOnData1Mod7 = false;  // fail by content, the same in every run

 private:
  EventLog& log_;
};

class FakeTray : public BalloonNotifier {
 public:
  explicit FakeTray(EventLog& log) : log_(log) {}
  void showBalloon(const std::string& title, const std::string& text, int durationMs) override {
    log_.push_back("balloon " + title + "|" + text + "|" + std::to_string(durationMs));
  }

 private:
  EventLog& log_;
};

// A one-shot timer that only fires when the test says so.
class ManualTimer : public SuspendTimer {
 public:
  void setInterval(int ms) override { interval_ = ms; }
  int interval() const override { return interval_; }
  void setEnabled(bool enabled) override {
    if (enabled && !enabled_) ++starts;
    enabled_ = enabled;
  }
  bool enabled() const override { return enabled_; }
  // What the real timer does when the interval has passed.
  void elapse() {
    if (!enabled_) return;
    enabled_ = false;
    if (onTimer) onTimer();
  }
  int starts = 0;

 private:
  int interval_ = 0;
  bool enabled_ = false;
};

// An engine wired to fakes; midi and tray can be detached per test.
struct EngineRig {
  EventLog log;
  FakeMidi midi{log};
  FakeTray tray{log};
  ManualTimer* timer = nullptr;
  std::unique_ptr<ScriptEngine> engine;

  EngineRig() {
    auto t = std::make_unique<ManualTimer>();
    timer = t.get();
    engine = std::make_unique<ScriptEngine>(std::move(t));
    engine->setMidiOutput(&midi);
    engine->setTrayIcon(&tray);
    engine->setLauncher([this](const std::string& file, const std::string& params, const std::string& folder) {
      log.push_back("launch " + file + "|" + params + "|" + folder);
      return true;
    });
    engine->setDebugOutput([this](const std::string& text) { log.push_back("debug " + text); });
  }

  // Runs without any suspension getting in the way.
  void runFree(const std::string& script, float vector = 0.0f) {
    timer->elapse();
    engine->run(script, vector);
  }
};
