#pragma once
#include <QObject>
#include <QString>
#include <optional>

#include "update/manifest.h"
#include "update/settings.h"

namespace nv {
struct Core;
}

namespace nv::shell {

class WebWindow;

// The updater half of window.__NORVANE__: check, then download and install the
// update the last check found. The work runs on the core's blocking workers; replies
// and progress come back on the UI thread. Refuses pages off the app's origin.
class UpdaterBridge : public QObject {
  Q_OBJECT
 public:
  UpdaterBridge(nv::Core& core, WebWindow& window);

 public Q_SLOTS:
  void check(int id);
  void downloadAndInstall(int id);

 Q_SIGNALS:
  void replied(int id, bool ok, const QString& value_json);
  void progress(int id, const QString& event_json);

 private:
  bool from_app_origin() const;
  void reply(int id, bool ok, const QString& value_json);

  nv::Core& core_;
  WebWindow& window_;
  nv::update::UpdateSettings settings_;
  std::optional<nv::update::Manifest> found_;
  bool installing_ = false;
};

}  // namespace nv::shell
