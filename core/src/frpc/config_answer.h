#pragma once
#include <string>
#include <string_view>

#include "base/json_reader.h"
#include "base/result.h"

namespace nv::frpc {

inline constexpr const char* kSessionExpired = "__SESSION_EXPIRED__";

// A refusal envelope is {code, msg, data}; a configuration never starts with "{".
inline constexpr JsonSource kConfigEnvelopeJson{"响应", 1u << 20, 32};

// Trims Unicode white space at both ends.
std::string_view trim_unicode_space(std::string_view text);

// What a 200 answer's body means: the configuration text to write, or the error.
// A body that looks like JSON and parses is a refusal envelope, never a
// configuration; one that is JSON beyond kConfigEnvelopeJson is the request's error.
Result<std::string> read_config_answer(const std::string& tunnel_id, std::string_view body);

}  // namespace nv::frpc
