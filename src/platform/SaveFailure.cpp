/*
 * Records a failed settings save as a marker file in the XDG state folder, under the organization
 * and the application name. report logs the reason and writes it to the marker. take returns the
 * reason and deletes the marker, so each failure is reported once. clear deletes the marker
 * unread.
 */
#include "platform/SaveFailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include "platform/SettingsStore.h"

Q_DECLARE_LOGGING_CATEGORY(lcSettings)

namespace save_failure {

namespace {

QString stateFolder() {
  // Qt 6.4 has no location for it yet; the rule is the XDG one.
  const QString state = qEnvironmentVariable("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored and the home default is used instead.
  if (!state.isEmpty() && QDir::isAbsolutePath(state)) return state;
  return QDir::homePath() + QStringLiteral("/.local/state");
}

}  // namespace

QString markerPath(const QString& application) {
  return stateFolder() + QLatin1Char('/') + QLatin1String(kSettingsOrganization) + QLatin1Char('/') + application +
         QStringLiteral(".save-failed");
}

void report(const QString& application, const QString& reason) {
  qCWarning(lcSettings).noquote() << QStringLiteral("The settings could not be saved: %1").arg(reason);
  const QString path = markerPath(application);
  // Missing parent folders are created; if that fails, open fails and only the log line remains.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile marker(path);
  if (!marker.open(QIODevice::WriteOnly)) return;
  marker.write(reason.toUtf8());
  // QSaveFile writes to a temporary file and renames it on commit, so a half-written marker never
  // replaces the file.
  marker.commit();
}

std::optional<QString> take(const QString& application) {
  QFile marker(markerPath(application));
  // A marker is a line of text; anything else there is not ours to read.
  const QFileInfo info(marker.fileName());
  if (!info.isFile()) return std::nullopt;
  std::optional<QString> reason;
  // A marker over 4096 bytes or one that cannot be opened is still deleted, and take returns
  // nullopt.
  if (info.size() <= 4096 && marker.open(QIODevice::ReadOnly)) {
    reason = QString::fromUtf8(marker.readAll()).trimmed();
    marker.close();
  }
  marker.remove();
  // An empty marker still counts as a failure, reported with placeholder text.
  if (reason && reason->isEmpty()) reason = QStringLiteral("no reason was recorded");
  return reason;
}

void clear(const QString& application) {
  const QString path = markerPath(application);
  // Only a regular file is removed; a folder at that path is left alone.
  if (QFileInfo(path).isFile()) QFile::remove(path);
}

}  // namespace save_failure
