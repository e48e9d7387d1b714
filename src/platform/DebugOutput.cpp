#include "platform/DebugOutput.h"

#include <QString>
#include <utility>

Q_LOGGING_CATEGORY(lcScript, "orvane.script", QtInfoMsg)

namespace {
TDebugSink& Sink() {
  static TDebugSink sink;
  return sink;
}
}  // namespace

void DebugOutput(const std::string& text) {
  if (const TDebugSink& sink = Sink()) {
    sink(text);
    return;
  }
  qCInfo(lcScript).noquote() << QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

TDebugSink SetDebugOutputSink(TDebugSink sink) { return std::exchange(Sink(), std::move(sink)); }
