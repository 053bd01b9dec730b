#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/events.h"
#include "base/json.h"
#include "base/result.h"

namespace nv {

// Everything the core may ask of the desktop shell. The Qt shell implements it;
// tests use a fake. Window calls must be made on the UI thread (use run_on_ui
// from other threads); its events (EventSink) may be sent from any thread.
class WindowHost : public EventSink {
 public:
  virtual ~WindowHost() = default;

  virtual std::vector<std::string> window_labels() = 0;
  virtual bool has_window(const std::string& label) = 0;
  // nullopt: the question failed.
  virtual std::optional<bool> is_visible(const std::string& label) = 0;
  virtual std::optional<bool> is_minimized(const std::string& label) = 0;

  virtual void show(const std::string& label) = 0;
  virtual void hide(const std::string& label) = 0;
  virtual void unminimize(const std::string& label) = 0;
  virtual void minimize(const std::string& label) = 0;
  virtual void focus(const std::string& label) = 0;

  // The page stays loaded; a hidden web view stops drawing.
  virtual Status set_webview_visible(const std::string& label, bool visible) = 0;
  virtual void focus_webview(const std::string& label) = 0;

  // Whether a tray host (status area) shows the tray icon now; desktops without
  // one (stock GNOME, Xvfb) have no way back to a hidden window.
  virtual bool tray_available() = 0;

  virtual void exit(int code) = 0;
  virtual void run_on_ui(std::function<void()> task) = 0;
};

}  // namespace nv
