#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nv::diagnostics {

inline constexpr std::string_view kMaskText = "******";
// Shorter known values are masked only where a field name introduces them: masking
// every "ab" in a log would leave nothing to read.
inline constexpr std::size_t kMinMaskedValueLength = 4;

// Whether a configuration key (dotted, case-insensitive) holds a credential:
// anything under "metadatas", and names carrying token, password, secret or
// credential, or ending in "key" (a "keyPath" or "keyFile" is a path and stays).
bool is_secret_field(std::string_view dotted_key);

// A credential's value in an agent configuration: where its value is written
// (quotes included) and the value itself, escapes resolved.
struct ConfigSecret {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string value;
};

// Every credential of a TOML configuration: dotted keys, [tables], [[arrays]] and
// inline tables; a whole inline table or array under a secret key counts as one.
std::vector<ConfigSecret> find_config_secrets(std::string_view toml);

// The configuration with every credential's value replaced by "******" (quoted).
std::string mask_config(std::string_view toml);

// Free text (a log, a listing): every known value of at least kMinMaskedValueLength
// bytes, the value after a credential's field name ("token = x", "\"password\":\"x\"",
// "Authorization: Bearer x"), and mainland mobile numbers (kept as 138****5678).
std::string mask_text(std::string_view text, const std::vector<std::string>& known_values);

// Only the mobile numbers: 11 digits 1[3-9]…, optionally after +86 and with a
// space or dash after the 3rd and 7th digits, not inside a longer run of digits.
std::string mask_phone_numbers(std::string_view text);

}  // namespace nv::diagnostics
