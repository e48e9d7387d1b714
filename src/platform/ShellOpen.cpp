/*
 * Opens a file, program or URL much as a shell would. A name without a slash is first looked up on
 * PATH; then it is tried under the given folder and as given; last, it is taken as a URL when it
 * starts with a scheme. An executable regular file is started detached, with its parameters split
 * like a command line and the folder as its working directory. Anything else found on disk goes to
 * the URL opener. Both actions go through a backend, and a backend function left unset makes the
 * call fail.
 */
#include "platform/ShellOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool HasUrlScheme(const QString& text) {
  // Two letters at least, so "C:" style names are not taken for schemes.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  return scheme.match(text).hasMatch();
}

bool StartOrOpen(const QFileInfo& info, const QString& params, const QString& folder, const TShellBackend& backend) {
  const QString path = info.absoluteFilePath();
  if (info.isFile() && info.isExecutable()) {
    if (!backend.StartDetached) return false;
    return backend.StartDetached(path, QProcess::splitCommand(params), folder);
  }
  if (!backend.OpenUrl) return false;
  return backend.OpenUrl(QUrl::fromLocalFile(path));
}

}  // namespace

TShellBackend TShellBackend::System() {
  TShellBackend b;
  b.StartDetached = [](const QString& program, const QStringList& args, const QString& folder) {
    return QProcess::startDetached(program, args, folder);
  };
  b.OpenUrl = [](const QUrl& url) {
    // The desktop services need the GUI application's platform plug-in.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    return QDesktopServices::openUrl(url);
  };
  return b;
}

bool ShellOpen(const std::string& file, const std::string& params, const std::string& folder,
               const TShellBackend& backend) {
  const QString name = FromUtf8(file);
  const QString args = FromUtf8(params);
  const QString dir = FromUtf8(folder);
  if (name.isEmpty()) return false;

  if (!name.contains(QLatin1Char('/'))) {
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty()) return StartOrOpen(QFileInfo(onPath), args, dir, backend);
  }

  QStringList candidates;
  // A relative name is tried under the folder first: "notes.txt" with folder "/tmp" checks
  // "/tmp/notes.txt" before the process's own working directory.
  if (QDir::isRelativePath(name) && !dir.isEmpty()) candidates << QDir(dir).filePath(name);
  candidates << name;
  for (const QString& candidate : candidates) {
    const QFileInfo info(candidate);
    if (info.exists()) return StartOrOpen(info, args, dir, backend);
  }

  if (HasUrlScheme(name) && backend.OpenUrl) return backend.OpenUrl(QUrl(name));
  return false;
}

bool ShellOpen(const std::string& file, const std::string& params, const std::string& folder) {
  static const TShellBackend system = TShellBackend::System();
  return ShellOpen(file, params, folder, system);
}
