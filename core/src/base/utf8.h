#pragma once
#include <string>
#include <string_view>

namespace nv::text {

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD, so the result is always safe to put into JSON.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace nv::text
