#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/log.h"
#include "platform/user_folders.h"

namespace nv::shell {
namespace {
constexpr char kHello[] = "show\n";
constexpr char kAck[] = "ok\n";
constexpr int kHandOverWaitMs = 3000;
// How long a launch that lost the lock waits for the winner to start answering.
constexpr int kWinnerStartMs = 15000;
constexpr int kRetryMs = 50;

QString private_folder() {
  if (auto runtime = nv::platform::user_roots().runtime) return QString::fromStdString(runtime->string());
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
  const QString stem = private_folder() + QStringLiteral("/norvane-%1-%2").arg(::getuid()).arg(digest);
  name_ = stem + QStringLiteral(".sock");
  lock_path_ = stem + QStringLiteral(".lock");
}

SingleInstance::~SingleInstance() { close(); }

bool SingleInstance::try_lock() {
  if (lock_fd_ >= 0) return true;
  if (lock_unusable_) return false;
  // Not inherited by children (agents, a relaunched copy); never through a planted link.
  const int fd = ::open(QFile::encodeName(lock_path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    nv::log::app()->warn("无法打开单实例锁文件 {}: {}", lock_path_.toStdString(), std::strerror(errno));
    lock_unusable_ = true;
    return false;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  lock_fd_ = fd;
  return true;
}

bool SingleInstance::send_hello() {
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

bool SingleInstance::hand_over() {
  const QDeadlineTimer deadline(kWinnerStartMs);
  for (;;) {
    if (try_lock()) return false;
    // The holder may still be starting; it answers once it listens.
    if (send_hello()) return true;
    // Without a usable lock file the socket alone decides, as best it can.
    if (lock_unusable_) return false;
    if (deadline.hasExpired()) {
      nv::log::app()->warn("另一个实例正在运行但没有应答，本次启动结束");
      return true;
    }
    QThread::msleep(kRetryMs);
  }
}

bool SingleInstance::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // We hold the lock, so a socket file left here belongs to a copy that is gone.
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
  if (lock_fd_ >= 0) {
    ::flock(lock_fd_, LOCK_UN);
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
}

}  // namespace nv::shell
