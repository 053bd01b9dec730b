#include "base/json_reader.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace nv {
namespace {

// Builds the value while the parser reads, so the depth limit holds before any
// recursive copy or walk can happen. Object members go straight to the end of
// the ordered object; a hash index per open object finds repeated keys, which
// keeps a 100,000-key object linear instead of quadratic (the ordered object's
// own insertion searches every member before it).
class BoundedBuilder {
 public:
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
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  bool too_deep() const { return too_deep_; }
  Json take() { return std::move(root_); }

 private:
  struct Open {
    Json value;
    std::string key;
    std::unordered_map<std::string, std::size_t> index;
  };

  bool open(Json container) {
    if (open_.size() >= max_depth_) {
      too_deep_ = true;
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
  bool too_deep_ = false;
};

std::string size_text(std::size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " 字节";
}

JsonRefusal refuse(const JsonSource& source, JsonFault fault) { return {fault, json_refusal_text(source, fault)}; }

}  // namespace

std::string json_refusal_text(const JsonSource& source, JsonFault fault) {
  std::string text(source.subject);
  switch (fault) {
    case JsonFault::TooLarge: return text + "过大：超过 " + size_text(source.max_bytes) + " 的上限";
    case JsonFault::TooDeep: return text + "嵌套过深：超过 " + std::to_string(source.max_depth) + " 层";
    case JsonFault::Malformed: break;
  }
  return text + "不是有效的 JSON";
}

JsonRead read_json(std::string_view text, const JsonSource& source) {
  if (text.size() > source.max_bytes) return refuse(source, JsonFault::TooLarge);
  // The library would skip a byte-order mark; JSON text has none (RFC 8259, 8.1).
  if (text.starts_with("\xEF\xBB\xBF")) return refuse(source, JsonFault::Malformed);
  BoundedBuilder builder(source.max_depth);
  if (Json::sax_parse(text, &builder)) return builder.take();
  return refuse(source, builder.too_deep() ? JsonFault::TooDeep : JsonFault::Malformed);
}

}  // namespace nv
