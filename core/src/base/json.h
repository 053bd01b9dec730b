#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace nv {
// Key order of payloads and prefs.json is part of the contract, hence ordered.
using Json = nlohmann::ordered_json;

// Optional members of an object (a command's arguments): absent, null or of
// another type all read as nothing.
inline std::optional<std::string> optional_text(const Json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

inline std::optional<bool> optional_bool(const Json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

inline std::optional<long long> optional_int(const Json& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<long long>();
}

}  // namespace nv
