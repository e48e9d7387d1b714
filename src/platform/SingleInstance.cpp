#include "platform/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

// What goes through the socket: the sender writes a 32-bit length and a
// QDataStream of the argument list; the receiver answers one byte once it has
// taken them, so the sender knows its arguments arrived before it ends.
namespace {

constexpr quint32 kMaxMessage = 1 << 20;
constexpr char kTaken = 'K';
// A connection that says nothing for this long is dropped.
constexpr int kIdleMs = 10000;

QByteArray encode(const QStringList& arguments) {
  QByteArray payload;
  {
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << arguments;
  }
  QByteArray message;
  QDataStream out(&message, QIODevice::WriteOnly);
  out << static_cast<quint32>(payload.size());
  message.append(payload);
  return message;
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent), path_(socketPath(name)) {}

SingleInstance::~SingleInstance() {
  // Closing removes the socket file, so the next start finds no stale one.
  if (server_) server_->close();
}

QString SingleInstance::socketPath(const QString& name) {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return QDir(folder).filePath(name + QStringLiteral(".socket"));
}

bool SingleInstance::isListening() const { return server_ && server_->isListening(); }

SingleInstance::Role SingleInstance::start(const QStringList& arguments, int timeoutMs) {
  problem_.clear();
  if (isListening()) return Role::Primary;
  for (int attempt = 0; attempt < 2; ++attempt) {
    switch (handOver(arguments, timeoutMs)) {
      case HandOver::Taken:
        return Role::Secondary;
      case HandOver::NoAnswer:
        return Role::NoAnswer;
      case HandOver::NobodyListens:
        break;
    }
    if (listen()) return Role::Primary;
    // Another copy starting at the same moment may have won the socket; the
    // second round hands over to it.
  }
  return Role::Alone;
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& arguments, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(path_);
  if (!socket.waitForConnected(timeoutMs)) {
    // No file, or a file nobody listens on (refused): nobody runs. A copy
    // that does not even accept the connection counts as not answering.
    if (socket.error() == QLocalSocket::SocketTimeoutError) {
      problem_ = QStringLiteral("the running copy does not accept connections on %1").arg(path_);
      return HandOver::NoAnswer;
    }
    return HandOver::NobodyListens;
  }
  socket.write(encode(arguments));
  socket.flush();
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(timeoutMs)) {
      problem_ = QStringLiteral("the running copy did not answer on %1 (%2)").arg(path_, socket.errorString());
      return HandOver::NoAnswer;
    }
  }
  char answer = 0;
  socket.getChar(&answer);
  if (answer != kTaken) {
    problem_ = QStringLiteral("the running copy answered something unexpected on %1").arg(path_);
    return HandOver::NoAnswer;
  }
  socket.disconnectFromServer();
  return HandOver::Taken;
}

bool SingleInstance::listen() {
  if (!server_) {
    server_ = new QLocalServer(this);
    // The runtime folder is the user's alone already; the socket is too.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::takeConnection);
  }
  if (server_->listen(path_)) return true;
  if (server_->serverError() == QAbstractSocket::AddressInUseError) {
    // The caller found nobody answering there: the file is a leftover. Unless
    // another copy listened meanwhile, which a last try to connect tells.
    QLocalSocket probe;
    probe.connectToServer(path_);
    if (probe.waitForConnected(200)) {
      probe.abort();
      return false;
    }
    QLocalServer::removeServer(path_);
    if (server_->listen(path_)) return true;
  }
  problem_ = QStringLiteral("cannot listen on %1: %2").arg(path_, server_->errorString());
  return false;
}

void SingleInstance::takeConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, &QLocalSocket::abort);
    idle->start(kIdleMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    readFrom(socket);
  }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
  if (socket->property("taken").toBool()) return;
  if (socket->bytesAvailable() < 4) return;
  quint32 size = 0;
  {
    const QByteArray head = socket->peek(4);
    QDataStream in(head);
    in >> size;
  }
  if (size > kMaxMessage) {
    socket->abort();
    return;
  }
  if (socket->bytesAvailable() < 4 + static_cast<qint64>(size)) return;
  socket->skip(4);
  const QByteArray payload = socket->read(size);
  QStringList arguments;
  QDataStream in(payload);
  in.setVersion(QDataStream::Qt_6_0);
  in >> arguments;
  if (in.status() != QDataStream::Ok) {
    socket->abort();
    return;
  }
  socket->setProperty("taken", true);
  socket->putChar(kTaken);
  socket->flush();
  emit argumentsReceived(arguments);
}
