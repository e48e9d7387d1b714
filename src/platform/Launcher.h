// Opening a file the way the desktop would: a program is started directly,
// anything else goes to the desktop's default handler.
#pragma once
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <string>

// The two system calls ShellOpen makes, replaceable so tests see exactly what
// would be started or opened.
struct LaunchBackend {
  // Starts program detached with args in folder ("" = the current folder).
  std::function<bool(const QString& program, const QStringList& args, const QString& folder)> startDetached;
  // Opens a file URL or URL with the desktop's default handler.
  std::function<bool(const QUrl& url)> openUrl;

  // QProcess::startDetached and QDesktopServices::openUrl (the latter only
  // when a QGuiApplication exists).
  static LaunchBackend system();
};

// The signature the script engine calls: file, parameters, folder (UTF-8).
using LaunchFunction = std::function<bool(const std::string& file, const std::string& params, const std::string& folder)>;

// Resolves file and either starts it or opens it; returns whether that worked.
//  - A name without "/" is looked up on PATH first (as a shell would).
//  - Otherwise, or when not found there, the name is a path: relative to
//    folder when folder is given, else to the current folder; a path that does
//    not exist in folder is also tried against the current folder.
//  - An existing executable file is started with params split into words
//    the way QProcess::splitCommand does (spaces separate, double quotes group,
//    three double quotes make a literal one) and folder as its working folder.
//    No shell is involved: nothing in params is expanded or interpreted, and
//    backslashes stay as written.
//  - Any other existing file or folder is opened with the default handler.
//  - A name that is not an existing path but has a URL scheme (http:, mailto:)
//    is opened as that URL. Anything else fails.
bool launchOrOpen(const std::string& file, const std::string& params, const std::string& folder,
               const LaunchBackend& backend);
bool launchOrOpen(const std::string& file, const std::string& params, const std::string& folder);
