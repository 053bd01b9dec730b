/*
 * Decides whether a successful configuration download is agent configuration text or a JSON
 * refusal from the backend. trim_unicode_space strips ASCII and multi-byte UTF-8 white space at
 * both ends using the two length helpers. read_config_answer then returns the trimmed text, the
 * kSessionExpired sentinel, or the backend's message as the error.
 */
#include "frpc/config_answer.h"

#include "base/log.h"

namespace nv::frpc {
namespace {

// Length of the Unicode white-space character that starts `text`, or 0.
std::size_t leading_space_length(std::string_view text) {
  // text must not be empty: trim_unicode_space checks before each call, and trailing_space_length
  // always passes at least one byte.
  const auto c = static_cast<unsigned char>(text[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (text.size() >= 2 && c == 0xc2) {
    const auto d = static_cast<unsigned char>(text[1]);
    if (d == 0x85 || d == 0xa0) return 2;
  }
  if (text.size() >= 3) {
    const auto b1 = static_cast<unsigned char>(text[1]);
    const auto b2 = static_cast<unsigned char>(text[2]);
    if (c == 0xe1 && b1 == 0x9a && b2 == 0x80) return 3;                 // U+1680
    if (c == 0xe2 && b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) return 3;  // U+2000..200A, 2028, 2029, 202F
    if (c == 0xe2 && b1 == 0x81 && b2 == 0x9f) return 3;                 // U+205F
    if (c == 0xe3 && b1 == 0x80 && b2 == 0x80) return 3;                 // U+3000
  }
  return 0;
}

// Length of the Unicode white-space character that ends `text`, or 0.
std::size_t trailing_space_length(std::string_view text) {
  // Tries the last 1, 2 and 3 bytes as one whole character; for U+3000 at the end, the 1- and
  // 2-byte tails start with 0x80 and give 0, and the 3-byte tail gives 3.
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    const auto tail = text.substr(text.size() - n);
    if (leading_space_length(tail) == n) return n;
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty())
    if (auto n = leading_space_length(text)) text.remove_prefix(n);
    else break;
  while (!text.empty())
    if (auto n = trailing_space_length(text)) text.remove_suffix(n);
    else break;
  return text;
}

Result<std::string> read_config_answer(const std::string& tunnel_id, std::string_view body) {
  const auto text = trim_unicode_space(body);
  if (text.empty()) return fail("后端返回的 frpc 配置为空");
  if (text.front() != '{') return std::string(text);
  const auto read = read_json(text, kConfigEnvelopeJson);
  // Text that starts with { but is not valid JSON is still taken as configuration; only a read
  // that fails for another fault, such as the size or depth limits, becomes an error.
  if (!read && read.failure().fault == JsonFault::Malformed) return std::string(text);
  if (!read) {
    log::frpc()->error("[frpc] sync 无法读取后端返回的 JSON tunnel={} {}", tunnel_id, read.error());
    return fail("拉取配置失败：" + read.error());
  }
  const Json& envelope = *read;
  const Json* code = envelope.is_object() && envelope.contains("code") ? &envelope["code"] : nullptr;
  // Only these two integer codes map to kSessionExpired; any other code, or none, falls through to
  // the message.
  if (code && code->is_number_integer() && (*code == 30001 || *code == 30005)) {
    log::frpc()->warn("[frpc] sync 会话失效 tunnel={} code={}", tunnel_id, code->get<long long>());
    return fail(kSessionExpired);
  }
  // An empty msg says nothing; the fallback does.
  std::string message = "拉取配置失败";
  if (envelope.is_object() && envelope.contains("msg") && envelope["msg"].is_string() &&
      !envelope["msg"].get_ref<const std::string&>().empty())
    message = envelope["msg"].get<std::string>();
  log::frpc()->error("[frpc] sync 被后端拒绝 tunnel={} msg={}", tunnel_id, message);
  return fail(message);
}

}  // namespace nv::frpc
