#pragma once
#include <QWebEnginePage>
#include <functional>

namespace nv::shell {

// The web view stays on the app's own origin. A navigation anywhere else is
// refused; http, https, mailto and tel addresses go to the system instead.
// The engine never asks about some navigations (about:blank, about:srcdoc):
// a top frame found off the app's origin goes back to the last app address.
class WebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  using OpenExternal = std::function<void(const QUrl&)>;
  WebPage(QWebEngineProfile* profile, OpenExternal open_external, QObject* parent = nullptr);

  static bool is_external_scheme(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  void return_to_app(const QUrl& url);

  OpenExternal open_external_;
  QUrl last_app_url_;
  bool returning_ = false;
};

}  // namespace nv::shell
