#pragma once
#include <QWebEnginePage>
#include <functional>

namespace nv::shell {

// The web view stays on the app's own origin. A navigation anywhere else is
// refused; http, https, mailto and tel addresses go to the system instead.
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
  OpenExternal open_external_;
};

}  // namespace nv::shell
