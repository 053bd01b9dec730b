/*
 * Converts between the window-state JSON document and a map of rectangles keyed by window label.
 * Reading is lenient: a document that is not an object gives an empty map and each bad entry is
 * dropped on its own. Writing emits every rectangle as an object of four integers.
 */
#include "app/window_geometry.h"

#include <optional>

namespace nv {
namespace {

constexpr double kLimit = 100000;

std::optional<int> whole_number(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double d = it->get<double>();
  // The negated range test also rejects NaN; the round trip through int rejects fractions, so 12.5
  // becomes 12 and fails the comparison.
  if (!(d >= -kLimit && d <= kLimit) || d != static_cast<double>(static_cast<int>(d))) return std::nullopt;
  return static_cast<int>(d);
}

}  // namespace

WindowRects window_rects_from_json(const Json& doc) {
  WindowRects rects;
  if (!doc.is_object()) return rects;
  for (const auto& [label, entry] : doc.items()) {
    if (!entry.is_object()) continue;
    const auto x = whole_number(entry, "x");
    const auto y = whole_number(entry, "y");
    const auto width = whole_number(entry, "width");
    const auto height = whole_number(entry, "height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) continue;
    rects[label] = WindowRect{*x, *y, *width, *height};
  }
  return rects;
}

Json window_rects_to_json(const WindowRects& rects) {
  Json root = Json::object();
  for (const auto& [label, r] : rects)
    root[label] = Json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
  return root;
}

}  // namespace nv
