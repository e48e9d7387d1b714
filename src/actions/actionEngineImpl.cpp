#include "actions/actionEngineImpl.h"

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
uint8_t LowByte(int32_t v) { return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu); }

std::string MotionText(float vector) { return std::to_string(RoundHalfEven(vector)); }

// Every argument is upper-cased, and exactly "MOTION" becomes the rounded
// motion measure; the field is not trimmed first.
std::string ExpandArgument(const std::string& field, float vector) {
  std::string upper = script::UpperCase(field);
  if (upper == "MOTION") return MotionText(vector);
  return upper;
}

// LAUNCH on Linux: file names, parameters and folders are case-sensitive, so
// they keep the letters the user wrote; a field that is MOTION in any case is
// still replaced by the number.
std::string ExpandLaunchArgument(const std::string& field, float vector) {
  if (script::UpperCase(field) == "MOTION") return MotionText(vector);
  return field;
}

}  // namespace

TMotionAction::TMotionAction(std::unique_ptr<TScriptTimer> timer)
    : suspendTimer_(timer ? std::move(timer) : std::make_unique<TQtScriptTimer>()) {
  suspendTimer_->SetEnabled(false);
  suspendTimer_->OnTimer = [this] { SuspensionElapsed(); };
  launcher_ = [](const std::string& file, const std::string& params, const std::string& folder) {
    return ShellOpen(file, params, folder);
  };
  debugOutput_ = [](const std::string& text) { DebugOutput(text); };
}

TMotionAction::~TMotionAction() {
  suspendTimer_->SetEnabled(false);
  suspendTimer_->OnTimer = nullptr;
}

void TMotionAction::Run(const std::string& script, const TChangeVector& changes) { Run(script, changes.Vector); }

void TMotionAction::Run(const std::string& script, float vector) {
  if (suspendTimer_->Enabled()) return;
  // The suspension uses the SuspendTime in force before this run; a SUSPEND
  // below only affects the next one.
  StartSuspension();

  lines_ = script::SplitLines(script);
  // A service called by a line could in principle re-enter Run and replace
  // lines_, so iterate over a copy.
  const std::vector<std::string> lines = lines_;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int index = static_cast<int>(i);
    try {
      RunLine(lines[i], vector);
    } catch (const std::exception& e) {
      ReportScriptError(index, 0, e.what());
    } catch (...) {
      ReportScriptError(index, 0, "Unknown error");
    }
  }
}

void TMotionAction::StartSuspension() {
  if (suspendTime_ == 0) return;
  suspendTimer_->SetEnabled(false);
  suspendTimer_->SetInterval(suspendTime_);
  suspensionOver_ = false;
  suspendTimer_->SetEnabled(true);
}

void TMotionAction::SuspensionElapsed() {
  suspendTimer_->SetEnabled(false);
  suspensionOver_ = true;
}

void TMotionAction::RunLine(const std::string& line, float vector) {
  const std::string text = script::Trim(line);
  if (text.empty() || text[0] == '/') return;

  // Only a space ends the command word; a tab is part of it.
  const std::string word = text.substr(0, text.find(' '));
  const std::string command = script::UpperCase(word);
  const std::string args = script::Trim(std::string_view(text).substr(word.size()));
  const int count = script::CountFields(args, ',');
  auto raw = [&](int k) { return k < count ? script::FieldAt(args, ',', k) : std::string(); };
  auto arg = [&](int k) { return ExpandArgument(raw(k), vector); };

  if (command == "NOTEON" || command == "NOTEOFF") {
    if (!midiOutput_) return;
    const int32_t program = script::StrToInt(arg(0));
    midiOutput_->PutShort(kProgramChange, LowByte(program), 0);
    const int32_t velocity = script::StrToInt(arg(2));
    const int note = script::NoteNumber(arg(1));
    midiOutput_->PutShort(command == "NOTEON" ? kNoteOn : kNoteOff, LowByte(note), LowByte(velocity));
  } else if (command == "SUSPEND") {
    const std::string time = arg(0);
    std::string number;
    if (script::CountFields(time, ' ') == 2) {
      number = script::FieldAt(time, ' ', 0);
      const std::string unit = script::FieldAt(time, ' ', 1);
      if (unit == "S" || unit == "SEC") number += "000";
    } else {
      number = script::Trim(time);
    }
    const int32_t ms = script::StrToInt(number);
    // A negative time would suspend for about 49.7 days as an unsigned timer
    // interval; it means "no suspension" here.
    suspendTime_ = ms < 0 ? 0 : ms;
  } else if (command == "LAUNCH") {
    if (!launcher_) return;
    auto launchArg = [&](int k) { return ExpandLaunchArgument(raw(k), vector); };
    // The result is not examined: a program that fails to start goes unnoticed.
    launcher_(launchArg(0), count >= 2 ? launchArg(1) : std::string(), count >= 3 ? launchArg(2) : std::string());
  } else if (command == "TRAYMESSAGE") {
    if (!trayIcon_) return;
    const int32_t duration = script::StrToInt(arg(2));
    trayIcon_->ShowBalloon(arg(0), arg(1), duration);
  }
  // Any other command word does nothing and reports nothing.
}

void TMotionAction::ReportScriptError(int line, int column, const std::string& message) {
  if (!debugOutput_) return;
  try {
    debugOutput_("Error on line " + std::to_string(line) + ":" + std::to_string(column) + ". " + message);
  } catch (...) {
    // The debugging output must never take the frame step down.
  }
}
