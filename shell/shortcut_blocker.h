#pragma once
#include <QKeyCombination>
#include <QObject>

class QKeyEvent;

namespace nv::shell {

// Swallows the browser's own shortcuts (find, reload, print, view source, ...)
// in the web windows, so the page behaves like a native window.
class ShortcutBlocker : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  static bool is_blocked(QKeyCombination keys);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace nv::shell
