#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace nv::text {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD, so the result is always safe to put into JSON.
std::string to_valid_utf8(std::string_view bytes);
// Appends one code point (a TOML or JSON escape's value) as UTF-8.
void append_utf8(std::string& out, std::uint32_t cp);

}  // namespace nv::text
