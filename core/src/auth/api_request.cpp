/*
 * Turns the page's generic API request arguments into a checked HTTP request, sends it on a fresh
 * client and shapes the answer for the page. plan_api_request checks timeout, egress, blocked
 * endpoints and method, and adds the session key as Authorization only when the caller sent none.
 * perform_api_call turns transport failures into error text prefixed by the failing stage.
 */
#include "auth/api_request.h"

#include <algorithm>

#include "auth/egress.h"

namespace nv::auth {
namespace {

bool is_authorization(std::string_view name) {
  constexpr std::string_view kName = "authorization";
  // Case-insensitive by lowering only ASCII letters of the given name against an already
  // lower-case kName, so "AUTHORIZATION" matches.
  return name.size() == kName.size() && std::equal(name.begin(), name.end(), kName.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
         });
}

}  // namespace

Result<ApiCall> plan_api_request(const Json& args, std::string_view service_domain,
                                 const std::optional<std::string>& session_key) {
  ApiCall call;
  const auto timeout = optional_int(args, "timeoutMs");
  if (timeout && *timeout < 0) return fail("非法的超时时间");
  // Zero keeps the default timeout; anything above a day is capped, so 100000000 becomes 86400000.
  if (timeout && *timeout > 0) call.timeout_ms = static_cast<long>(std::min<long long>(*timeout, 24LL * 3600 * 1000));

  call.request.url = optional_text(args, "url").value_or("");
  if (auto allowed = check_egress(call.request.url, service_domain); !allowed) return fail(allowed.error());
  if (is_blocked_endpoint(call.request.url)) return fail("该端点不允许经通用请求通道访问");

  bool caller_authorization = false;
  if (auto headers = args.find("headers"); headers != args.end() && headers->is_object())
    for (const auto& [name, value] : headers->items()) {
      // Non-string values are dropped; a header named Authorization in any case keeps the session
      // key out of the request.
      if (!value.is_string()) continue;
      caller_authorization = caller_authorization || is_authorization(name);
      call.request.headers.emplace_back(name, value.get<std::string>());
    }

  call.request.method = optional_text(args, "method").value_or("");
  if (!is_method_token(call.request.method)) return fail("非法 HTTP 方法");

  // The key is the whole header value; the service expects no scheme word.
  if (!caller_authorization && session_key && !session_key->empty())
    call.request.headers.emplace_back("Authorization", *session_key);
  call.request.body = optional_text(args, "body");
  return call;
}

Result<HttpResponse> perform_api_call(const AppConfig& config, const ApiCall& call) {
  auto client = build_http_client(config, call.timeout_ms);
  if (!client) return fail(client.error());
  HttpResult result = client->send(call.request);
  if (auto* error = std::get_if<HttpError>(&result))
    return fail((error->stage == HttpStage::Read ? "读取响应失败：" : "请求失败：") + error->text);
  return std::get<HttpResponse>(std::move(result));
}

Json api_response_json(const HttpResponse& response) {
  return Json{{"status", response.status}, {"body", response.body}};
}

}  // namespace nv::auth
