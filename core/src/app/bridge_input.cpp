/*
 * Turns JSON text from a page into command arguments and file dialog settings. parse_bridge_input
 * reads the text within the kPageInput byte and depth bounds, and dispatch_page_call answers a
 * failed read or a non-object itself, before dispatch_command is reached. PageInputReader posts
 * every read onto one strand over the runtime's io_context, so texts are parsed one at a time in
 * arrival order, and each result goes back through WindowHost::run_on_ui. dialog_options then
 * takes what it can from a parsed value.
 */
#include "app/bridge_input.h"

#include "app/core.h"

#include <boost/asio/post.hpp>
#include <memory>
#include <string>
#include <utility>

namespace nv {

std::string bridge_input_too_large() { return json_refusal_text(kPageInput, JsonFault::TooLarge); }

Result<Json> parse_bridge_input(std::string_view text) {
  auto read = read_json(text, kPageInput);
  // The reader's display text is passed on unchanged.
  if (!read) return fail(read.error());
  return std::move(*read);
}

void dispatch_page_call(Core& core, std::string_view command, Result<Json> args, const std::string& window,
                        ReplyFn reply) {
  if (!args) return reply(fail(args.error()));
  if (!args->is_object()) return reply(fail("命令参数必须是对象"));
  dispatch_command(core, command, *args, window, std::move(reply));
}

PageInputReader::PageInputReader(Core& core) : core_(core), strand_(boost::asio::make_strand(core.runtime.io)) {}

void PageInputReader::read(std::string text, std::function<void(Result<Json>)> on_ui) {
  // core_ is captured by reference, so the Core must outlive every queued read.
  boost::asio::post(strand_, [&core = core_, text = std::move(text), on_ui = std::move(on_ui)]() mutable {
    // Shared: the UI task must be copyable, and a copy of a large value would cost what we avoid here.
    auto parsed = std::make_shared<Result<Json>>(parse_bridge_input(text));
    // Frees the input buffer as soon as it is parsed, not when the handler is destroyed.
    text = std::string();
    core.host.run_on_ui([parsed, on_ui = std::move(on_ui)] { on_ui(std::move(*parsed)); });
  });
}

Result<DialogOptions> dialog_options(const Result<Json>& parsed) {
  if (!parsed) return fail(parsed.error());
  DialogOptions options;
  const Json& json = *parsed;
  // A parsed non-object, such as an array, gives all defaults, not a failure.
  if (!json.is_object()) return options;
  auto text_of = [&](const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto flag = [&](const char* key) {
    auto it = json.find(key);
    return it != json.end() && it->is_boolean() && it->get<bool>();
  };
  options.title = text_of("title");
  options.default_path = text_of("defaultPath");
  options.multiple = flag("multiple");
  options.directory = flag("directory");
  options.save = flag("save");
  auto filters = json.find("filters");
  if (filters == json.end() || !filters->is_array()) return options;
  // E.g. [{"name":"Img","extensions":["png",3]},{"extensions":[]}] gives one filter named "Img"
  // with extensions ["png"]; the second entry is dropped.
  for (const Json& f : *filters) {
    if (!f.is_object()) continue;
    auto extensions = f.find("extensions");
    if (extensions == f.end() || !extensions->is_array()) continue;
    FileFilter filter;
    if (auto name = f.find("name"); name != f.end() && name->is_string()) filter.name = name->get<std::string>();
    for (const Json& ext : *extensions)
      if (ext.is_string()) filter.extensions.push_back(ext.get<std::string>());
    if (!filter.extensions.empty()) options.filters.push_back(std::move(filter));
  }
  return options;
}

}  // namespace nv
