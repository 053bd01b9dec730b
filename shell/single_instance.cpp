#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

#include "app/log.h"

namespace nv::shell {
namespace {
constexpr char kHello[] = "show\n";
constexpr char kAck[] = "ok\n";
constexpr int kHandOverWaitMs = 3000;

QString socket_folder() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime)))
    return QString::fromLocal8Bit(runtime);
  return QDir::tempPath();
}
}  // namespace

SingleInstance::SingleInstance(const std::optional<std::filesystem::path>& config_folder, QObject* parent)
    : QObject(parent) {
  // The user id keeps users apart; the configuration folder keeps apart
  // separate profiles of one user (the tests run several side by side).
  const QByteArray folder = config_folder ? QByteArray::fromStdString(config_folder->string()) : QByteArray();
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16));
  name_ = socket_folder() + QStringLiteral("/norvane-%1-%2.sock").arg(::getuid()).arg(digest);
}

bool SingleInstance::hand_over() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kHandOverWaitMs)) return false;
  socket.write(kHello);
  socket.flush();
  socket.waitForBytesWritten(kHandOverWaitMs);
  // The answer only tells that the running copy got the request; a slow one still counts.
  socket.waitForReadyRead(kHandOverWaitMs);
  socket.disconnectFromServer();
  return true;
}

bool SingleInstance::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // hand_over() found nobody answering, so a socket file left here is stale.
  QLocalServer::removeServer(name_);
  if (!server_->listen(name_)) {
    nv::log::app()->warn("单实例监听失败: {}", server_->errorString().toStdString());
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (!peer->canReadLine()) return;
        const QByteArray line = peer->readLine();
        if (line == kHello) {
          peer->write(kAck);
          peer->flush();
          Q_EMIT activated();
        }
        peer->disconnectFromServer();
      });
    }
  });
  return true;
}

void SingleInstance::close() {
  if (server_) server_->close();
}

}  // namespace nv::shell
