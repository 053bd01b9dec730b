/*
 * Runs update checks and installs on the core's blocking workers and reports back on the UI
 * thread. Each slot first checks the page's origin, then posts work that captures copies of the
 * config and settings plus a QPointer to the bridge. Results return through on_ui, which queues a
 * call on the application object and skips it once the bridge is gone. found_ holds the last
 * manifest a check returned, and installing_ keeps a second install from starting.
 */
#include "updater_bridge.h"

#include <QCoreApplication>
#include <QPointer>
#include <boost/asio/post.hpp>

#include "app/core.h"
#include "app/folders.h"
#include "base/log.h"
#include "scheme_handler.h"
#include "update/updater.h"
#include "web_page.h"
#include "web_window.h"

namespace nv::shell {
namespace {

QString json_text(const nv::Json& value) {
  // The replace handler swaps invalid UTF-8 for a replacement character instead of throwing.
  return QString::fromStdString(value.dump(-1, ' ', false, nv::Json::error_handler_t::replace));
}

// Runs `fn` on the UI thread unless the bridge has gone.
template <class F>
void on_ui(QPointer<UpdaterBridge> self, F fn) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self, fn = std::move(fn)]() mutable {
        if (self) fn(*self);
      },
      Qt::QueuedConnection);
}

}  // namespace

UpdaterBridge::UpdaterBridge(nv::Core& core, WebWindow& window)
    : QObject(&window), core_(core), window_(window), settings_(nv::update::load_update_settings()) {}

bool UpdaterBridge::from_app_origin() const {
  const bool ok = is_app_url(window_.page()->url());
  if (!ok) nv::log::app()->warn("拒绝来自非本应用页面的更新调用");
  return ok;
}

void UpdaterBridge::reply(int id, bool ok, const QString& value_json) {
  // Even replies made on the UI thread are queued, so the page always gets them after the slot has
  // returned.
  on_ui(QPointer<UpdaterBridge>(this), [id, ok, value_json](UpdaterBridge& b) { Q_EMIT b.replied(id, ok, value_json); });
}

void UpdaterBridge::check(int id) {
  if (!from_app_origin()) return reply(id, false, json_text("拒绝调用：页面不属于本应用"));
  QPointer<UpdaterBridge> self(this);
  auto posted = core_.runtime.blocking.post([self, id, config = core_.config, settings = settings_] {
    auto result = nv::update::check_for_update(config, settings);
    on_ui(self, [id, result = std::move(result)](UpdaterBridge& b) mutable {
      if (!result) {
        nv::log::app()->warn("检查更新失败: {}", result.error());
        Q_EMIT b.replied(id, false, json_text(result.error()));
        return;
      }
      const auto& found = *result;
      // A check that finds nothing forgets the earlier find, as the page does.
      if (!b.installing_) b.found_ = found;
      // An empty result answers with the JSON literal null.
      if (!found) return Q_EMIT b.replied(id, true, QStringLiteral("null"));
      nv::log::app()->info("发现新版本 {}", found->version);
      Q_EMIT b.replied(id, true,
                       json_text({{"version", found->version}, {"notes", found->notes}, {"date", found->pub_date}}));
    });
  });
  if (!posted) reply(id, false, json_text(posted.error()));
}

void UpdaterBridge::downloadAndInstall(int id) {
  if (!from_app_origin()) return reply(id, false, json_text("拒绝调用：页面不属于本应用"));
  if (!found_) return reply(id, false, json_text("没有可安装的更新，请先检查更新"));
  if (installing_) return reply(id, false, json_text("更新正在进行"));
  // Set before posting and cleared on the UI thread when the work ends or the post fails, so a
  // second call in between is refused.
  installing_ = true;
  QPointer<UpdaterBridge> self(this);
  // Install callbacks run on the worker; send turns each into JSON text and queues the progress
  // signal. For example, an unknown size gives {"event":"Started","data":{"contentLength":null}}.
  auto send = [self, id](nv::Json event) {
    const QString text = json_text(event);
    on_ui(self, [id, text](UpdaterBridge& b) { Q_EMIT b.progress(id, text); });
  };
  nv::update::InstallEvents events;
  events.download.started = [send](std::optional<std::uint64_t> total) {
    send({{"event", "Started"}, {"data", {{"contentLength", total ? nv::Json(*total) : nv::Json(nullptr)}}}});
  };
  events.download.progress = [send](std::uint64_t chunk) {
    send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
  };
  events.downloaded = [send] { send({{"event", "Finished"}}); };

  // The manifest is copied out of found_, so the worker never reads the bridge's own state.
  auto posted = core_.runtime.blocking.post([self, id, config = core_.config, settings = settings_, manifest = *found_, events] {
    const auto exe = nv::executable_path();
    // Without a known executable path, no installation is looked up and nullopt is passed on.
    const auto installation = exe ? nv::update::find_installation(*exe) : std::nullopt;
    const nv::Status done = nv::update::download_and_install(config, settings, manifest, installation, events);
    on_ui(self, [id, done, version = manifest.version](UpdaterBridge& b) {
      b.installing_ = false;
      if (!done) {
        nv::log::app()->warn("更新失败: {}", done.error());
        return Q_EMIT b.replied(id, false, json_text(done.error()));
      }
      nv::log::app()->info("已安装版本 {}，等待重启", version);
      Q_EMIT b.replied(id, true, QStringLiteral("null"));
    });
  });
  if (!posted) {
    installing_ = false;
    reply(id, false, json_text(posted.error()));
  }
}

}  // namespace nv::shell
