#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/config.h"
#include "base/result.h"

typedef void CURL;

namespace nv::auth {

inline constexpr long kDefaultTimeoutMs = 15000;

struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::string body;  // decoded from the charset the response names (UTF-8 when none); always valid UTF-8
};

// Where a request failed: callers word the two stages differently.
enum class HttpStage { Send, Read };
struct HttpError {
  HttpStage stage = HttpStage::Send;
  std::string text;
};
using HttpResult = std::variant<HttpResponse, HttpError>;

// One request per client; connections are kept by the process-wide pool.
class HttpClient {
 public:
  HttpClient() = default;
  HttpResult send(const HttpRequest& request);

 private:
  friend Result<HttpClient> build_http_client(const AppConfig& config, long timeout_ms);
  struct Cleanup {
    void operator()(CURL* handle) const;
  };
  std::unique_ptr<CURL, Cleanup> handle_;
  std::shared_ptr<void> trust_store_;  // the dev profile's parsed trust, held while the handle may connect
};

// https only, a total time-out from connecting until the body is read, and the
// system trust store plus the local stand-in's CA in the dev profile.
Result<HttpClient> build_http_client(const AppConfig& config, long timeout_ms);

}  // namespace nv::auth
