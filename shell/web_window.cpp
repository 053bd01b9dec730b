#include "web_window.h"

#include <QCloseEvent>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "bridge.h"
#include "web_page.h"

namespace nv::shell {

Bridge* WebWindow::bridge() const { return bridge_; }

void WebWindow::set_bridge(Bridge* bridge) { bridge_ = bridge; }

WebWindow::WebWindow(const WindowSpec& spec, WebPage* page, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), label_(spec.label), page_(page) {
  setProperty("nvLabel", label_);
  setObjectName(label_);
  setWindowTitle(QStringLiteral("Norvane"));
  setMinimumSize(spec.size);
  resize(spec.size);
  // White until the page draws its first frame.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  setAutoFillBackground(true);

  view_ = new QWebEngineView(this);
  page_->setParent(view_);
  page_->setBackgroundColor(Qt::white);
  view_->setPage(page_);
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
}

WebWindow::~WebWindow() {
  // The page must go before its profile; the shell deletes the windows first.
  view_->setPage(nullptr);
  delete page_;
}

nv::Status WebWindow::set_webview_visible(bool visible) {
  if (visible) {
    page_->setLifecycleState(QWebEnginePage::LifecycleState::Active);
    if (view_->isHidden()) show_view();
    return nv::ok_status();
  }
  view_->hide();
  // The engine refuses to freeze a page it still counts as visible.
  if (page_->isVisible()) return nv::fail("网页视图仍可见，无法冻结");
  if (page_->lifecycleState() == QWebEnginePage::LifecycleState::Active)
    page_->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
  // The engine also refuses while a debugger is attached; the view stays hidden.
  if (page_->lifecycleState() != QWebEnginePage::LifecycleState::Frozen) return nv::fail("网页无法冻结");
  return nv::ok_status();
}

void WebWindow::show_view() {
  view_->show();
  // Hiding took the keyboard from the page, yet Qt may still count the view as
  // focused (a window restored before it saw itself deactivated), and then a
  // plain setFocus tells the page nothing.
  view_->clearFocus();
  view_->setFocus(Qt::ActiveWindowFocusReason);
}

QRect WebWindow::remembered_geometry() const {
  const QRect rect = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  return rect.isValid() ? rect : QRect(pos(), size());
}

void WebWindow::send(nv::WindowEvent event) {
  if (handler_) handler_(event);
}

void WebWindow::closeEvent(QCloseEvent* event) {
  const bool prevent = handler_ && handler_(nv::WindowEvent::CloseRequested);
  if (prevent) event->ignore();
  else event->accept();
}

void WebWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  send(nv::WindowEvent::Resized);
  Q_EMIT resized();
}

void WebWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    // Minimising and restoring arrive as a resize, as on other systems.
    send(nv::WindowEvent::Resized);
    Q_EMIT resized();
  } else if (event->type() == QEvent::ActivationChange) {
    const bool active = isActiveWindow();
    if (active == was_active_) return;
    was_active_ = active;
    send(active ? nv::WindowEvent::FocusGained : nv::WindowEvent::FocusLost);
    Q_EMIT focusChanged(active);
  }
}

}  // namespace nv::shell
