/*
 * Each message goes to the installed sink or, when none is set, to lcScript at info level. The
 * sink is a function-local static, so it exists from the first call.
 */
#include "platform/DebugLog.h"

#include <QString>
#include <utility>

Q_LOGGING_CATEGORY(lcScript, "orvane.script", QtInfoMsg)

namespace {
DebugSink& currentSink() {
  static DebugSink sink;
  return sink;
}
}  // namespace

void debugOutput(const std::string& text) {
  if (const DebugSink& sink = currentSink()) {
    sink(text);
    return;
  }
  qCInfo(lcScript).noquote() << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The new sink replaces the stored one in place, and the old one is returned to the caller.
DebugSink setDebugOutputSink(DebugSink sink) { return std::exchange(currentSink(), std::move(sink)); }
