/*
 * Checks and repairs UTF-8 one sequence at a time, and encodes single code points. sequence_length
 * accepts only well-formed sequences, which rules out overlong forms, surrogates and values past
 * U+10FFFF. The other functions walk the text with it.
 */
#include "base/utf8.h"

namespace nv::text {
namespace {

// Length of the well-formed sequence at the start of `s`, or 0 when it is not one.
size_t sequence_length(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  // C0, C1 and F5 to FF can never start a sequence, so they fall to the final `return 0`. lo and
  // hi narrow only the second byte: E0 needs A0 or more and F0 needs 90 or more to rule out
  // overlong forms, ED caps it at 9F to rule out surrogates, and F4 caps it at 8F to stay within
  // U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) need = 2;
  else if (c == 0xE0) need = 3, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) need = 3;
  else if (c == 0xED) need = 3, hi = 0x9F;  // no surrogates
  else if (c >= 0xEE && c <= 0xEF) need = 3;
  else if (c == 0xF0) need = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) need = 4;
  else if (c == 0xF4) need = 4, hi = 0x8F;
  else return 0;
  // A sequence cut off by the end of the text counts as malformed.
  if (s.size() < need) return 0;
  if (b(1) < lo || b(1) > hi) return 0;
  for (size_t i = 2; i < need; ++i)
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  return need;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t n = sequence_length(bytes);
    if (n == 0) return false;
    bytes.remove_prefix(n);
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const size_t n = sequence_length(bytes);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is dropped, so each bad byte gets its own replacement. A cut-off "\xE2\x82"
      // gives two replacements, since 0x82 cannot start a sequence.
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return out;
}

// Picks the form by size. For example, 0x20AC becomes E2 82 AC: 0xE0|2, then 0x80|(0x82&0x3F),
// then 0x80|0x2C.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace nv::text
