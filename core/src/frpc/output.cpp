#include "frpc/output.h"

#include "auth/utf8.h"

namespace nv::frpc {

namespace {

bool has(std::string_view line, std::string_view phrase) { return line.find(phrase) != std::string_view::npos; }

bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view strip_trailing_space(std::string_view line) {
  while (!line.empty() && is_trailing_space(line.back())) line.remove_suffix(1);
  return line;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_trailing_space(text.front())) text.remove_prefix(1);
  return strip_trailing_space(text);
}

const char* level_of(std::string_view line) {
  if (has(line, "[E]")) return "ERR";
  if (has(line, "[W]")) return "WARN";
  if (has(line, "success")) return "OK";
  return "INFO";
}

std::optional<TunnelStatus> status_of(std::string_view line) {
  if (has(line, "login to server success")) return TunnelStatus::Running;
  if (has(line, "login to") && has(line, "server failed")) return TunnelStatus::Errored;
  if (has(line, "connect to server error")) return TunnelStatus::Errored;
  return std::nullopt;
}

// The proxy name is the last bracketed token before the phrase.
std::optional<ProxyResult> proxy_of(std::string_view line) {
  bool started = true;
  auto at = line.find("start proxy success");
  if (at == std::string_view::npos) {
    started = false;
    at = line.find("start error");
    if (at == std::string_view::npos) return std::nullopt;
  }
  const auto before = line.substr(0, at);
  const auto close = before.rfind(']');
  if (close == std::string_view::npos) return std::nullopt;
  const auto open = before.substr(0, close).rfind('[');
  if (open == std::string_view::npos) return std::nullopt;
  const auto name = trim(before.substr(open + 1, close - open - 1));
  if (name.empty()) return std::nullopt;
  return ProxyResult{std::string(name), started};
}

}  // namespace

std::vector<std::string> split_agent_chunk(std::string_view chunk) {
  const std::string text = text::to_valid_utf8(chunk);
  std::vector<std::string> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    auto line = strip_trailing_space(rest.substr(0, end));
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

LineReading read_agent_line(std::string_view line) {
  return LineReading{level_of(line), status_of(line), proxy_of(line)};
}

}  // namespace nv::frpc
