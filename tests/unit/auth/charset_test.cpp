/*
 * Checks charset_of and decode_text. charset_of takes the charset parameter from a Content-Type
 * value, matching the name in any case, lowercasing the result, stripping quotes and spaces, and
 * giving an empty string when there is no such parameter. decode_text turns bytes in a named
 * charset into UTF-8, puts U+FFFD in place of malformed or cut-off bytes, and refuses charset
 * names it does not know, including ones carrying iconv-style suffixes.
 */
#include <gtest/gtest.h>

#include "auth/charset.h"

namespace nv::text {
namespace {

TEST(Charset, NamedByTheContentType) {
  const std::pair<const char*, const char*> rows[] = {
      {"text/plain; charset=GBK", "gbk"},
      {"text/plain;charset=\"utf-8\"", "utf-8"},
      {"text/plain; format=flowed; Charset = ISO-8859-1 ", "iso-8859-1"},
      {"text/plain", ""},
      {"", ""},
      {"text/plain; name=charset", ""},
  };
  // "name=charset" has charset only as a value, not a parameter name, so it yields empty.
  for (const auto& [content_type, charset] : rows) EXPECT_EQ(charset_of(content_type), charset) << content_type;
}

TEST(Charset, DecodedToUtf8OrRefused) {
  struct Row {
    const char* name;
    std::string bytes;
    const char* charset;
    std::string expected;  // the UTF-8 text, or the refusal
    bool ok;
  };
  const Row rows[] = {
      {"no charset is UTF-8", "隧道 a", "", "隧道 a", true},
      {"invalid UTF-8 replaced", "a\xff" "b", "utf-8", "a\xEF\xBF\xBD" "b", true},
      {"GBK", "# \xcb\xed\xb5\xc0 1001\n", "gbk", "# 隧道 1001\n", true},
      {"GBK in capitals", "\xcb\xed\xb5\xc0", "GBK", "隧道", true},
      {"GBK cut in a character", "a\xcb", "gbk", "a\xEF\xBF\xBD", true},
      {"GBK with a byte that starts nothing", "\xff" "a", "gbk", "\xEF\xBF\xBD" "a", true},
      {"Latin-1", "caf\xe9", "iso-8859-1", "café", true},
      {"unknown charset", "x", "x-no-such", "不支持的字符集“x-no-such”", false},
      {"iconv suffixes are no charset name", "x", "gbk//IGNORE", "不支持的字符集“gbk//IGNORE”", false},
  };
  for (const auto& row : rows) {
    const auto decoded = decode_text(row.bytes, row.charset);
    ASSERT_EQ(decoded.ok(), row.ok) << row.name;
    EXPECT_EQ(row.ok ? *decoded : decoded.error(), row.expected) << row.name;
  }
}

}  // namespace
}  // namespace nv::text
