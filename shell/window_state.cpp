/*
 * Keeps each window's rectangle by label in a JSON file. Loading turns the rectangles read by
 * window_geometry into QRects, and saving turns them back. Saving creates the parent folder and
 * writes through QSaveFile.
 */
#include "window_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "base/log.h"
#include "app/window_geometry.h"

namespace nv::shell {

WindowStates load_window_states(const std::filesystem::path& file) {
  WindowStates states;
  const auto doc = nv::read_json_file(file, nv::kWindowStateJson, *nv::log::app());
  // An absent or refused document gives an empty map, not an error.
  if (!doc) return states;
  for (const auto& [label, r] : nv::window_rects_from_json(*doc))
    states[QString::fromStdString(label)] = QRect(r.x, r.y, r.width, r.height);
  return states;
}

bool save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  nv::WindowRects rects;
  for (const auto& [label, rect] : states)
    rects[label.toStdString()] = nv::WindowRect{rect.x(), rect.y(), rect.width(), rect.height()};
  // The output is indented by two spaces. Invalid UTF-8 in a label is replaced instead of
  // throwing.
  const std::string text = nv::window_rects_to_json(rects).dump(2, ' ', false, nv::Json::error_handler_t::replace);
  const QString path = QString::fromStdString(file.string());
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(text.data(), static_cast<qint64>(text.size()));
  // Nothing reaches the target path before commit, which returns false if writing or renaming
  // failed.
  return out.commit();
}

}  // namespace nv::shell
