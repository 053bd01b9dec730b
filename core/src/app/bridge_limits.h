#pragma once
#include <cstddef>

#include "base/json_reader.h"

namespace nv {

// What the page may hand the core in one call. Past these, the input is
// refused before anything copies or walks it.
inline constexpr std::size_t kBridgeInputMaxBytes = 8u * 1024 * 1024;
inline constexpr std::size_t kBridgeInputMaxDepth = 256;
inline constexpr JsonSource kPageInput{"参数", kBridgeInputMaxBytes, kBridgeInputMaxDepth};

}  // namespace nv
