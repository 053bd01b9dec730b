#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/json.h"
#include "app/dispatcher.h"
#include "app/result.h"

namespace nv {

// What the page may hand the core in one call. Past these, the input is
// refused before anything copies or walks it.
inline constexpr std::size_t kBridgeInputMaxBytes = 8u * 1024 * 1024;
inline constexpr std::size_t kBridgeInputMaxDepth = 256;

// The display text for page input over kBridgeInputMaxBytes.
std::string bridge_input_too_large();

// Parses JSON text that came from a page. Keeps the key order of the text
// (a repeated key keeps its first place and its last value), inserts each key
// in constant time, and stops at the first container deeper than the limit.
// Fails with one display text: too large, too deep, or not JSON.
Result<Json> parse_bridge_input(std::string_view text, std::size_t max_depth = kBridgeInputMaxDepth);

// One command call from a page: arguments as JSON text, checked against the
// limits and required to be an object before the command sees them.
void dispatch_page_call(Core& core, std::string_view command, std::string_view args_text, const std::string& window,
                        ReplyFn reply);

// What a page may ask of the native file-open dialog. Members of the wrong
// type are ignored, as is a filter without extensions.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const FileFilter&) const = default;
};
struct DialogOptions {
  std::string title;
  std::string default_path;
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
  bool operator==(const DialogOptions&) const = default;
};
Result<DialogOptions> parse_dialog_options(std::string_view text);

}  // namespace nv
