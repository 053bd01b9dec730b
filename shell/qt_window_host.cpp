/*
 * Implements the core's window host over a list of web windows looked up by label; an unknown
 * label makes each call a no-op, an empty optional or a failed status. Events and tasks from any
 * thread are serialized to strings, queued under a mutex and run on the UI thread by one posted
 * call per batch. An event reaches a page by way of deliver(), which passes it to the matching
 * windows' bridges.
 */
#include "qt_window_host.h"

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QWebEngineView>

#include "bridge.h"
#include "web_window.h"

namespace nv::shell {

// Windows are held as QPointer: a destroyed window becomes null and is skipped by every loop, but
// its entry is never removed.
void QtWindowHost::add_window(WebWindow* window) { windows_.emplace_back(window); }

// Linear search; with duplicate labels the first window added wins.
WebWindow* QtWindowHost::find(const std::string& label) const {
  const QString wanted = QString::fromStdString(label);
  for (const auto& window : windows_)
    if (window && window->label() == wanted) return window;
  return nullptr;
}

std::vector<std::string> QtWindowHost::window_labels() {
  std::vector<std::string> labels;
  for (const auto& window : windows_)
    if (window) labels.push_back(window->label().toStdString());
  return labels;
}

bool QtWindowHost::has_window(const std::string& label) { return find(label) != nullptr; }

// An empty result tells a missing window apart from a hidden one.
std::optional<bool> QtWindowHost::is_visible(const std::string& label) {
  if (auto* w = find(label)) return w->isVisible();
  return std::nullopt;
}

std::optional<bool> QtWindowHost::is_minimized(const std::string& label) {
  if (auto* w = find(label)) return w->isMinimized();
  return std::nullopt;
}

void QtWindowHost::show(const std::string& label) {
  if (auto* w = find(label)) {
    w->show();
    w->raise();
  }
}

void QtWindowHost::hide(const std::string& label) {
  if (auto* w = find(label)) w->hide();
}

void QtWindowHost::unminimize(const std::string& label) {
  // Only the minimized bit is cleared, so a maximized or full-screen state is kept.
  if (auto* w = find(label); w && w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
}

void QtWindowHost::minimize(const std::string& label) {
  if (auto* w = find(label)) w->showMinimized();
}

bool QtWindowHost::tray_available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtWindowHost::focus(const std::string& label) {
  if (auto* w = find(label)) {
    w->raise();
    w->activateWindow();
  }
}

nv::Status QtWindowHost::set_webview_visible(const std::string& label, bool visible) {
  if (auto* w = find(label)) return w->set_webview_visible(visible);
  return nv::fail("窗口不存在");
}

void QtWindowHost::focus_webview(const std::string& label) {
  if (auto* w = find(label)) w->view()->setFocus(Qt::OtherFocusReason);
}

void QtWindowHost::emit_all(const std::string& event, const nv::Json& payload) {
  // An empty label means every window in deliver().
  emit_to({}, event, payload);
}

void QtWindowHost::emit_to(const std::string& label, const std::string& event, const nv::Json& payload) {
  // Label, name and payload are turned into QStrings on the caller's thread and copied into the
  // task; the dump is compact, keeps non-ASCII text, and replaces invalid UTF-8 instead of
  // throwing.
  run_on_ui([this, target = QString::fromStdString(label), name = QString::fromStdString(event),
             json = QString::fromStdString(payload.dump(-1, ' ', false, nv::Json::error_handler_t::replace))] { deliver(target, name, json); });
}

void QtWindowHost::deliver(const QString& target, const QString& event, const QString& payload_json) {
  for (const auto& window : windows_) {
    if (!window || (!target.isEmpty() && window->label() != target)) continue;
    // A window without a bridge gets nothing.
    if (auto* bridge = window->bridge()) bridge->queue_event(event, payload_json);
  }
}

void QtWindowHost::exit(int code) {
  // Posted like any task, so the exit runs after tasks handed in before it.
  run_on_ui([code] { QCoreApplication::exit(code); });
}

void QtWindowHost::run_on_ui(std::function<void()> task) {
  bool post = false;
  {
    std::lock_guard lock(ui_tasks_mutex_);
    ui_tasks_.push_back(std::move(task));
    // Only the first task since the last run posts a call: three tasks arriving before the UI
    // thread wakes cost one post, and one run_queued executes all three.
    post = !run_posted_;
    run_posted_ = true;
  }
  // A queued call runs from the UI thread's event loop, never inline, even when run_on_ui is
  // called on the UI thread.
  if (post) QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { run_queued(); }, Qt::QueuedConnection);
}

void QtWindowHost::run_queued() {
  {
    std::lock_guard lock(ui_tasks_mutex_);
    run_posted_ = false;  // a task handed in from now on posts another run
  }
  // One task at a time from the front: a task that spins a nested event loop lets the
  // next run continue in order instead of overtaking the rest of this one.
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(ui_tasks_mutex_);
      if (ui_tasks_.empty()) return;
      task = std::move(ui_tasks_.front());
      ui_tasks_.pop_front();
    }
    // The lock is released before the task runs, so a task may call run_on_ui itself; a task added
    // meanwhile is picked up by this same loop.
    task();
  }
}

}  // namespace nv::shell
