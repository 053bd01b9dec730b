#pragma once
#include <chrono>
#include <map>
#include <string>

#include "base/background.h"
#include "base/config.h"
#include "base/guarded.h"
#include "app/prefs.h"
#include "base/runtime.h"
#include "app/window_host.h"
#include "auth/session.h"
#include "frpc/registry.h"
#include "platform/platform.h"
#include "sso/sso_state.h"

namespace nv {

// Everything a command handler, window handler or background task shares.
// Created at start-up, lives until exit. Managed state is declared in its
// registration order.
struct Core {
  Core(WindowHost& host, platform::Platform platform, AppConfig config, Folders folders)
      : host(host), platform(std::move(platform)), config(std::move(config)), folders(std::move(folders)) {}
  // Work still running on the runtime (a read started at start-up, say) uses the state
  // below it; it ends before that state goes, in the order the members would stop.
  ~Core() {
    // Its reports post to the runtime.
    if (platform.network) platform.network->stop();
    background.stop_and_join();
    runtime.stop();
  }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  WindowHost& host;
  platform::Platform platform;
  AppConfig config;
  Folders folders;
  Runtime runtime;

  Guarded<std::string> last_active{"login"};
  Guarded<std::map<std::string, bool>> webview_suspend;
  Guarded<AppPrefs> prefs;
  auth::Session session;
  sso::SsoState sso;
  frpc::FrpcRegistry frpc;

  // How long after the first window the hidden web views are suspended; tests shorten it.
  std::chrono::milliseconds hidden_sweep_delay = std::chrono::seconds(10);
  // Declared last so its threads are stopped and joined before any state above goes away.
  BackgroundThreads background;
};

}  // namespace nv
