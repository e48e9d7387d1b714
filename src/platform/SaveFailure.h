// A failed save at exit cannot be seen then: the program is closing. The
// reason is kept in a small marker file under $XDG_STATE_HOME (default
// ~/.local/state), Veltrani/<application>.save-failed, and shown at the next
// start. Best effort: where the marker cannot be written either, the warning
// on standard error is all that remains.
#pragma once
#include <QString>
#include <optional>

namespace save_failure {

// "<state folder>/Veltrani/<application>.save-failed".
QString markerPath(const QString& application);

// Warns on "orvane.settings" and keeps the reason for the next start.
void report(const QString& application, const QString& reason);

// The reason of the last failed save, once: the marker is removed.
std::optional<QString> take(const QString& application);

// A save went through: an older failure is no longer news.
void clear(const QString& application);

}  // namespace save_failure
