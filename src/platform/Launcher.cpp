/*
 * Turns a UTF-8 name into something to start or open. It looks on PATH, then relative to folder,
 * then as given, and falls back to the name as a URL. Executables go to backend.startDetached;
 * other paths and URLs go to backend.openUrl. A backend member left empty makes that route return
 * false.
 */
#include "platform/Launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool hasUrlScheme(const QString& text) {
  // Two letters at least, so "C:" style names are not taken for schemes.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  // Example: "mailto:x" matches, "C:/x" does not.
  return scheme.match(text).hasMatch();
}

bool startOrOpen(const QFileInfo& info, const QString& params, const QString& folder, const LaunchBackend& backend) {
  const QString path = info.absoluteFilePath();
  // Folders and non-executable files are handed to openUrl as file URLs.
  if (info.isFile() && info.isExecutable()) {
    if (!backend.startDetached) return false;
    return backend.startDetached(path, QProcess::splitCommand(params), folder);
  }
  if (!backend.openUrl) return false;
  return backend.openUrl(QUrl::fromLocalFile(path));
}

}  // namespace

LaunchBackend LaunchBackend::system() {
  LaunchBackend b;
  b.startDetached = [](const QString& program, const QStringList& args, const QString& folder) {
    return QProcess::startDetached(program, args, folder);
  };
  b.openUrl = [](const QUrl& url) {
    // The desktop services need the GUI application's platform plug-in.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QDesktopServices::openUrl(url);
  };
  return b;
}

bool launchOrOpen(const std::string& file, const std::string& params, const std::string& folder,
               const LaunchBackend& backend) {
  const QString name = fromUtf8(file);
  const QString args = fromUtf8(params);
  const QString dir = fromUtf8(folder);
  // An empty name fails before any lookup.
  if (name.isEmpty()) return false;

  // Only bare names are searched on PATH. A hit there wins even over a file of that name in
  // folder.
  if (!name.contains(QLatin1Char('/'))) {
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) return startOrOpen(QFileInfo(onPath), args, dir, backend);
  }

  QStringList candidates;
  // A relative name is tried in folder first, then against the current folder; an absolute name is
  // tried once.
  if (QDir::isRelativePath(name) && !dir.isEmpty()) candidates << QDir(dir).filePath(name);
  candidates << name;
  for (const QString& candidate : candidates) {
    const QFileInfo info(candidate);
    if (info.exists()) return startOrOpen(info, args, dir, backend);
  }

  // Reached only when no candidate path exists.
  if (hasUrlScheme(name) && backend.openUrl) return backend.openUrl(QUrl(name));
  return false;
}

bool launchOrOpen(const std::string& file, const std::string& params, const std::string& folder) {
  // The system backend is built once, on the first call.
  static const LaunchBackend system = LaunchBackend::system();
  return launchOrOpen(file, params, folder, system);
}
