// What both programs do before their first window: find out whether the
// window system can be reached, make the application object without Qt's
// abort when it cannot, and keep to one running copy per user.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/CommandLine.h"

class DeviceList;
class QApplication;
class QProcessEnvironment;
class QWidget;
class SingleInstance;

// Why the platform plugin Qt would pick has no display to open, or empty when
// it may have one. Platforms that need none (offscreen, minimal, vnc, ...) are
// never refused. X11 displays are tried for real; a Wayland one is taken to
// be there when its socket is.
QString missingDisplay(const CommandLine& line, const QProcessEnvironment& environment);

// The application object, named for the program (settings paths and the
// desktop entry follow the names); when Qt cannot start its platform after
// all, one line on standard error and the process ends with 1 instead of Qt's abort.
// argc and argv must outlive the object, as for QApplication itself.
std::unique_ptr<QApplication> createApplication(const ProgramInfo& program, int& argc, char** argv);

// Checks the display, makes the application and claims the program's
// socket. Returns the exit code when the process should end now (help,
// version, a bad option, no display, a copy already running that took the
// arguments), or -1 when the program should go on with *app and *instance.
int startProgram(const ProgramInfo& program, int& argc, char** argv, CommandLine& line,
                 std::unique_ptr<QApplication>& app, std::unique_ptr<SingleInstance>& instance);

// Shows a window that may be minimised or hidden, raises it and asks for the
// focus, as for a second start of the program.
void bringToFront(QWidget* window);

// Adds sources to the device list (after the start, or handed over by a later
// start); each is told on "orvane.app" with its entry's name and position.
void addVideoSources(DeviceList* devices, const QStringList& sources);

// The --video values among arguments a later start handed over.
QStringList handedVideoSources(const ProgramInfo& program, const QStringList& arguments);
