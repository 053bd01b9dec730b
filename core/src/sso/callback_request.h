#pragma once
#include <optional>
#include <string>
#include <string_view>

// Pure functions over the browser's request line: no sockets, no state, so the
// fuzz target builds them alone.
namespace nv::sso {

struct CallbackParams {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};

enum class RequestKind {
  BadRequest,   // answered 400
  NotCallback,  // answered 204 (a favicon, for instance)
  Callback,
};

struct CallbackRequest {
  RequestKind kind = RequestKind::BadRequest;
  CallbackParams params;  // filled for Callback only
};

// `line` is everything before the first line feed.
CallbackRequest parse_callback_request_line(std::string_view line);

// application/x-www-form-urlencoded, the last occurrence of each name winning.
// Values are always valid UTF-8.
CallbackParams parse_callback_query(std::string_view query);

// The "sso-error" code for a callback, or nullopt when the code may be exchanged.
// A wrong state beats everything else.
std::optional<std::string> judge_callback(const CallbackParams& params, std::string_view expected_state);

}  // namespace nv::sso
