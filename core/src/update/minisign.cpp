/*
 * Parses minisign public-key and signature texts and verifies a package against them with
 * libsodium. Keys and signatures arrive as Base64 of the whole file text: base64_decode_text
 * recovers that text, split_lines cuts it into lines, and decode_exact turns each payload line
 * into a fixed-size byte array whose slices fill PublicKey and Signature. verify_bytes and
 * verify_file both reduce the content to a BLAKE2b digest and pass it to verify_digest, which
 * checks the algorithm, the key id, the signature over the digest and then the global signature
 * over signature plus trusted comment.
 */
#include "update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace nv::update {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// std::call_once runs sodium_init a single time per process and makes concurrent first callers
// wait until it has finished.
void init_sodium_once() {
  static std::once_flag once;
  std::call_once(once, [] { [[maybe_unused]] const int ready = sodium_init(); });
}

// Empty lines are kept and one trailing \r is stripped, so CRLF files index the same way; for
// example "a\r\nb\n" gives {"a","b"}, with no extra empty line at the end.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The ignore set is null, so any whitespace stops decoding early and fails the end check; a
// shorter payload fails on `written`, and a longer one overflows `size` and makes the call fail.
bool decode_exact(std::string_view b64, std::uint8_t* out, std::size_t size) {
  init_sodium_once();
  std::size_t written = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out, size, b64.data(), b64.size(), nullptr, &written, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  return written == size && end == b64.data() + b64.size();
}

}  // namespace

std::string base64_decode_text(std::string_view text, bool& ok) {
  init_sodium_once();
  // Base64 yields at most 3 bytes per 4 characters, and the extra 3 bytes cover a final partial
  // group.
  std::string out(text.size() * 3 / 4 + 3, '\0');
  std::size_t written = 0;
  const char* end = nullptr;
  // Unlike decode_exact, spaces, tabs and line breaks are skipped, so a wrapped setting still
  // decodes; the whole input must be consumed, and on failure the result is emptied.
  ok = sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), " \t\r\n",
                         &written, &end, sodium_base64_VARIANT_ORIGINAL) == 0 &&
       end == text.data() + text.size();
  out.resize(ok ? written : 0);
  return out;
}

Result<PublicKey> parse_public_key_file(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) return fail("公钥格式错误");
  std::array<std::uint8_t, 42> raw{};
  if (!decode_exact(lines[1], raw.data(), raw.size())) return fail("公钥格式错误");
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key; only "Ed"
  // is accepted.
  if (raw[0] != 'E' || raw[1] != 'd') return fail("公钥算法不受支持");
  PublicKey key;
  std::copy_n(raw.begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw.begin() + 10, 32, key.key.begin());
  return key;
}

Result<PublicKey> parse_key_setting(std::string_view base64_of_key_file) {
  bool ok = false;
  const std::string text = base64_decode_text(base64_of_key_file, ok);
  if (!ok) return fail("公钥格式错误");
  return parse_public_key_file(text);
}

Result<Signature> parse_signature_file(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail("签名格式错误");
  std::array<std::uint8_t, 74> raw{};
  Signature sig;
  if (!decode_exact(lines[1], raw.data(), raw.size()) || !decode_exact(lines[3], sig.global_signature.data(), 64))
    return fail("签名格式错误");
  std::copy_n(raw.begin(), 2, sig.algorithm.begin());
  std::copy_n(raw.begin() + 2, 8, sig.key_id.begin());
  std::copy_n(raw.begin() + 10, 64, sig.signature.begin());
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  return sig;
}

Result<Signature> parse_signature_setting(std::string_view base64_of_minisig) {
  bool ok = false;
  const std::string text = base64_decode_text(base64_of_minisig, ok);
  if (!ok) return fail("签名格式错误");
  return parse_signature_file(text);
}

namespace {

using Digest = std::array<std::uint8_t, crypto_generichash_BYTES_MAX>;

Status verify_digest(const PublicKey& key, const Signature& sig, const Digest& digest) {
  // Only a prehashed "ED" signature passes, so the 64-byte digest is what was signed; the
  // algorithm and key id are rejected before any cryptography runs.
  if (sig.algorithm[0] != 'E' || sig.algorithm[1] != 'D') return fail("只接受预哈希（ED）签名");
  if (sig.key_id != key.key_id) return fail("签名所用的密钥不是配置的公钥");
  if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
    return fail("签名与更新包内容不符");
  // The global signature covers the 64 signature bytes followed directly by the trusted-comment
  // text, so a changed comment fails here even when the package signature holds.
  std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
  global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.key.data()) != 0)
    return fail("签名的可信注释无效");
  return ok_status();
}

}  // namespace

Status verify_bytes(const PublicKey& key, const Signature& sig, std::string_view content) {
  init_sodium_once();
  Digest digest{};
  // The digest is unkeyed BLAKE2b at its full 64-byte length, as verify_digest expects.
  crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                     nullptr, 0);
  return verify_digest(key, sig, digest);
}

Status verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& file) {
  init_sodium_once();
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("无法读取更新包");
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<char> buffer(1 << 16);
  // The file is hashed in 64 KiB blocks; a final short read sets failbit but still reports its
  // bytes through gcount, so they are hashed before the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.gcount() > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(in.gcount()));
  }
  // Reaching end of file ends the loop normally; only bad() signals a read error.
  if (in.bad()) return fail("无法读取更新包");
  Digest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return verify_digest(key, sig, digest);
}

}  // namespace nv::update
