#pragma once
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>

#include "base/result.h"
#include "app/window_rules.h"

class QWebEngineProfile;
class QWebEngineView;

namespace nv::shell {

class Bridge;
class WebPage;

struct WindowSpec {
  QString label;
  QSize size;  // also the minimum size
};

// One frameless top-level window around one web view. Created hidden; the page
// starts loading at once so that showing the window later draws quickly.
class WebWindow : public QWidget {
  Q_OBJECT
 public:
  // Answers whether a close request is to be prevented.
  using EventHandler = std::function<bool(nv::WindowEvent)>;

  WebWindow(const WindowSpec& spec, WebPage* page, QWidget* parent = nullptr);
  ~WebWindow() override;

  const QString& label() const { return label_; }
  QWebEngineView* view() const { return view_; }
  WebPage* page() const { return page_; }
  void set_event_handler(EventHandler handler) { handler_ = std::move(handler); }
  // The page's bridge, kept here so delivering an event does not search the widget tree.
  Bridge* bridge() const;
  void set_bridge(Bridge* bridge);

  // Suspended: the view is hidden and its page frozen (timers and animation
  // frames stop, the page keeps its state); resumed: active and shown.
  nv::Status set_webview_visible(bool visible);

  // The rectangle to remember: the normal one while maximised.
  QRect remembered_geometry() const;

 Q_SIGNALS:
  void resized();
  void focusChanged(bool focused);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void send(nv::WindowEvent event);
  void show_view();

  QString label_;
  WebPage* page_;
  QWebEngineView* view_;
  EventHandler handler_;
  QPointer<Bridge> bridge_;
  bool was_active_ = false;
};

}  // namespace nv::shell
