#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace nv::sso {

// base64url without padding.
std::string base64url(std::string_view bytes);
// 32 bytes from the system's cryptographic random source, base64url: 43 characters.
Result<std::string> random_token();
// S256: base64url of the SHA-256 digest of the verifier's characters.
std::string code_challenge(std::string_view verifier);

}  // namespace nv::sso
