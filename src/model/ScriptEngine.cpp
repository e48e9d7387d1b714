#include "model/ScriptEngine.h"

#include <exception>
#include <string_view>

#include "engine/MotionMeasure.h"
#include "engine/Rounding.h"
#include "engine/ScriptText.h"

namespace {

constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;

// Data bytes are the low 8 bits of the computed integer, never clamped.
uint8_t lowByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }

std::string motionText(float vector) { return std::to_string(roundHalfEven(vector)); }

// Every argument is upper-cased, and exactly "MOTION" becomes the rounded
// motion measure; the field is not trimmed first.
std::string expandArgument(const std::string& field, float vector) {
  std::string upper = script::upperCase(field);
  if (upper == "MOTION") return motionText(vector);
  return upper;
}

// LAUNCH on Linux: file names, parameters and folders are case-sensitive, so
// they keep the letters the user wrote; a field that is MOTION in any case is
// still replaced by the number.
std::string expandLaunchArgument(const std::string& field, float vector) {
  if (script::upperCase(field) == "MOTION") return motionText(vector);
  return field;
}

}  // namespace

ScriptEngine::ScriptEngine(std::unique_ptr<SuspendTimer> timer)
    : suspendTimer_(timer ? std::move(timer) : std::make_unique<QtSuspendTimer>()) {
  suspendTimer_->setEnabled(false);
  suspendTimer_->onTimer = [this] { suspensionElapsed(); };
  launcher_ = [](const std::string& file, const std::string& params, const std::string& folder) {
    return launchOrOpen(file, params, folder);
  };
  debugOutput_ = [](const std::string& text) { debugOutput(text); };
}

ScriptEngine::~ScriptEngine() {
  suspendTimer_->setEnabled(false);
  suspendTimer_->onTimer = nullptr;
}

void ScriptEngine::run(const std::string& script, const ChangeVector& changes) { run(script, changes.vector); }

void ScriptEngine::run(const std::string& script, float vector) {
  if (suspendTimer_->enabled()) return;
  // The suspension uses the suspendTime in force before this run; a SUSPEND
  // below only affects the next one.
  startSuspension();

  lines_ = script::splitLines(script);
  // A service called by a line could in principle re-enter Run and replace
  // lines_, so iterate over a copy.
  const std::vector<std::string> lines = lines_;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int index = static_cast<int>(i);
    try {
      runLine(lines[i], vector);
    } catch (const std::exception& e) {
      reportScriptError(index, 0, e.what());
    } catch (...) {
      reportScriptError(index, 0, "Unknown error");
    }
  }
}

void ScriptEngine::startSuspension() {
  if (suspendTime_ == 0) return;
  suspendTimer_->setEnabled(false);
  suspendTimer_->setInterval(suspendTime_);
  suspensionOver_ = false;
  suspendTimer_->setEnabled(true);
}

void ScriptEngine::suspensionElapsed() {
  suspendTimer_->setEnabled(false);
  suspensionOver_ = true;
}

void ScriptEngine::runLine(const std::string& line, float vector) {
  const std::string text = script::trim(line);
  if (text.empty() || text[0] == '/') return;

  // Only a space ends the command word; a tab is part of it.
  const std::string word = text.substr(0, text.find(' '));
  const std::string command = script::upperCase(word);
  const std::string args = script::trim(std::string_view(text).substr(word.size()));
  const int count = script::countFields(args, ',');
  auto raw = [&](int k) { return k < count ? script::fieldAt(args, ',', k) : std::string(); };
  auto arg = [&](int k) { return expandArgument(raw(k), vector); };

  if (command == "NOTEON" || command == "NOTEOFF") {
    if (!midiOutput_) return;
    const int32_t program = script::strToInt(arg(0));
    midiOutput_->putShort(kProgramChange, lowByte(program), 0);
    const int32_t velocity = script::strToInt(arg(2));
    const int note = script::noteNumber(arg(1));
    midiOutput_->putShort(command == "NOTEON" ? kNoteOn : kNoteOff, lowByte(note), lowByte(velocity));
  } else if (command == "SUSPEND") {
    const std::string time = arg(0);
    std::string number;
    if (script::countFields(time, ' ') == 2) {
      number = script::fieldAt(time, ' ', 0);
      const std::string unit = script::fieldAt(time, ' ', 1);
      if (unit == "S" || unit == "SEC") number += "000";
    } else {
      number = script::trim(time);
    }
    const int32_t ms = script::strToInt(number);
    // A negative time would suspend for about 49.7 days as an unsigned timer
    // interval; it means "no suspension" here.
    suspendTime_ = ms < 0 ? 0 : ms;
  } else if (command == "LAUNCH") {
    if (!launcher_) return;
    auto launchArg = [&](int k) { return expandLaunchArgument(raw(k), vector); };
    // The result is not examined: a program that fails to start goes unnoticed.
    launcher_(launchArg(0), count >= 2 ? launchArg(1) : std::string(), count >= 3 ? launchArg(2) : std::string());
  } else if (command == "TRAYMESSAGE") {
    if (!trayIcon_) return;
    const int32_t duration = script::strToInt(arg(2));
    trayIcon_->showBalloon(arg(0), arg(1), duration);
  }
  // Any other command word does nothing and reports nothing.
}

void ScriptEngine::reportScriptError(int line, int column, const std::string& message) {
  if (!debugOutput_) return;
  try {
    debugOutput_("Error on line " + std::to_string(line) + ":" + std::to_string(column) + ". " + message);
  } catch (...) {
    // The debugging output must never take the frame step down.
  }
}
