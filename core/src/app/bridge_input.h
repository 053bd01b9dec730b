#pragma once
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge_limits.h"
#include "app/dispatcher.h"
#include "base/json.h"
#include "base/json_reader.h"
#include "base/result.h"

namespace nv {

// The display text for page input over kBridgeInputMaxBytes.
std::string bridge_input_too_large();

// JSON text that came from a page, read within kPageInput. Fails with one
// display text: too large, too deep, or not JSON.
Result<Json> parse_bridge_input(std::string_view text);

// One command call from a page, its arguments as parse_bridge_input read
// them: a parse failure or anything but an object is answered without running
// the command.
void dispatch_page_call(Core& core, std::string_view command, Result<Json> args, const std::string& window,
                        ReplyFn reply);

// Reads one window's page input off the UI thread, so no input holds it: one
// text at a time in arrival order on the runtime, each result handed to the UI
// thread (WindowHost::run_on_ui) in that same order.
class PageInputReader {
 public:
  explicit PageInputReader(Core& core);
  void read(std::string text, std::function<void(Result<Json>)> on_ui);

 private:
  Core& core_;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
};

// What a page may ask of the native file dialog (open, or save with `save`). Members of the wrong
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
  // Asks where to write a file: any name, an existing one only after a confirmation.
  bool save = false;
  bool operator==(const DialogOptions&) const = default;
};
Result<DialogOptions> dialog_options(const Result<Json>& parsed);

}  // namespace nv
