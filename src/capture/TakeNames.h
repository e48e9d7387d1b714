// The names recordings get: the file name the user gave, with "_take_" and a
// stamp of the moment in place of its ending.
#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

// "mm_dd_hh_nn_ss_yyyy": month, day, hour (00..23), minute, second, year.
QString recordStamp(const QDateTime& when);

// <name without its ending>_take_<stamp>.avi. The ending is what follows the
// last dot of the last path element; a name without one keeps all of it.
// When a file of that name exists already (two takes in one second), "-2",
// "-3", ... are added before ".avi" until the name is free.
QString takeFileName(const QString& fileName, const QDateTime& when,
                     const std::function<bool(const QString&)>& exists = {});

// The folder recordings go to unless the user chose another: the desktop's
// videos folder (xdg-user-dir VIDEOS), else ~/Videos.
QString videosFolder();
