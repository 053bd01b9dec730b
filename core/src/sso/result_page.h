#pragma once
#include <string>

namespace nv::sso {

// The page the browser shows after the callback; self-contained so the browser
// asks the closed one-shot listener for nothing more.
std::string render_result_page(bool success);

}  // namespace nv::sso
