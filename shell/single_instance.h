#pragma once
#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>

class QLocalServer;

namespace nv::shell {

// One running program per user and configuration folder. A lock file held for
// the life of the process decides which launch runs, so two launches started
// together cannot both win; a later launch hands over to the running one
// through its local socket and ends, and the running one emits activated().
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(const std::optional<std::filesystem::path>& config_folder, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when another copy runs: it took the hand-over (or holds the lock without
  // answering in time), and this launch must end. False: this launch holds the lock.
  bool hand_over();
  // Starts answering later launches. False when the socket cannot be opened.
  bool listen();
  // Lets go of the lock and the socket early, so that a relaunched copy becomes the running one.
  void close();

  const QString& name() const { return name_; }

 Q_SIGNALS:
  void activated();

 private:
  bool try_lock();
  bool send_hello();

  QString name_;
  QString lock_path_;
  int lock_fd_ = -1;
  bool lock_unusable_ = false;
  QLocalServer* server_ = nullptr;
};

}  // namespace nv::shell
