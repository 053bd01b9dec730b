#include "app/bridge_input.h"

#include "app/core.h"

#include <boost/asio/post.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nv {
namespace {

// Builds the value while the parser reads, so the depth limit holds before any
// recursive copy or walk can happen. Object members go straight to the end of
// the ordered object; a hash index per open object finds repeated keys, which
// keeps a 100,000-key object linear instead of quadratic.
class BoundedBuilder {
 public:
  enum class Failure { None, TooDeep, Malformed };

  explicit BoundedBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return add(Json(nullptr)); }
  bool boolean(bool v) { return add(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return add(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return add(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return add(Json(v)); }
  bool string(std::string& v) { return add(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return false; }  // JSON text has no binary values
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(std::string& k) {
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    if (failure_ == Failure::None) failure_ = Failure::Malformed;
    return false;
  }

  Failure failure() const { return failure_; }
  Json take() { return std::move(root_); }

 private:
  struct Open {
    Json value;
    std::string key;
    std::unordered_map<std::string, std::size_t> index;
  };

  bool open(Json container) {
    if (open_.size() >= max_depth_) {
      failure_ = Failure::TooDeep;
      return false;
    }
    open_.push_back(Open{std::move(container), {}, {}});
    return true;
  }

  bool close() {
    Json done = std::move(open_.back().value);
    open_.pop_back();
    return add(std::move(done));
  }

  bool add(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Open& top = open_.back();
    if (top.value.is_array()) {
      top.value.get_ref<Json::array_t&>().push_back(std::move(value));
      return true;
    }
    auto& members = top.value.get_ref<Json::object_t&>();
    const auto [slot, fresh] = top.index.try_emplace(top.key, members.size());
    if (fresh) members.emplace_back(std::move(top.key), std::move(value));
    else (members.begin() + static_cast<std::ptrdiff_t>(slot->second))->second = std::move(value);
    return true;
  }

  std::size_t max_depth_;
  std::vector<Open> open_;
  Json root_;
  Failure failure_ = Failure::None;
};

}  // namespace

std::string bridge_input_too_large() {
  return "参数过大：超过 " + std::to_string(kBridgeInputMaxBytes / (1024 * 1024)) + " MiB 的上限";
}

Result<Json> parse_bridge_input(std::string_view text, std::size_t max_depth) {
  if (text.size() > kBridgeInputMaxBytes) return fail(bridge_input_too_large());
  BoundedBuilder builder(max_depth);
  const bool parsed = Json::sax_parse(text, &builder);
  if (parsed) return builder.take();
  if (builder.failure() == BoundedBuilder::Failure::TooDeep)
    return fail("参数嵌套过深：超过 " + std::to_string(max_depth) + " 层");
  return fail("参数不是有效的 JSON");
}

void dispatch_page_call(Core& core, std::string_view command, Result<Json> args, const std::string& window,
                        ReplyFn reply) {
  if (!args) return reply(fail(args.error()));
  if (!args->is_object()) return reply(fail("命令参数必须是对象"));
  dispatch_command(core, command, *args, window, std::move(reply));
}

PageInputReader::PageInputReader(Core& core) : core_(core), strand_(boost::asio::make_strand(core.runtime.io)) {}

void PageInputReader::read(std::string text, std::function<void(Result<Json>)> on_ui) {
  boost::asio::post(strand_, [&core = core_, text = std::move(text), on_ui = std::move(on_ui)]() mutable {
    // Shared: the UI task must be copyable, and a copy of a large value would cost what we avoid here.
    auto parsed = std::make_shared<Result<Json>>(parse_bridge_input(text));
    text = std::string();
    core.host.run_on_ui([parsed, on_ui = std::move(on_ui)] { on_ui(std::move(*parsed)); });
  });
}

Result<DialogOptions> dialog_options(const Result<Json>& parsed) {
  if (!parsed) return fail(parsed.error());
  DialogOptions options;
  const Json& json = *parsed;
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
  auto filters = json.find("filters");
  if (filters == json.end() || !filters->is_array()) return options;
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
