/*
 * Each message goes to the installed TDebugSink or, when none is set, to lcScript at info level.
 * The sink is a function-local static, created on first use.
 */
#include "platform/DebugOutput.h"

#include <QString>
#include <utility>

Q_LOGGING_CATEGORY(lcScript, "orvane.script", QtInfoMsg)

namespace {
TDebugSink& currentSink() {
  static TDebugSink sink;
  return sink;
}
}  // namespace

void debugOutput(const std::string& text) {
  if (const TDebugSink& sink = currentSink()) {
    sink(text);
    return;
  }
  qCInfo(lcScript).noquote() << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Swaps in the new sink and returns the one it replaces.
TDebugSink setDebugOutputSink(TDebugSink sink) { return std::exchange(currentSink(), std::move(sink)); }
