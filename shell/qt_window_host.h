#pragma once
#include <QPointer>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "app/window_host.h"

namespace nv::shell {

class WebWindow;

// The core's view of the windows. Window calls happen on the UI thread; events
// may come from any thread and are delivered to the pages on the UI thread.
class QtWindowHost : public nv::WindowHost {
 public:
  void add_window(WebWindow* window);
  WebWindow* find(const std::string& label) const;
  const std::vector<QPointer<WebWindow>>& windows() const { return windows_; }

  std::vector<std::string> window_labels() override;
  bool has_window(const std::string& label) override;
  std::optional<bool> is_visible(const std::string& label) override;
  std::optional<bool> is_minimized(const std::string& label) override;
  void show(const std::string& label) override;
  void hide(const std::string& label) override;
  void unminimize(const std::string& label) override;
  void minimize(const std::string& label) override;
  void focus(const std::string& label) override;
  nv::Status set_webview_visible(const std::string& label, bool visible) override;
  void focus_webview(const std::string& label) override;
  void emit_all(const std::string& event, const nv::Json& payload) override;
  void emit_to(const std::string& label, const std::string& event, const nv::Json& payload) override;
  bool tray_available() override;
  void exit(int code) override;
  // Tasks from any thread run on the UI thread in the order they were handed in. Under a
  // flood of agent lines one posted call runs everything queued meanwhile, instead of one
  // wake-up of the UI thread per line.
  void run_on_ui(std::function<void()> task) override;

  // Page-originated events take the same road; an empty target means all windows.
  void deliver(const QString& target, const QString& event, const QString& payload_json);

 private:
  void run_queued();

  std::vector<QPointer<WebWindow>> windows_;
  std::mutex ui_tasks_mutex_;
  std::deque<std::function<void()>> ui_tasks_;
  bool run_posted_ = false;
};

}  // namespace nv::shell
