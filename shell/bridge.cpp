/*
 * Implements the object the web page calls into. Each call first checks that the page is on the
 * app's own origin, then either acts on the window directly or parses its JSON text through the
 * core's reader and hands the result on. Replies and events reach the page as Qt signals. Replies
 * are posted through the host's UI queue, and events are batched into one JSON array that is
 * flushed before any reply, resize or focus change is signalled, so the page sees them in the
 * order they happened. QPointer guards let callbacks run safely after the bridge, which its window
 * owns, is gone.
 */
#include "bridge.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QWindow>

#include "app/bridge_input.h"
#include "app/core.h"
#include "app/dispatcher.h"
#include "base/log.h"
#include "qt_window_host.h"
#include "scheme_handler.h"
#include "web_page.h"
#include "web_window.h"

namespace nv::shell {
namespace {
constexpr char kForeignOrigin[] = "拒绝调用：页面不属于本应用";

// Invalid UTF-8 is replaced instead of throwing, and non-ASCII text is kept as it is, not escaped.
QString to_json_text(const nv::Json& value) {
  return QString::fromStdString(value.dump(-1, ' ', false, nv::Json::error_handler_t::replace));
}

// An error goes to the page as a JSON string literal.
QString error_text(const std::string& text) { return to_json_text(nv::Json(text)); }

// The compass letters can come in any order and combination; "nw" gives top and left, and any
// other letters are ignored.
Qt::Edges edges_from(const QString& edge) {
  Qt::Edges edges;
  if (edge.contains('n')) edges |= Qt::TopEdge;
  if (edge.contains('s')) edges |= Qt::BottomEdge;
  if (edge.contains('w')) edges |= Qt::LeftEdge;
  if (edge.contains('e')) edges |= Qt::RightEdge;
  return edges;
}

QStringList name_filters(const std::vector<nv::FileFilter>& filters) {
  QStringList out;
  for (const auto& f : filters) {
    QStringList patterns;
    // "*" means every file; "*.*" would hide names without a dot (a key file named "server-key").
    for (const auto& ext : f.extensions)
      patterns << (ext == "*" ? QStringLiteral("*") : QStringLiteral("*.") + QString::fromStdString(ext));
    out << QStringLiteral("%1 (%2)").arg(QString::fromStdString(f.name), patterns.join(' '));
  }
  return out;
}

// Page text as UTF-8 for the core's bounded parser. Every UTF-16 unit is at
// least one UTF-8 byte, so a longer text is refused without converting it.
nv::Result<std::string> page_text(const QString& text) {
  if (static_cast<std::size_t>(text.size()) > nv::kBridgeInputMaxBytes) return nv::fail(nv::bridge_input_too_large());
  return text.toStdString();
}
}  // namespace

// The bridge is a child of the window and is destroyed with it. Resize and focus changes flush
// pending events first, so the page handles older events before it learns of the change.
Bridge::Bridge(nv::Core& core, QtWindowHost& host, WebWindow& window, std::function<void()> relaunch)
    : QObject(&window),
      core_(core),
      host_(host),
      window_(window),
      relaunch_(std::move(relaunch)),
      reader_(std::make_unique<nv::PageInputReader>(core)) {
  window.set_bridge(this);
  connect(&window, &WebWindow::resized, this, [this] {
    flush_events();
    Q_EMIT resized();
  });
  connect(&window, &WebWindow::focusChanged, this, [this](bool focused) {
    flush_events();
    Q_EMIT focusChanged(focused);
  });
}

Bridge::~Bridge() = default;

// The origin is checked on every call because the page may have navigated away, and every refusal
// is logged.
bool Bridge::from_app_origin() const {
  const bool ok = is_app_url(window_.page()->url());
  if (!ok) nv::log::app()->warn("拒绝来自非本应用页面的桥接调用");
  return ok;
}

// A reply is never sent from inside the call itself; it goes through the host's UI queue and is
// dropped if the bridge is gone by then.
void Bridge::reply_later(int id, bool ok, const QString& value_json) {
  QPointer<Bridge> self(this);
  host_.run_on_ui([self, id, ok, value_json] {
    if (self) self->send_reply(id, ok, value_json);
  });
}

// Pending events are flushed first, so events raised before the reply arrive before it.
void Bridge::send_reply(int id, bool ok, const QString& value_json) {
  flush_events();
  Q_EMIT replied(id, ok, value_json);
}

// Each event is appended as a [name,payload] pair, and the name's JSON is reused while the same
// event repeats. One queued flush is posted per batch, and a batch reaching 1 << 20 = 1048576
// characters is flushed at once.
void Bridge::queue_event(const QString& event, const QString& payload_json) {
  // Bounded: a page that is not reading still gets its events, in larger messages.
  constexpr qsizetype kFlushAtChars = 1 << 20;
  if (event != last_event_) {
    last_event_ = event;
    last_event_text_ = to_json_text(nv::Json(event.toStdString()));
  }
  if (!pending_events_.isEmpty()) pending_events_ += u',';
  pending_events_ += u'[' + last_event_text_ + u',' + payload_json + u']';
  if (pending_events_.size() >= kFlushAtChars) return flush_events();
  if (flush_posted_) return;
  flush_posted_ = true;
  QMetaObject::invokeMethod(this, &Bridge::flush_events, Qt::QueuedConnection);
}

// The posted flag is cleared first, so the next event posts a new flush; two pending pairs go out
// as [["a",1],["b",2]].
void Bridge::flush_events() {
  flush_posted_ = false;
  if (pending_events_.isEmpty()) return;
  const QString batch = u'[' + pending_events_ + u']';
  pending_events_.clear();
  Q_EMIT eventsReceived(batch);
}

// Early refusals also go through reply_later, so the page always gets its answer asynchronously.
void Bridge::invoke(const QString& command, const QString& args_json, int id) {
  if (!from_app_origin()) return reply_later(id, false, error_text(kForeignOrigin));
  nv::Result<std::string> args = page_text(args_json);
  if (!args) return reply_later(id, false, error_text(args.error()));

  QPointer<Bridge> self(this);
  // The command is copied into the lambda because parsing may finish after this call returns.
  reader_->read(std::move(*args), [self, command = command.toStdString(), id](nv::Result<nv::Json> parsed) {
    if (!self) return;
    // The dispatcher may answer on a runtime thread; the reply joins the events on the
    // host's queue, so the page sees both in the order they were made.
    QtWindowHost& host = self->host_;
    nv::dispatch_page_call(self->core_, command, std::move(parsed), self->window_.label().toStdString(),
                           [self, id, &host](nv::CommandResult result) {
                             const bool ok = result.ok();
                             const QString text = ok ? to_json_text(result.value()) : error_text(result.error());
                             host.run_on_ui([self, id, ok, text] {
                               if (self) self->send_reply(id, ok, text);
                             });
                           });
  });
}

// The payload is parsed only to prove it is valid JSON, and the original text is what gets
// delivered. An oversized or invalid payload is logged and dropped, with no reply.
void Bridge::emitEvent(const QString& target, const QString& event, const QString& payload_json) {
  if (!from_app_origin() || event.isEmpty()) return;
  nv::Result<std::string> text = page_text(payload_json);
  if (!text) {
    nv::log::app()->warn("丢弃页面事件 {}：{}", event.toStdString(), text.error());
    return;
  }
  QPointer<Bridge> self(this);
  reader_->read(std::move(*text), [self, target, event, payload_json](nv::Result<nv::Json> payload) {
    if (!self) return;
    if (!payload) {
      nv::log::app()->warn("丢弃页面事件 {}：{}", event.toStdString(), payload.error());
      return;
    }
    self->host_.deliver(target, event, payload_json);
  });
}

void Bridge::openUrl(const QString& url, int id) {
  if (!from_app_origin()) return reply_later(id, false, error_text(kForeignOrigin));
  // StrictMode rejects malformed URLs instead of repairing them, and the opener receives the fully
  // encoded form.
  const QUrl parsed(url, QUrl::StrictMode);
  if (!parsed.isValid()) return reply_later(id, false, error_text("链接地址格式不正确"));
  if (!WebPage::is_external_scheme(parsed))
    return reply_later(id, false, error_text("只能打开 http、https、mailto 或 tel 链接"));
  const nv::Status status = core_.platform.opener->open_url(parsed.toString(QUrl::FullyEncoded).toStdString());
  if (!status) return reply_later(id, false, error_text(status.error()));
  reply_later(id, true, QStringLiteral("null"));
}

void Bridge::openDialog(const QString& options_json, int id) {
  if (!from_app_origin()) return reply_later(id, false, error_text(kForeignOrigin));
  nv::Result<std::string> text = page_text(options_json);
  if (!text) return reply_later(id, false, error_text(text.error()));
  QPointer<Bridge> self(this);
  // The options are checked after parsing, and the dialog is shown only when they are valid.
  reader_->read(std::move(*text), [self, id](nv::Result<nv::Json> parsed) {
    if (!self) return;
    const nv::Result<nv::DialogOptions> options = nv::dialog_options(parsed);
    if (!options) return self->reply_later(id, false, error_text(options.error()));
    self->show_dialog(*options, id);
  });
}

void Bridge::show_dialog(const nv::DialogOptions& options, int id) {
  QString start = QString::fromStdString(options.default_path);
  // A bare file name to save lands in the user's documents, not the program's working folder.
  if (options.save && !start.isEmpty() && QDir::isRelativePath(start)) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    start = QDir(folder).filePath(start);
  }
  // open() shows the dialog without blocking, WA_DeleteOnClose frees it, and the answer is sent
  // when finished fires.
  auto* dialog = new QFileDialog(&window_, QString::fromStdString(options.title), start);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Saving always picks a single file, so multiple selection is turned off for save dialogs.
  const bool multiple = options.multiple && !options.save;
  if (options.save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The first extension of the first filter becomes the default suffix unless it is "*", so a
    // name typed without one gets it added.
    if (!options.filters.empty() && !options.filters.front().extensions.empty() &&
        options.filters.front().extensions.front() != "*")
      dialog->setDefaultSuffix(QString::fromStdString(options.filters.front().extensions.front()));
    if (!start.isEmpty()) dialog->selectFile(start);
  } else if (options.directory) {
    dialog->setFileMode(QFileDialog::Directory);
  } else {
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (const QStringList filters = name_filters(options.filters); !filters.isEmpty()) dialog->setNameFilters(filters);
  QPointer<Bridge> self(this);
  connect(dialog, &QFileDialog::finished, this, [self, dialog, id, multiple](int result) {
    if (!self) return;
    nv::Json value = nullptr;
    const QStringList files = dialog->selectedFiles();
    // Cancelling answers ok with null, so the page tells cancel from failure by the value;
    // multiple selection answers with an array of paths.
    if (result == QDialog::Accepted && !files.isEmpty()) {
      if (multiple) {
        value = nv::Json::array();
        for (const QString& f : files) value.push_back(f.toStdString());
      } else {
        value = files.first().toStdString();
      }
    }
    self->reply_later(id, true, to_json_text(value));
  });
  dialog->open();
}

void Bridge::writeClipboard(const QString& text, int id) {
  if (!from_app_origin()) return reply_later(id, false, error_text(kForeignOrigin));
  QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
  reply_later(id, true, QStringLiteral("null"));
}

void Bridge::minimize() {
  if (from_app_origin()) window_.showMinimized();
}

void Bridge::toggleMaximize() {
  if (!from_app_origin()) return;
  if (window_.isMaximized()) window_.showNormal();
  else window_.showMaximized();
}

void Bridge::close() {
  if (from_app_origin()) window_.close();
}

// A foreign page always reads false.
bool Bridge::isMaximized() { return from_app_origin() && window_.isMaximized(); }

bool Bridge::isFocused() { return from_app_origin() && window_.isActiveWindow(); }

void Bridge::startDragging() {
  if (!from_app_origin() || !window_.windowHandle()) return;
  window_.windowHandle()->startSystemMove();
}

void Bridge::startResizing(const QString& edge) {
  // The edge is lowercased, so "NE" works; an empty edge set means there is nothing to resize.
  const Qt::Edges edges = edges_from(edge.toLower());
  if (!from_app_origin() || !window_.windowHandle() || !edges) return;
  window_.windowHandle()->startSystemResize(edges);
}

void Bridge::relaunch() {
  // The relaunch callback may be empty, in which case the call does nothing.
  if (from_app_origin() && relaunch_) relaunch_();
}

}  // namespace nv::shell
