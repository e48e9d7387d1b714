// The debugging output: developer-facing messages (script errors) that the
// user never sees. They go to the logging category "orvane.script" (enabled
// from info level, written to standard error) unless a sink is installed.
#pragma once
#include <QLoggingCategory>
#include <functional>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcScript)

using DebugSink = std::function<void(const std::string&)>;

// Writes one message (UTF-8) to the installed sink or, without one, to lcScript.
void debugOutput(const std::string& text);

// Installs a sink for every following message and returns the previous one;
// an empty sink restores the logging category. Meant for tests and tools that
// capture the output; not thread-safe, like everything on the UI thread.
DebugSink setDebugOutputSink(DebugSink sink);
