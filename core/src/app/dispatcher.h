#pragma once
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"

namespace nv {

// Count: an integer that is not negative (JSON has no unsigned type of its own).
enum class ArgType { Text, Boolean, Integer, Count, TextMap };

struct ArgSpec {
  std::string_view name;
  ArgType type;
  bool required;
};

struct CommandSpec {
  std::string_view name;
  std::vector<ArgSpec> args;
  bool async;
};

// The whole command surface, one row per command.
std::span<const CommandSpec> command_specs();

// Called exactly once per call, possibly on a runtime thread.
using ReplyFn = std::function<void(CommandResult)>;

// Unknown names and undecodable arguments are answered without running anything.
void dispatch_command(Core& core, std::string_view name, const Json& args, const std::string& window, ReplyFn reply);

// The argument check alone: an error naming the command and the argument, or nothing.
std::optional<std::string> check_arguments(const CommandSpec& spec, const Json& args);

inline constexpr const char* kNotImplemented = "命令尚未实现";

}  // namespace nv
