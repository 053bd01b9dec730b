#include "shell_app.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <algorithm>
#include <utility>

#include "app/core.h"
#include "base/log.h"
#include "app/startup.h"
#include "app/window_rules.h"
#include "bridge.h"
#include "qt_window_host.h"
#include "relaunch.h"
#include "scheme_handler.h"
#include "shortcut_blocker.h"
#include "single_instance.h"
#include "tray.h"
#include "updater_bridge.h"
#include "web_page.h"
#include "web_window.h"
#include "window_state.h"

namespace nv::shell {
namespace {
// The first window's page loads first: the sign-in window is the one most starts show.
const WindowSpec kWindows[] = {
    {QStringLiteral("login"), QSize(440, 640)},
    {QStringLiteral("console"), QSize(1180, 720)},
};
constexpr int kSaveDelayMs = 1000;

QString read_resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    nv::log::app()->error("缺少内置资源 {}", path.toStdString());
    return {};
  }
  return QString::fromUtf8(file.readAll());
}

// The bridge and Qt's channel client share one function scope, so neither
// leaks a global besides window.__NORVANE__; off the app's origin it does nothing.
QString bridge_script(const QString& label) {
  return QStringLiteral(
             "(function () {\n"
             "if (location.protocol !== '%1:' || location.host !== '%2') return;\n"
             "const NV_LABEL = '%3';\n")
             .arg(QLatin1String(kAppScheme), QLatin1String(kAppHost), label) +
         read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QStringLiteral("\n") +
         read_resource(QStringLiteral(":/shell/bridge.js")) + QStringLiteral("\n})();\n");
}

bool on_some_screen(const QRect& rect) {
  for (QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().intersects(rect)) return true;
  return false;
}

// The other pages follow once the first has loaded, or after this limit.
constexpr int kDeferredLoadLimitMs = 3000;
// A sign-in page held back for a console shown first loads this long after the console's page.
constexpr int kPausedPageDelayMs = 1500;

void center(QWidget& window) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), window.size());
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
}
}  // namespace

ShellApp::ShellApp(nv::Core& core, QtWindowHost& host, SingleInstance& instance)
    : core_(core), host_(host), instance_(instance) {
  profile_ = new QWebEngineProfile(QStringLiteral("norvane"), this);
  if (core_.folders.data) profile_->setPersistentStoragePath(QString::fromStdString((*core_.folders.data / "webengine").string()));
  if (core_.folders.cache) profile_->setCachePath(QString::fromStdString(core_.folders.cache->string()));
  // The page reads nothing but its own origin: no file: URLs, no remote ones from local content.
  profile_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  profile_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  scheme_handler_ = new AssetSchemeHandler(this);
  profile_->installUrlSchemeHandler(kAppScheme, scheme_handler_);

  blocker_ = new ShortcutBlocker(this);
  qApp->installEventFilter(blocker_);

  save_timer_.setSingleShot(true);
  save_timer_.setInterval(kSaveDelayMs);
  connect(&save_timer_, &QTimer::timeout, this, &ShellApp::save_geometry);
  connect(qApp, &QCoreApplication::aboutToQuit, this, &ShellApp::save_geometry);

  create_windows();
}

ShellApp::~ShellApp() {
  qApp->removeEventFilter(blocker_);
  tray_.reset();
  // Pages before the profile, or the engine complains and may crash on exit.
  for (WebWindow* window : windows_) delete window;
  windows_.clear();
  delete profile_;
  profile_ = nullptr;
}

