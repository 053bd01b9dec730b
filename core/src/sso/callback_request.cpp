/*
 * Turns the first line of the browser's request into a request kind and form-decoded code, state
 * and error values, then judges those values against the expected state. The line must be valid
 * UTF-8, and its second field must be a target that starts with '/' and holds no control bytes or
 * spaces. The target's fragment is dropped, and only the exact path /callback counts as a
 * callback, so "/callback/" is NotCallback.
 */
#include "sso/callback_request.h"

#include <array>

#include "base/utf8.h"

namespace nv::sso {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The second whitespace-separated field, if any.
std::optional<std::string_view> request_target(std::string_view line) {
  // Example: "GET /callback?code=x HTTP/1.1" yields "/callback?code=x". Leading and repeated
  // whitespace is skipped, and a line with fewer than two fields gives nullopt.
  size_t field = 0;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    if (i == line.size()) break;
    const size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    if (field++ == 1) return line.substr(start, i - start);
  }
  return std::nullopt;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  // Decoded %XX bytes can form invalid UTF-8, so the result goes through to_valid_utf8 before it
  // is returned.
  return text::to_valid_utf8(out);
}

// Bytes a URL parser rejects outright inside a request target.
bool acceptable_target(std::string_view target) {
  if (target.empty() || target.front() != '/') return false;
  for (unsigned char c : target)
    if (c < 0x21 || c == 0x7F) return false;
  return true;
}

}  // namespace

CallbackParams parse_callback_query(std::string_view query) {
  CallbackParams params;
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Empty pairs from "&&" or a trailing '&' are skipped, and a name without '=' gets an empty
    // value. A later pair with the same name overwrites the earlier one, and names other than the
    // three known ones are dropped.
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    const std::string name = form_decode(pair.substr(0, eq));
    std::string value = eq == std::string_view::npos ? std::string{} : form_decode(pair.substr(eq + 1));
    if (name == "code") params.code = std::move(value);
    else if (name == "state") params.state = std::move(value);
    else if (name == "error") params.error = std::move(value);
  }
  return params;
}

CallbackRequest parse_callback_request_line(std::string_view line) {
  CallbackRequest request;
  if (!text::is_valid_utf8(line)) return request;
  const auto target = request_target(line);
  if (!target || !acceptable_target(*target)) return request;

  std::string_view rest = target->substr(0, target->find('#'));
  const size_t question = rest.find('?');
  const std::string_view path = rest.substr(0, question);
  if (path != "/callback") {
    request.kind = RequestKind::NotCallback;
    return request;
  }
  request.kind = RequestKind::Callback;
  if (question != std::string_view::npos) request.params = parse_callback_query(rest.substr(question + 1));
  return request;
}

std::optional<std::string> judge_callback(const CallbackParams& params, std::string_view expected_state) {
  if (!params.state || *params.state != expected_state) return "state_mismatch";
  if (params.error) {
    // Error values outside this list collapse to "failed". A matching state with neither an error
    // nor a code also gives "failed".
    static constexpr std::array<std::string_view, 4> kKnown = {"rate_limited", "conflict", "banned", "failed"};
    for (auto known : kKnown)
      if (*params.error == known) return std::string(known);
    return "failed";
  }
  if (!params.code) return "failed";
  return std::nullopt;
}

}  // namespace nv::sso
