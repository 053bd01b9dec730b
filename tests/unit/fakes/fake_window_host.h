/*
 * A display-free WindowHost for tests: windows are records in a map, and calls that change windows
 * are logged as "verb:label" strings in order while emitted events are kept with their target. One
 * mutex guards every field; getters return copies, so tests can read from any thread. run_on_ui
 * either runs a task at once or queues it until drain(), and tasks always run with the lock
 * released so they can call back into the host. Queries about a missing window give nullopt, while
 * show, hide and similar calls on one are still logged but change nothing.
 */
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/window_host.h"

namespace nv::testing {

// A WindowHost without a display. Windows are plain records; every call is
// recorded in order ("show:login", "webview:console:hidden", ...) and every
// emitted event is kept. Safe to use from several threads.
class FakeWindowHost : public WindowHost {
 public:
  struct Window {
    bool visible = false;
    bool minimized = false;
    bool webview_visible = true;
    bool focused = false;
    bool visible_query_fails = false;
    bool minimized_query_fails = false;
    std::optional<std::string> webview_error;  // set_webview_visible fails with this text
  };

  struct Emitted {
    std::string event;
    std::optional<std::string> label;  // nullopt: to all windows
    Json payload;
  };

  // Both windows of the program, hidden, as the shell creates them.
  FakeWindowHost() : FakeWindowHost({"login", "console"}) {}
  // order_ keeps the labels in the given order, since the map sorts them.
  explicit FakeWindowHost(std::vector<std::string> labels) {
    for (auto& label : labels) windows_[label] = Window{};
    order_ = std::move(labels);
  }

  // true: run_on_ui runs the task at once on the calling thread; false: queue it for drain().
  void set_run_immediately(bool immediately) {
    std::lock_guard lock(mutex_);
    immediate_ = immediately;
  }
  // Runs queued UI tasks (and those they queue) on the calling thread; returns how many ran.
  int drain() {
    // Each task is taken under the lock but run after it is released, so a task may call the host
    // or queue more work; that work runs in the same drain.
    int ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return ran;
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
      ++ran;
    }
  }

  void edit(const std::string& label, const std::function<void(Window&)>& change) {
    std::lock_guard lock(mutex_);
    // at() throws std::out_of_range for an unknown label.
    change(windows_.at(label));
  }
  Window window(const std::string& label) const {
    std::lock_guard lock(mutex_);
    return windows_.at(label);
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void clear_calls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  std::vector<Emitted> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  // Events of this name, in emission order.
  std::vector<Emitted> emitted(const std::string& event) const {
    std::lock_guard lock(mutex_);
    std::vector<Emitted> matching;
    for (const auto& e : emitted_)
      if (e.event == event) matching.push_back(e);
    return matching;
  }
  std::optional<int> exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
  }

  // WindowHost
  std::vector<std::string> window_labels() override {
    std::lock_guard lock(mutex_);
    return order_;
  }
  bool has_window(const std::string& label) override {
    std::lock_guard lock(mutex_);
    return windows_.count(label) > 0;
  }
  std::optional<bool> is_visible(const std::string& label) override {
    std::lock_guard lock(mutex_);
    auto* w = find(label);
    // nullopt stands for a failed query, either because the window is absent or because a test set
    // the fail flag.
    if (!w || w->visible_query_fails) return std::nullopt;
    return w->visible;
  }
  std::optional<bool> is_minimized(const std::string& label) override {
    std::lock_guard lock(mutex_);
    auto* w = find(label);
    if (!w || w->minimized_query_fails) return std::nullopt;
    return w->minimized;
  }
  void show(const std::string& label) override {
    change(label, "show", [](Window& w) { w.visible = true; });
  }
  void hide(const std::string& label) override {
    // Hiding also drops focus, as a hidden window cannot keep it.
    change(label, "hide", [](Window& w) {
      w.visible = false;
      w.focused = false;
    });
  }
  void unminimize(const std::string& label) override {
    change(label, "unminimize", [](Window& w) { w.minimized = false; });
  }
  void minimize(const std::string& label) override {
    change(label, "minimize", [](Window& w) { w.minimized = true; });
  }
  // Whether a tray host is there (true unless a test says otherwise).
  void set_tray_available(bool available) {
    std::lock_guard lock(mutex_);
    tray_ = available;
  }
  bool tray_available() override {
    std::lock_guard lock(mutex_);
    return tray_;
  }
  void focus(const std::string& label) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("focus:" + label);
    // Focus moves, so at most one window is focused; an unknown label is still logged and leaves
    // none focused.
    for (auto& [name, w] : windows_) w.focused = name == label;
  }
  Status set_webview_visible(const std::string& label, bool visible) override {
    std::lock_guard lock(mutex_);
    // The call is logged before the checks, so failed attempts show up in calls() too.
    calls_.push_back("webview:" + label + (visible ? ":shown" : ":hidden"));
    auto* w = find(label);
    if (!w) return fail("no such window");
    if (w->webview_error) return fail(*w->webview_error);
    w->webview_visible = visible;
    return ok_status();
  }
  void focus_webview(const std::string& label) override {
    // Changes no state; it only logs the call.
    change(label, "focus_webview", [](Window&) {});
  }
  void emit_all(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back({event, std::nullopt, payload});
  }
  void emit_to(const std::string& label, const std::string& event, const Json& payload) override {
    std::lock_guard lock(mutex_);
    emitted_.push_back({event, label, payload});
  }
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    calls_.push_back("exit:" + std::to_string(code));
    exit_code_ = code;
  }
  void run_on_ui(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      if (!immediate_) {
        queue_.push_back(std::move(task));
        return;
      }
    }
    // Runs with the lock released, so the task may re-enter the host.
    task();
  }

 private:
  Window* find(const std::string& label) {
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : &it->second;
  }
  void change(const std::string& label, const std::string& what, const std::function<void(Window&)>& f) {
    std::lock_guard lock(mutex_);
    calls_.push_back(what + ":" + label);
    // An unknown label is logged but changes nothing.
    if (auto* w = find(label)) f(*w);
  }

  // Mutable so the const getters can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, Window> windows_;
  std::vector<std::string> order_;
  std::vector<std::string> calls_;
  std::vector<Emitted> emitted_;
  std::deque<std::function<void()>> queue_;
  std::optional<int> exit_code_;
  bool immediate_ = true;
  bool tray_ = true;
};

}  // namespace nv::testing