void ShellApp::create_windows() {
  const auto state_file = core_.folders.config ? std::optional(*core_.folders.config / kWindowStateFile) : std::nullopt;
  const WindowStates states = state_file ? load_window_states(*state_file) : WindowStates{};
  auto open_external = [this](const QUrl& url) {
    const nv::Status status = core_.platform.opener->open_url(url.toString(QUrl::FullyEncoded).toStdString());
    if (!status) nv::log::app()->warn("无法在浏览器中打开链接: {}", status.error());
  };

  for (const WindowSpec& spec : kWindows) {
    auto* page = new WebPage(profile_, open_external);
    QWebEngineScript script;
    script.setName(QStringLiteral("norvane-bridge"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(bridge_script(spec.label));
    page->scripts().insert(script);

    auto* window = new WebWindow(spec, page);
    window->setWindowIcon(QApplication::windowIcon());
    const QString label = spec.label;
    window->set_event_handler([this, label](nv::WindowEvent event) {
      return nv::on_window_event(core_, label.toStdString(), event);
    });
    auto* bridge = new Bridge(core_, host_, *window, [this] { relaunch(); });
    auto* channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("nv"), bridge);
    channel->registerObject(QStringLiteral("nvUpdater"), new UpdaterBridge(core_, *window));
    page->setWebChannel(channel, QWebEngineScript::MainWorld);

    // A remembered position off every screen (a monitor since unplugged) is dropped; the size stays.
    const auto stored = states.find(label);
    if (stored != states.end()) window->resize(stored->second.size().expandedTo(spec.size));
    const QRect rect(stored != states.end() ? stored->second.topLeft() : QPoint(), window->size());
    if (stored != states.end() && on_some_screen(rect)) window->move(rect.topLeft());
    else center(*window);
    window->installEventFilter(this);

    windows_.push_back(window);
    host_.add_window(window);
    // Both pages share one renderer, so the console's page waits until the sign-in page
    // has loaded: the one most starts show paints first. A window shown before its page
    // loads (the console of a restored session) loads at once.
    if (&spec == &kWindows[0]) {
      first_window_ = window;
      connect(page, &QWebEnginePage::loadFinished, this, [this] {
        if (first_page_paused_) return;
        first_page_loaded_ = true;
        load_deferred_pages();
      });
      page->load(app_url());
    } else {
      deferred_pages_.push_back(page);
    }
  }
  QTimer::singleShot(kDeferredLoadLimitMs, this, [this] { load_deferred_pages(); });
}

void ShellApp::load_deferred_pages() {
  for (WebPage* page : std::exchange(deferred_pages_, {})) page->load(app_url());
}

// A restored session shows the console first, often while the hidden sign-in page is still
// loading: both share one renderer, so the sign-in page's script would run beside the
// console's first page. It is stopped and loaded again once the console's page has loaded,
// or at once when its own window is shown.
void ShellApp::pause_first_page(WebWindow* shown) {
  if (first_page_loaded_ || first_page_paused_ || !first_window_ || first_window_->isVisible()) return;
  first_page_paused_ = true;
  first_window_->page()->triggerAction(QWebEnginePage::Stop);
  connect(
      shown->page(), &QWebEnginePage::loadFinished, this,
      [this] { QTimer::singleShot(kPausedPageDelayMs, this, [this] { resume_first_page(); }); },
      Qt::SingleShotConnection);
}

void ShellApp::resume_first_page() {
  if (!first_page_paused_) return;
  first_page_paused_ = false;
  first_window_->page()->load(app_url());
}

void ShellApp::start() {
  nv::run_setup(core_);
  tray_ = std::make_unique<Tray>(core_, QApplication::windowIcon());
  connect(&instance_, &SingleInstance::activated, this, [this] { nv::show_main_window(core_); });
  started_ = true;
}

bool ShellApp::eventFilter(QObject* watched, QEvent* event) {
  if (started_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) save_timer_.start();
  if (event->type() == QEvent::Show) {
    auto* window = qobject_cast<WebWindow*>(watched);
    if (window && window == first_window_) resume_first_page();
    if (window && std::find(deferred_pages_.begin(), deferred_pages_.end(), window->page()) != deferred_pages_.end()) {
      pause_first_page(window);
      load_deferred_pages();
    }
  }
  return QObject::eventFilter(watched, event);
}

void ShellApp::save_geometry() {
  if (!core_.folders.config || windows_.empty()) return;
  WindowStates states;
  for (WebWindow* window : windows_) states[window->label()] = window->remembered_geometry();
  if (!save_window_states(*core_.folders.config / kWindowStateFile, states))
    nv::log::app()->warn("无法保存窗口位置");
}

void ShellApp::relaunch() {
  // Agents stop first, as on any exit; the new copy must not find our single-instance socket.
  nv::on_final_exit(core_);
  instance_.close();
  if (auto started = start_after_exit(relaunch_target()); !started)
    nv::log::app()->warn("无法重新启动程序: {}", started.error());
  core_.host.exit(0);
}

}  // namespace nv::shell
