/*
 * Stops a fixed set of key combinations from reaching widgets inside the web windows. The event
 * filter ignores every event except key presses and shortcut checks. It normalises the combination
 * with is_blocked and matches it against the table. It swallows the event only when the target
 * widget's top-level window carries the nvLabel property that WebWindow sets.
 */
#include "shortcut_blocker.h"

#include <QKeyEvent>
#include <QWidget>
#include <array>

namespace nv::shell {
namespace {
constexpr auto kCtrl = Qt::ControlModifier;
constexpr auto kShift = Qt::ShiftModifier;
constexpr auto kNone = Qt::NoModifier;

const std::array kBlocked = {
    QKeyCombination(kNone, Qt::Key_F3),         QKeyCombination(kCtrl, Qt::Key_F),
    QKeyCombination(kCtrl, Qt::Key_G),          QKeyCombination(kCtrl | kShift, Qt::Key_G),
    QKeyCombination(kNone, Qt::Key_F7),         QKeyCombination(kCtrl | kShift, Qt::Key_I),
    QKeyCombination(kCtrl, Qt::Key_J),          QKeyCombination(kShift, Qt::Key_Tab),
    QKeyCombination(kNone, Qt::Key_F5),         QKeyCombination(kCtrl, Qt::Key_F5),
    QKeyCombination(kShift, Qt::Key_F5),        QKeyCombination(kCtrl, Qt::Key_R),
    QKeyCombination(kCtrl | kShift, Qt::Key_R), QKeyCombination(kCtrl, Qt::Key_U),
    QKeyCombination(kCtrl, Qt::Key_O),          QKeyCombination(kCtrl, Qt::Key_P),
    QKeyCombination(kCtrl | kShift, Qt::Key_P),
};

// Matches any widget whose top-level window has nvLabel, so other top-level windows keep these
// keys.
bool in_web_window(QObject* watched) {
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget && widget->window() && widget->window()->property("nvLabel").isValid();
}
}  // namespace

bool ShortcutBlocker::is_blocked(QKeyCombination keys) {
  Qt::Key key = keys.key();
  // Only these four modifiers are kept, so an extra flag such as the keypad one cannot prevent a
  // match. Backtab arriving with Shift becomes Shift+Tab, which is in the table.
  auto mods = keys.keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
  // X11 reports Shift+Tab as Backtab; with Shift+letter the key stays the capital letter.
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    mods |= Qt::ShiftModifier;
  }
  const QKeyCombination normal(mods, key);
  for (const auto& blocked : kBlocked)
    if (blocked == normal) return true;
  return false;
}

bool ShortcutBlocker::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  // Both types are caught, so the combination neither fires a shortcut nor arrives as a key press.
  if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (!is_blocked(key->keyCombination()) || !in_web_window(watched)) return false;
  event->accept();
  return true;
}

}  // namespace nv::shell
