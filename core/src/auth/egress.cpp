/*
 * Decides which request URLs may leave the core and which paths are kept from the UI, and checks
 * HTTP method tokens. Both URL checks parse through curl's own URL parser in parse_url, so they
 * see the same scheme, host and path a transfer would use. When that parser refuses a URL,
 * check_egress asks authority_less_scheme whether it is a well-formed URL without an authority, to
 * tell a refused scheme from malformed text. is_blocked_endpoint percent-decodes, folds and
 * collapses the path before searching it. No state is kept between calls.
 */
#include "auth/egress.h"

#include <curl/curl.h>

#include <memory>
#include <optional>

namespace nv::auth {
namespace {

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path;
};

// Only A to Z are folded; bytes outside ASCII pass unchanged, so UTF-8 host names are not altered.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Returns nullopt when curl reports the part absent or fails; the curl-allocated text is copied
// and freed here.
std::optional<std::string> url_part(CURLU* handle, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(handle, part, &value, 0) != CURLUE_OK || !value) return std::nullopt;
  std::string text(value);
  curl_free(value);
  return text;
}

// Parsed by the same parser that later sends the request, so the check and the
// wire cannot disagree about the host.
std::optional<UrlParts> parse_url(std::string_view url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
  if (!handle) return std::nullopt;
  const std::string text(url);
  // An embedded NUL would end the C string handed to curl, so curl would parse only the text
  // before it; such input is refused outright.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  // CURLU_NON_SUPPORT_SCHEME lets schemes curl cannot send still parse, so they reach the refusal
  // message rather than the malformed-URL one.
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  UrlParts parts;
  parts.scheme = lower_ascii(url_part(handle.get(), CURLUPART_SCHEME).value_or(""));
  parts.host = url_part(handle.get(), CURLUPART_HOST).value_or("");
  parts.path = url_part(handle.get(), CURLUPART_PATH).value_or("/");
  return parts;
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' counts only with two hex digits after it: "/a%2Fb" becomes "/a/b", while "%4g" or a
    // '%' in the last two places stays literal.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// "mailto:x", "data:,x": an absolute URL with no authority, which the URL parser
// refuses. Such a URL is well formed, just not allowed out, so it gets the refusal.
std::optional<std::string> authority_less_scheme(std::string_view url) {
  // Scheme grammar of RFC 3986: a letter, then letters, digits, '+', '-' or '.'; "mailto:x" yields
  // "mailto", "1a:x" yields nullopt.
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const auto scheme = url.substr(0, colon);
  const auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!is_alpha(scheme.front())) return std::nullopt;
  for (char c : scheme)
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
  // A URL with "//" has an authority, so its refusal by the parser came from something else and it
  // stays malformed.
  if (url.substr(colon + 1).starts_with("//")) return std::nullopt;
  return lower_ascii(scheme);
}

// Runs of '/' become one, so "//account///secretkey" matches "/account/secretkey".
std::string collapse_slashes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '/' || out.empty() || out.back() != '/') out.push_back(c);
  return out;
}

std::string egress_refusal(const std::string& scheme, const std::string& host) {
  return "出口被拒：仅允许 https 发往 Norvane 域名（" + scheme + "://" + host + "）";
}

}  // namespace

Status check_egress(std::string_view url, std::string_view service_domain) {
  auto parts = parse_url(url);
  if (!parts) {
    if (auto scheme = authority_less_scheme(url)) return fail(egress_refusal(*scheme, ""));
    return fail("非法的请求地址");
  }
  const std::string host = lower_ascii(parts->host);
  const std::string suffix = "." + lower_ascii(service_domain);
  // The host must be strictly longer than "." plus the domain: with domain "example.com",
  // "api.example.com" passes, while "example.com" itself and "badexample.com" fail.
  const bool in_domain = host.size() > suffix.size() && host.ends_with(suffix);
  if (parts->scheme == "https" && in_domain) return ok_status();
  // Host names of web schemes are case-insensitive; the message names the canonical form.
  const bool web_scheme = parts->scheme == "http" || parts->scheme == "https" || parts->scheme == "ws" ||
                          parts->scheme == "wss" || parts->scheme == "ftp" || parts->scheme == "file";
  // Non-web schemes report the host exactly as parsed, without folding.
  return fail(egress_refusal(parts->scheme, web_scheme ? host : parts->host));
}

bool is_blocked_endpoint(std::string_view url) {
  auto parts = parse_url(url);
  // Unparseable URLs never reach the wire; the egress check refuses them first.
  if (!parts) return false;
  // Decoding comes before folding and collapsing, so "/Account/%53ecretKey" becomes
  // "/Account/SecretKey", then "/account/secretkey"; the substring search also matches it under
  // any prefix.
  const std::string path = collapse_slashes(lower_ascii(percent_decode(parts->path)));
  return path.find("/account/secretkey") != std::string::npos;
}

// Accepts exactly the RFC 9110 tchar set; header names reuse this check.
bool is_method_token(std::string_view method) {
  if (method.empty()) return false;
  for (unsigned char c : method) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace nv::auth
