#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace nv::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  std::array<std::uint8_t, 2> algorithm{};  // "ED": over the BLAKE2b-512 of the file
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// The configured key: the Base64 of a minisign public-key file's text.
Result<PublicKey> parse_key_setting(std::string_view base64_of_key_file);
// The text of a minisign public-key file.
Result<PublicKey> parse_public_key_file(std::string_view text);
// The manifest's `signature`: the Base64 of a .minisig file's text.
Result<Signature> parse_signature_setting(std::string_view base64_of_minisig);
Result<Signature> parse_signature_file(std::string_view text);

// Accepts only a prehashed signature from the configured key whose signature
// over the content and whose global signature over the trusted comment verify.
Status verify_bytes(const PublicKey& key, const Signature& sig, std::string_view content);
Status verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& file);

std::string base64_decode_text(std::string_view text, bool& ok);

}  // namespace nv::update
