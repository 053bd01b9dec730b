/*
 * Builds the tray icon and its two-item menu. Both actions and a primary click on the icon act on
 * the core captured by reference, so the core must outlive the tray.
 */
#include "tray.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/core.h"
#include "base/log.h"
#include "app/window_rules.h"

namespace nv::shell {

Tray::Tray(nv::Core& core, const QIcon& icon, QObject* parent) : QObject(parent) {
  // The menu has no parent, so the destructor deletes it.
  menu_ = new QMenu();
  QAction* show = menu_->addAction(QStringLiteral("显示 Norvane"));
  show->setObjectName(QStringLiteral("show"));
  QAction* quit = menu_->addAction(QStringLiteral("退出 Norvane"));
  quit->setObjectName(QStringLiteral("quit"));
  connect(show, &QAction::triggered, this, [&core] { nv::show_main_window(core); });
  // Quits whatever closeAction says.
  connect(quit, &QAction::triggered, this, [&core] { core.host.exit(0); });

  icon_ = new QSystemTrayIcon(icon, this);
  icon_->setObjectName(QStringLiteral("main-tray"));
  icon_->setToolTip(QStringLiteral("Norvane"));
  icon_->setContextMenu(menu_);
  // Trigger is the platform's primary click; Qt reports no separate release.
  connect(icon_, &QSystemTrayIcon::activated, this, [&core](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger) nv::show_main_window(core);
  });
  // A missing tray host is only logged; the icon is still shown.
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    nv::log::app()->info("没有可用的系统托盘：关闭窗口将最小化，启动时总显示窗口");
  icon_->show();
}

Tray::~Tray() {
  // Hidden first, so the icon stops using the menu before the menu is deleted.
  icon_->hide();
  delete menu_;
}

}  // namespace nv::shell
