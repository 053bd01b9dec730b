/*
 * Turns raw agent output into lines and reads each line for what it says. split_agent_chunk
 * repairs UTF-8, splits on line breaks and drops lines that hold only white space and colour
 * codes. read_agent_line strips colour once and gives the plain text to the matchers for level,
 * status, proxy result, lost connection and failed login. named_token finds the proxy name among
 * the bracketed tokens before a phrase by skipping the agent's run id, source location and level
 * tag.
 */
#include "frpc/output.h"

#include <algorithm>

#include "base/utf8.h"

namespace nv::frpc {

namespace {

bool has(std::string_view line, std::string_view phrase) { return line.find(phrase) != std::string_view::npos; }

// Also used by trim for leading white space.
bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view strip_trailing_space(std::string_view line) {
  while (!line.empty() && is_trailing_space(line.back())) line.remove_suffix(1);
  return line;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_trailing_space(text.front())) text.remove_prefix(1);
  return strip_trailing_space(text);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The agent's run id: 16 lower-case hexadecimal digits.
bool is_run_id(std::string_view token) {
  return token.size() == 16 && std::all_of(token.begin(), token.end(), is_hex_digit);
}

// "client/control.go:170" or "control.go:181".
bool is_source_location(std::string_view token) {
  const auto at = token.rfind(".go:");
  // at == 0 refuses a bare ".go:12" that has no file name before it.
  if (at == std::string_view::npos || at == 0) return false;
  const auto line = token.substr(at + 4);
  if (line.empty() || !std::all_of(line.begin(), line.end(), is_digit)) return false;
  return std::all_of(token.begin(), token.begin() + static_cast<std::ptrdiff_t>(at), [](char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '/' || c == '-';
  });
}

bool is_level_tag(std::string_view token) {
  return token.size() == 1 && std::string_view("IWEDT").find(token[0]) != std::string_view::npos;
}

bool has_level_tag(std::string_view line) {
  for (auto tag : {"[I]", "[W]", "[E]", "[D]", "[T]"})
    if (has(line, tag)) return true;
  return false;
}

// The last bracketed token of `before` that is not the agent's own run id, source
// location or level tag: the name of the proxy the line speaks of.
std::optional<std::string_view> named_token(std::string_view before) {
  // Walks bracket pairs from the right: in "[I] [0123456789abcdef] [web] start proxy success" it
  // meets "web" first and returns it, and had that been the run id it would step left to the next
  // pair. A "]" with no "[" before it ends the search.
  for (;;) {
    const auto close = before.rfind(']');
    if (close == std::string_view::npos) return std::nullopt;
    const auto open = before.substr(0, close).rfind('[');
    if (open == std::string_view::npos) return std::nullopt;
    const auto token = trim(before.substr(open + 1, close - open - 1));
    if (!is_run_id(token) && !is_source_location(token) && !is_level_tag(token)) return token;
    before = before.substr(0, open);
  }
}

bool login_failed(std::string_view line) { return has(line, "login to") && has(line, "server failed"); }

std::optional<TunnelStatus> status_of(std::string_view line) {
  if (has(line, "login to server success")) return TunnelStatus::Running;
  if (login_failed(line)) return TunnelStatus::Errored;
  if (has(line, "connect to server error")) return TunnelStatus::Errored;
  return std::nullopt;
}

// The control connection went and the agent is about to log in again.
bool connection_lost(std::string_view line) {
  if (has(line, "heartbeat timeout") || has(line, "try to connect to server") || has(line, "try to reconnect to server"))
    return true;
  const auto at = line.find("read error: EOF");
  // An EOF line with a proxy name in brackets before the phrase does not count; only one without a
  // name does.
  return at != std::string_view::npos && !named_token(line.substr(0, at));
}

// An untagged line is the agent's last word on leaving; when it reports a failure it is one.
const char* level_of(std::string_view line, const std::optional<TunnelStatus>& status) {
  if (has(line, "[E]")) return "ERR";
  if (has(line, "[W]")) return "WARN";
  // Explicit [E] and [W] tags win, then an errored status on an untagged line, and only then the
  // word "success".
  if (status == TunnelStatus::Errored && !has_level_tag(line)) return "ERR";
  if (has(line, "success")) return "OK";
  return "INFO";
}

std::optional<ProxyResult> proxy_of(std::string_view line) {
  // The success phrase is tried first, and "start error" only when it is absent; the name is
  // sought only in the text before the phrase.
  bool started = true;
  auto at = line.find("start proxy success");
  if (at == std::string_view::npos) {
    started = false;
    at = line.find("start error");
    if (at == std::string_view::npos) return std::nullopt;
  }
  const auto name = named_token(line.substr(0, at));
  if (!name || name->empty()) return std::nullopt;
  return ProxyResult{std::string(*name), started};
}

}  // namespace

std::string without_colour(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    // Only ESC "[" followed by digits or ";" and ending in "m" is removed; an ESC in any other
    // shape is copied through as text.
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      auto end = i + 2;
      while (end < line.size() && (is_digit(line[end]) || line[end] == ';')) ++end;
      if (end < line.size() && line[end] == 'm') {
        i = end + 1;
        continue;
      }
    }
    out += line[i++];
  }
  return out;
}

std::vector<std::string> split_agent_chunk(std::string_view chunk) {
  // Decoded first, so every later step and every returned line works on valid UTF-8.
  const std::string text = text::to_valid_utf8(chunk);
  std::vector<std::string> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    auto line = strip_trailing_space(rest.substr(0, end));
    // Emptiness is judged on the colourless, trimmed text, but the kept line still carries its
    // colour codes for read_agent_line to strip.
    if (!trim(without_colour(line)).empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

LineReading read_agent_line(std::string_view line) {
  // Brace initialisation evaluates left to right, so plain is moved into text only after every
  // matcher has read it.
  std::string plain = without_colour(line);
  const auto status = status_of(plain);
  return LineReading{level_of(plain, status), status,          proxy_of(plain),
                     connection_lost(plain),  login_failed(plain), std::move(plain)};
}

}  // namespace nv::frpc
