#include "app/startup.h"

#include <boost/asio/post.hpp>

#include "app/core.h"
#include "app/subsystems.h"
#include "base/log.h"
#include "app/prefs_store.h"
#include "app/window_rules.h"
#include "auth/prefetch.h"
#include "auth/session_store.h"
#include "frpc/lifecycle.h"
#include "frpc/reconnect.h"
#include "platform/user_folders.h"

namespace nv {

void run_setup(Core& core) {
  const bool hide_on_start = load_prefs(core).hideOnStart;
  frpc::clean_up_orphan_agents(core.folders, core.config, core.platform.processes.get());
  start_network_watch(core);
  core.background.start([&core, hide_on_start](std::stop_token) { start_first_window(core, hide_on_start); });
}

void start_first_window(Core& core, bool hide_on_start) {
  // Blocks on the credential store, hence off the UI thread.
  const bool restored = auth::restore_session(core.session, core.platform.credentials.get());
  // The console's first page will ask for these; they run while it loads.
  if (restored) auth::prefetch_first_page(core.session, core.config, core.runtime.blocking);
  open_first_window(core, restored, hide_on_start);
}

std::string first_window_label(bool restored) { return restored ? "console" : "login"; }

void open_first_window(Core& core, bool restored, bool hide_on_start) {
  const std::string label = first_window_label(restored);
  core.last_active.set(label);
  core.host.run_on_ui([&core, label, restored, hide_on_start] {
    if (restored) core.host.emit_all("session-restored", nullptr);
    bool hide = hide_on_start;
    if (hide && !core.host.tray_available()) {
      // Started invisible without a tray, the program could not be reached at all.
      log::app()->info("没有系统托盘：忽略 hideOnStart，显示窗口 {}", label);
      hide = false;
    }
    if (!hide && core.host.has_window(label)) {
      suspend_webview(core, label, false);
      core.host.show(label);
      core.host.focus(label);
    }
    start_suspend_sweep(core);
  });
}

void start_suspend_sweep(Core& core) {
  const auto delay = core.hidden_sweep_delay;
  core.background.start([&core, delay](std::stop_token stop) {
    if (!core.background.sleep_for(stop, delay)) return;
    core.host.run_on_ui([&core] { suspend_hidden_windows(core); });
  });
}

void suspend_hidden_windows(Core& core) {
  for (const auto& label : core.host.window_labels())
    if (core.host.is_visible(label) != true) suspend_webview(core, label, true);
}

void start_network_watch(Core& core) {
  if (!core.platform.network) return;
  if (platform::process_env("NV_NETWORK_MEND") == "0") {
    log::app()->info("NV_NETWORK_MEND=0：网络恢复或唤醒后不主动重连隧道");
    return;
  }
  core.platform.network->start([&core](platform::NetworkChange change) {
    // Off the watcher's thread: a relaunch spawns and kills processes.
    boost::asio::post(core.runtime.io, [&core, change] { frpc::reconnect_after_change(supervision(core), change); });
  });
}

void on_final_exit(Core& core) {
  // Sleeping threads wake and end now; they are joined when the core goes away.
  core.background.request_stop();
  if (core.platform.network) core.platform.network->stop();
  frpc::kill_all_agents(core.frpc);
}

}  // namespace nv
