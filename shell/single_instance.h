#pragma once
#include <QObject>
#include <QString>
#include <filesystem>
#include <optional>

class QLocalServer;

namespace nv::shell {

// One running program per user and configuration folder. A later launch hands
// over to the running one and ends; the running one emits activated().
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstance(const std::optional<std::filesystem::path>& config_folder, QObject* parent = nullptr);

  // True when another instance is running and took the hand-over.
  bool hand_over();
  // Starts answering later launches. False when the socket cannot be opened.
  bool listen();
  // Closes the socket early, so that a relaunched copy becomes the running one.
  void close();

  const QString& name() const { return name_; }

 Q_SIGNALS:
  void activated();

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
};

}  // namespace nv::shell
