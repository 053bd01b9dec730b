#pragma once
#include <string>
#include <string_view>

#include "base/result.h"

namespace nv::auth {

// Only https requests to hosts under the service's own domain leave the core:
// every sub-domain, never the bare domain or a look-alike suffix.
Status check_egress(std::string_view url, std::string_view service_domain);

// The endpoint that reveals the secret key stays out of the UI's reach; only the
// path counts, compared case-folded and percent-decoded.
bool is_blocked_endpoint(std::string_view url);

// RFC 9110 token: the standard methods and any well-formed extension method.
bool is_method_token(std::string_view method);

}  // namespace nv::auth
