#include "web_page.h"

#include <QTimer>
#include <QWebEngineSettings>

#include "base/log.h"
#include "scheme_handler.h"

namespace nv::shell {
namespace {

// Receives what the page tried to open in a new window, hands an allowed
// address to the system and goes away; it never shows anything.
class PopupCatcher : public QWebEnginePage {
 public:
  PopupCatcher(QWebEngineProfile* profile, WebPage::OpenExternal open_external, QObject* parent)
      : QWebEnginePage(profile, parent), open_external_(std::move(open_external)) {
    // window.open() without an address never navigates.
    QTimer::singleShot(30000, this, &QObject::deleteLater);
  }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (!done_) {
      done_ = true;
      if (WebPage::is_external_scheme(url)) open_external_(url);
      deleteLater();
    }
    return false;
  }

 private:
  WebPage::OpenExternal open_external_;
  bool done_ = false;
};

}  // namespace

WebPage::WebPage(QWebEngineProfile* profile, OpenExternal open_external, QObject* parent)
    : QWebEnginePage(profile, parent), open_external_(std::move(open_external)) {
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  connect(this, &QWebEnginePage::urlChanged, this, &WebPage::return_to_app);
}

void WebPage::return_to_app(const QUrl& url) {
  if (is_app_url(url)) {
    last_app_url_ = url;
    return;
  }
  // Before the first app page there is nothing to go back to; that load is on its way.
  if (last_app_url_.isEmpty() || returning_) return;
  nv::log::app()->warn("页面离开了本应用 ({})，已返回", url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString());
  returning_ = true;
  // Not from inside the engine's signal: it is still committing the navigation.
  QTimer::singleShot(0, this, [this] {
    returning_ = false;
    load(last_app_url_);
  });
}

bool WebPage::is_external_scheme(const QUrl& url) {
  const QString scheme = url.scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
         scheme == QLatin1String("mailto") || scheme == QLatin1String("tel");
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) {
  if (is_app_url(url)) return true;
  // Frames of other origins are refused outright; only the top level may hand a link out.
  if (is_main_frame && is_external_scheme(url)) open_external_(url);
  else nv::log::app()->info("拒绝导航: {}", url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString());
  return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType) {
  return new PopupCatcher(profile(), open_external_, this);
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                       const QString& source) {
  // Page errors belong in the app log; plain console output does not.
  if (level != ErrorMessageLevel) return;
  nv::log::app()->warn("页面错误 {}:{}: {}", source.toStdString(), line, message.toStdString());
}

}  // namespace nv::shell
