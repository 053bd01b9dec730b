#pragma once
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class QWebEngineProfile;

namespace nv {
struct Core;
}

namespace nv::shell {

class AssetSchemeHandler;
class QtWindowHost;
class ShortcutBlocker;
class WebPage;
class SingleInstance;
class Tray;
class WebWindow;

// Owns the web profile, the two windows and the tray, and wires them to the core.
class ShellApp : public QObject {
  Q_OBJECT
 public:
  ShellApp(nv::Core& core, QtWindowHost& host, SingleInstance& instance);
  ~ShellApp() override;

  // The start-up order: windows already exist hidden and loading; then the
  // core's setup routine; then the tray.
  void start();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void create_windows();
  void load_deferred_pages();
  void pause_first_page(WebWindow* shown);
  void resume_first_page();
  void save_geometry();
  void relaunch();

  nv::Core& core_;
  QtWindowHost& host_;
  SingleInstance& instance_;
  QWebEngineProfile* profile_ = nullptr;
  AssetSchemeHandler* scheme_handler_ = nullptr;
  ShortcutBlocker* blocker_ = nullptr;
  std::vector<WebWindow*> windows_;
  std::vector<WebPage*> deferred_pages_;
  WebWindow* first_window_ = nullptr;
  bool first_page_loaded_ = false;
  bool first_page_paused_ = false;
  std::unique_ptr<Tray> tray_;
  QTimer save_timer_;
  bool started_ = false;
};

}  // namespace nv::shell
