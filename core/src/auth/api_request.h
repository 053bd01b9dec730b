#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "base/config.h"
#include "base/json.h"
#include "base/result.h"
#include "auth/http_client.h"

namespace nv::auth {

struct ApiCall {
  HttpRequest request;
  long timeout_ms = kDefaultTimeoutMs;
};

// Everything api_request decides before the network: egress, the blocked
// endpoint, the method, and whose Authorization goes out. Pure.
Result<ApiCall> plan_api_request(const Json& args, std::string_view service_domain,
                                 const std::optional<std::string>& session_key);

// Blocking: builds a fresh client and sends. Errors carry their display prefixes.
Result<HttpResponse> perform_api_call(const AppConfig& config, const ApiCall& call);

// `ApiResponse` as the page sees it.
Json api_response_json(const HttpResponse& response);

}  // namespace nv::auth
