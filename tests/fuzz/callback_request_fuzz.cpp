// libFuzzer target for the sign-in callback's request-line parser: whatever a
// local process sends to the loopback port must give a verdict, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.h"
#include "sso/callback_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view line = bytes.substr(0, bytes.find('\n'));
  const nv::sso::CallbackRequest request = nv::sso::parse_callback_request_line(line);

  if (request.kind != nv::sso::RequestKind::Callback) {
    if (request.params.code || request.params.state || request.params.error) std::abort();
    return 0;
  }
  // Values travel on into JSON, which needs valid UTF-8.
  for (const auto* value : {&request.params.code, &request.params.state, &request.params.error})
    if (*value && !nv::text::is_valid_utf8(**value)) std::abort();
  (void)nv::sso::judge_callback(request.params, "expected-state");
  (void)nv::sso::parse_callback_query(bytes);
  return 0;
}
