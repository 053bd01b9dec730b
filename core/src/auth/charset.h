#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace nv::text {

// The charset parameter of a Content-Type value, in lower case without quotes;
// empty when there is none.
std::string charset_of(std::string_view content_type);

// `bytes` in `charset` as UTF-8 (UTF-8 when `charset` is empty), invalid
// sequences replaced. A charset the system cannot decode is refused.
Result<std::string> decode_text(std::string_view bytes, std::string_view charset);

}  // namespace nv::text
