/*
 * Reads and writes the preferences document: parse_prefs reads text within kPrefsJson's limits,
 * prefs_from_json checks the types, and format_prefs writes through prefs_to_json.
 */
#include "app/prefs_json.h"

namespace nv {

std::optional<AppPrefs> prefs_from_json(const Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  AppPrefs prefs;
  if (auto it = doc.find("hideOnStart"); it != doc.end()) {
    // A present key of the wrong type rejects the whole document instead of defaulting, so
    // {"hideOnStart":"yes"} gives nullopt.
    if (!it->is_boolean()) return std::nullopt;
    prefs.hideOnStart = it->get<bool>();
  }
  if (auto it = doc.find("closeAction"); it != doc.end()) {
    if (!it->is_string()) return std::nullopt;
    // Any string is accepted; the value is not checked against a fixed set.
    prefs.closeAction = it->get<std::string>();
  }
  return prefs;
}

std::optional<AppPrefs> parse_prefs(std::string_view text) {
  const auto read = read_json(text, kPrefsJson);
  if (!read) return std::nullopt;
  return prefs_from_json(*read);
}

Json prefs_to_json(const AppPrefs& prefs) {
  // ordered_json keeps insertion order, so hideOnStart is written first.
  return Json{{"hideOnStart", prefs.hideOnStart}, {"closeAction", prefs.closeAction}};
}

std::string format_prefs(const AppPrefs& prefs) {
  // Replace rather than throw on text that is not valid UTF-8.
  return prefs_to_json(prefs).dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace nv
