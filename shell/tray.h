#pragma once
#include <QObject>

class QIcon;
class QMenu;
class QSystemTrayIcon;

namespace nv {
struct Core;
}

namespace nv::shell {

// "main-tray": tooltip "Norvane"; right click opens the menu (show, quit); a
// left click brings back the last-active window. Without a tray host the icon
// waits for one; meanwhile closing minimises and hideOnStart is ignored.
class Tray : public QObject {
  Q_OBJECT
 public:
  Tray(nv::Core& core, const QIcon& icon, QObject* parent = nullptr);
  ~Tray() override;

 private:
  QMenu* menu_;
  QSystemTrayIcon* icon_;
};

}  // namespace nv::shell
