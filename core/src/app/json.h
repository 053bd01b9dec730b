#pragma once
#include <nlohmann/json.hpp>

namespace nv {
// Key order of payloads and prefs.json is part of the contract, hence ordered.
using Json = nlohmann::ordered_json;
}  // namespace nv
