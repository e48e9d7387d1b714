/*
 * Builds file names for takes from the name the user gave and a time stamp, and picks the default
 * folder. Clashing names are resolved through an optional callback that tells whether a name is
 * taken.
 */
#include "capture/TakeNames.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString recordStamp(const QDateTime& when) { return when.toString(QStringLiteral("MM_dd_HH_mm_ss_yyyy")); }

QString takeFileName(const QString& fileName, const QDateTime& when, const std::function<bool(const QString&)>& exists) {
  const int slash = fileName.lastIndexOf(QLatin1Char('/'));
  const int dot = fileName.lastIndexOf(QLatin1Char('.'));
  // A dot counts only after the last slash, so "/a.b/clip" keeps "clip" whole while "/v/clip.mp4"
  // loses ".mp4".
  const QString stem = dot > slash ? fileName.left(dot) : fileName;
  const QString base = stem + QStringLiteral("_take_") + recordStamp(when);
  QString name = base + QStringLiteral(".avi");
  // Without an exists callback, the first name is returned unchecked.
  for (int n = 2; exists && exists(name); ++n) name = base + QStringLiteral("-%1.avi").arg(n);
  return name;
}

QString videosFolder() {
  // Qt reads the desktop's user-dirs.dirs for this, and falls back to ~/Videos.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (folder.isEmpty()) folder = QDir::homePath() + QStringLiteral("/Videos");
  return folder;
}
