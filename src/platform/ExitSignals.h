// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C, a closed terminal or a logout)
// turned into a Qt signal on the event loop, so a program ends through its
// normal close path and saves what it keeps. The handler only writes the
// signal's number into a socket pair; the event loop reads it.
#pragma once
#include <QObject>
#include <memory>

class QSocketNotifier;

class ExitSignals : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers; call before the application object exists, so a
  // signal that comes early is kept until the event loop runs.
  static void install();

  explicit ExitSignals(QObject* parent = nullptr);
  ~ExitSignals() override;

 signals:
  // One of the three signals arrived.
  void received(int signal);

 private:
  std::unique_ptr<QSocketNotifier> notifier_;
};
