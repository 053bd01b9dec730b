#include "window_state.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <limits>

namespace nv::shell {
namespace {
constexpr int kLimit = 100000;

std::optional<int> whole_number(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  if (d != static_cast<double>(static_cast<long long>(d)) || d < -kLimit || d > kLimit) return std::nullopt;
  return static_cast<int>(d);
}
}  // namespace

WindowStates load_window_states(const std::filesystem::path& file) {
  WindowStates states;
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return states;
  const QJsonDocument doc = QJsonDocument::fromJson(in.read(1 << 20));
  if (!doc.isObject()) return states;
  const QJsonObject root = doc.object();
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (!it.value().isObject()) continue;
    const QJsonObject entry = it.value().toObject();
    const auto x = whole_number(entry.value("x"));
    const auto y = whole_number(entry.value("y"));
    const auto width = whole_number(entry.value("width"));
    const auto height = whole_number(entry.value("height"));
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) continue;
    states[it.key()] = QRect(*x, *y, *width, *height);
  }
  return states;
}

bool save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  QJsonObject root;
  for (const auto& [label, rect] : states)
    root.insert(label, QJsonObject{{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}});
  const QString path = QString::fromStdString(file.string());
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
  return out.commit();
}

}  // namespace nv::shell
