#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace nv {
struct Core;
class PageInputReader;
struct DialogOptions;
}

namespace nv::shell {

class QtWindowHost;
class WebWindow;

// The C++ half of window.__NORVANE__, one per window, published to its page
// over a web channel. Every call is refused unless the page is on the app's
// own origin. Replies travel back as replied(id, ...), always on the UI thread.
class Bridge : public QObject {
  Q_OBJECT
 public:
  Bridge(nv::Core& core, QtWindowHost& host, WebWindow& window, std::function<void()> relaunch);
  ~Bridge() override;

 public Q_SLOTS:
  void invoke(const QString& command, const QString& args_json, int id);
  void emitEvent(const QString& target, const QString& event, const QString& payload_json);
  void openUrl(const QString& url, int id);
  void openDialog(const QString& options_json, int id);
  void writeClipboard(const QString& text, int id);

  void minimize();
  void toggleMaximize();
  void close();
  bool isMaximized();
  bool isFocused();
  void startDragging();
  void startResizing(const QString& edge);
  void relaunch();

 public:
  // Events reach the page as one message per turn of the event loop: under a flood of
  // agent lines the channel's cost per message, not the page, sets the pace. Anything
  // else sent to the page first sends what is queued, so the order stays as emitted.
  void queue_event(const QString& event, const QString& payload_json);

 Q_SIGNALS:
  void replied(int id, bool ok, const QString& value_json);
  void eventsReceived(const QString& batch_json);  // [[event, payload], …] in order
  void resized();
  void focusChanged(bool focused);

 private:
  bool from_app_origin() const;
  void reply_later(int id, bool ok, const QString& value_json);
  void show_dialog(const nv::DialogOptions& options, int id);
  void send_reply(int id, bool ok, const QString& value_json);
  void flush_events();

  nv::Core& core_;
  QtWindowHost& host_;
  WebWindow& window_;
  std::function<void()> relaunch_;
  // Page JSON is read off the UI thread, in arrival order (invoke, events, dialogs).
  std::unique_ptr<nv::PageInputReader> reader_;
  QString pending_events_;  // "[name,payload]" items joined by ","
  QString last_event_;       // a flood repeats one name: its JSON text is made once
  QString last_event_text_;
  bool flush_posted_ = false;
};

}  // namespace nv::shell
