// One running copy of a program per user. The first start listens on a local
// socket named after the program; a later start hands its arguments to it
// through the socket and ends. The socket lies in $XDG_RUNTIME_DIR (private
// to the user and emptied at logout), else in Qt's runtime location, so that
// processes with runtime folders of their own (tests) never meet.
//
// A socket left behind by a crashed copy answers nobody: it is removed and
// listened on anew. This class knows nothing of windows: what the running
// copy does with the arguments is its own business.
#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role {
    Primary,    // now listening: this is the running copy
    Secondary,  // a running copy took the arguments; this one should end
    NoAnswer,   // a copy runs but did not take the arguments in time
    Alone,      // no socket could be made: runs without the check
  };

  // name: the program's command, e.g. "orvane".
  explicit SingleInstance(const QString& name, QObject* parent = nullptr);
  ~SingleInstance() override;

  // "<runtime folder>/<name>.socket".
  static QString socketPath(const QString& name);
  const QString& path() const { return path_; }

  // Hands arguments to a running copy, or becomes the running copy when
  // there is none. Waits up to timeoutMs for a running copy to answer (it
  // answers from its event loop, which may still be starting).
  Role start(const QStringList& arguments, int timeoutMs = 5000);
  bool isListening() const;
  // Why the last start ended Alone or NoAnswer.
  const QString& problem() const { return problem_; }

 signals:
  // A later start handed these over (an empty list when it had none).
  void argumentsReceived(const QStringList& arguments);

 private:
  enum class HandOver { Taken, NobodyListens, NoAnswer };
  HandOver handOver(const QStringList& arguments, int timeoutMs);
  bool listen();
  void takeConnection();
  void readFrom(QLocalSocket* socket);

  QString path_;
  QLocalServer* server_ = nullptr;
  QString problem_;
};
