#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "frpc/registry.h"

namespace nv::frpc {

// The agent counts as available when its path names a regular file.
bool agent_available(const std::filesystem::path& agent_path);

// "-v" output trimmed of white space, then of leading "v"s; accepted at 1 to 32 bytes.
std::optional<std::string> parse_agent_version(std::string_view output);

// The cached version, else a fresh "-v" query whose success is cached. Blocks.
std::optional<std::string> agent_version(FrpcRegistry& registry, const std::filesystem::path& agent_path);

}  // namespace nv::frpc
