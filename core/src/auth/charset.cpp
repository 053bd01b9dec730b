/*
 * Extracts the charset from a Content-Type value and converts text in that charset to UTF-8 with
 * iconv. An empty or UTF-8 charset skips iconv and only repairs invalid sequences; any other name
 * must pass a strict character check before iconv_open sees it. Conversion goes through a fixed
 * 4096-byte buffer, appending each round's output, inserting kReplacement for undecodable input
 * and ending with one flush round.
 */
#include "auth/charset.h"

#include <iconv.h>

#include <array>
#include <cerrno>

#include "base/utf8.h"

namespace nv::text {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A charset name as registered: letters, digits and a few marks. Anything else
// (iconv's "//IGNORE" suffixes among them) is not a name.
bool plain_charset_name(std::string_view name) {
  if (name.empty() || name.size() > 40) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':'))
      return false;
  return true;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string charset_of(std::string_view content_type) {
  std::size_t start = content_type.find(';');
  while (start != std::string_view::npos) {
    const std::size_t end = content_type.find(';', start + 1);
    // Each parameter runs from just after one ';' to before the next: for text/html;
    // Charset="UTF-8" the parameter is Charset="UTF-8", its name lowers to charset and utf-8 is
    // returned.
    const auto param = trim(content_type.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
    const auto eq = param.find('=');
    if (eq != std::string_view::npos) {
      std::string name;
      for (char c : trim(param.substr(0, eq))) name += lower(c);
      if (name == "charset") {
        auto value = trim(param.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        std::string out;
        for (char c : value) out += lower(c);
        return out;
      }
    }
    start = end;
  }
  return {};
}

Result<std::string> decode_text(std::string_view bytes, std::string_view charset) {
  std::string name;
  for (char c : charset) name += lower(c);
  if (name.empty() || name == "utf-8" || name == "utf8") return to_valid_utf8(bytes);
  const std::string refusal = "不支持的字符集“" + to_valid_utf8(charset) + "”";
  // Names with other characters are refused before iconv_open sees them.
  if (!plain_charset_name(name)) return fail(refusal);
  iconv_t cd = ::iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return fail(refusal);

  std::string out;
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::array<char, 4096> buffer;
  bool flushed = false;
  while (!flushed) {
    char* next = buffer.data();
    std::size_t room = buffer.size();
    // The last round (no input) flushes a stateful decoder.
    const bool flushing = in_left == 0;
    const std::size_t r = flushing ? ::iconv(cd, nullptr, nullptr, &next, &room) : ::iconv(cd, &in, &in_left, &next, &room);
    const int error = errno;
    out.append(buffer.data(), static_cast<std::size_t>(next - buffer.data()));
    // A successful round either ends the loop when it was the flush, or, having used up all input,
    // leads into the flush round.
    if (r != static_cast<std::size_t>(-1)) {
      flushed = flushing;
      continue;
    }
    // E2BIG only means the buffer filled; its output is already appended, so the next round starts
    // with an empty buffer.
    if (error == E2BIG) continue;
    // A byte that starts no valid character (EILSEQ), or a character cut off at the end (EINVAL).
    out += kReplacement;
    // A character cut off at the end, or an error with no input left, ends the input after one
    // replacement; otherwise one byte is skipped and decoding resumes after it.
    if (error == EINVAL || in_left == 0) {
      in_left = 0;
    } else {
      ++in;
      --in_left;
    }
    if (flushing) flushed = true;
  }
  ::iconv_close(cd);
  return to_valid_utf8(out);
}

}  // namespace nv::text
