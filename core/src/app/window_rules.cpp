/*
 * Applies the window rules: suspending and resuming web views, reacting to close, resize and focus
 * events, and bringing a chosen window forward. core.webview_suspend keeps a suspended flag per
 * label, so a suspended view is not hidden twice and callers learn when a resume really flipped
 * it. core.last_active records which window show_main_window reopens. enter_console posts its
 * window work to the UI thread; the other functions call the host directly.
 */
#include "app/window_rules.h"

#include "app/core.h"
#include "base/log.h"

namespace nv {

bool suspend_webview(Core& core, const std::string& label, bool suspend) {
  if (!core.host.has_window(label)) return false;

  struct Decision {
    bool call_platform;
    bool changed;
  };
  const Decision decision = core.webview_suspend.with([&](std::map<std::string, bool>& flags) {
    auto entry = flags.find(label);
    const bool seen = entry != flags.end();
    // A suspended view is not hidden twice.
    if (suspend && seen && entry->second) return Decision{false, false};
    // A label seen for the first time gives changed false, so the first resume of a never-tracked
    // view returns false and callers skip focus_webview.
    const bool changed = seen && entry->second != suspend;
    flags[label] = suspend;
    return Decision{true, changed};
  });
  if (!decision.call_platform) return false;

  // Resuming always reaches the platform, even when the flag says it is drawing.
  if (auto status = core.host.set_webview_visible(label, !suspend); !status)
    log::app()->warn("suspend_webview({}, {}) 失败: {}", label, suspend ? "true" : "false", status.error());
  return decision.changed;
}

namespace {

bool on_close_requested(Core& core, const std::string& label) {
  const std::string close_action = core.prefs.with([](const AppPrefs& p) { return p.closeAction; });
  if (close_action == "quit") {
    core.host.exit(0);
    // Returning false lets the close go ahead while the exit is underway.
    return false;
  }
  // Only a window that reports itself visible becomes last active; a failed query (nullopt) does
  // not count.
  if (core.host.is_visible(label) == true) core.last_active.set(label);
  if (!core.host.tray_available()) {
    // Hidden without a tray, the window could only come back through a second launch.
    // The resize that reports the minimised state suspends the web view.
    log::app()->info("没有系统托盘：关闭窗口改为最小化 {}", label);
    core.host.minimize(label);
    return true;
  }
  core.host.hide(label);
  suspend_webview(core, label, true);
  return true;
}

void on_resized(Core& core, const std::string& label) {
  // Minimising and restoring arrive as resizes.
  if (core.host.is_minimized(label) == true) {
    suspend_webview(core, label, true);
    return;
  }
  // focus_webview runs only when this resume flipped the flag from suspended.
  if (core.host.is_visible(label) == true && suspend_webview(core, label, false)) core.host.focus_webview(label);
}

}  // namespace

bool on_window_event(Core& core, const std::string& label, WindowEvent event) {
  switch (event) {
    case WindowEvent::CloseRequested:
      return on_close_requested(core, label);
    case WindowEvent::Resized:
      on_resized(core, label);
      return false;
    case WindowEvent::FocusGained:
      suspend_webview(core, label, false);
      return false;
    case WindowEvent::FocusLost:
    case WindowEvent::Other:
      return false;
  }
  return false;
}

namespace {

void bring_to_front(Core& core, const std::string& label) {
  const bool resumed = suspend_webview(core, label, false);
  core.host.unminimize(label);
  core.host.show(label);
  core.host.focus(label);
  if (resumed) core.host.focus_webview(label);
}

}  // namespace

void show_main_window(Core& core) {
  std::string label = core.last_active.get();
  // Before anything was recorded, the login window is the one shown.
  if (label.empty()) label = "login";
  if (!core.host.has_window(label)) return;
  bring_to_front(core, label);
}

void switch_to_window(Core& core, const std::string& target) {
  if (!core.host.has_window(target)) return;
  bring_to_front(core, target);
  for (const auto& other : core.host.window_labels()) {
    if (other == target) continue;
    core.host.hide(other);
    suspend_webview(core, other, true);
  }
  core.host.focus(target);
}

void switch_window(Core& core, const std::string& target) {
  // The target is recorded even when no such window exists; switch_to_window then does nothing.
  core.last_active.set(target);
  switch_to_window(core, target);
}

void enter_console(Core& core) {
  core.last_active.set("console");
  core.host.run_on_ui([&core] {
    switch_to_window(core, "console");
    if (core.host.has_window("console")) core.host.focus("console");
    core.host.emit_all("session-restored", Json());
  });
}

}  // namespace nv
