/*
 * Checks the minisign verifier against the minisign program as a reference implementation. Each
 * Tampering variant alters a freshly signed package, its .minisig text or the signing key. The
 * parameterised test then runs verify_file and verify_bytes and requires the exact refusal text
 * and agreement between the two. It also requires the same accept or reject verdict from `minisign
 * -V -H`. The helpers edit the .minisig text by line index: 0 is the untrusted comment, 1 the
 * signature, 2 the trusted comment. A last test checks that the key and signature settings refuse
 * malformed Base64 text.
 */
#include "update/minisign.h"

#include <gtest/gtest.h>

#include <functional>

#include "unit/update/update_fixture.h"

namespace nv::update {
namespace {
using namespace nv::testing;
namespace fs = std::filesystem;

// Each variant changes the package, its .minisig text or the key, then expects a verdict.
struct Tampering {
  const char* name;
  std::function<void(fs::path& package, std::string& minisig, const MinisignKeys& ours, const MinisignKeys& theirs,
                     const TempDir& dir)>
      tamper;
  // An empty string means the variant must be accepted; otherwise the verifier's error must equal
  // this text exactly.
  const char* refusal;  // empty: accepted
};

// XOR with 1 changes exactly one bit, at index `at`.
void flip_byte(std::string& text, std::size_t at) { text[at] = static_cast<char>(text[at] ^ 0x01); }

// Flips one bit inside a Base64 line of the .minisig text, leaving it valid Base64.
void flip_in_line(std::string& minisig, int line, std::size_t byte_in_line) {
  std::size_t at = 0;
  for (int i = 0; i < line; ++i) at = minisig.find('\n', at) + 1;
  bool ok = false;
  const std::size_t end = minisig.find('\n', at);
  std::string raw = base64_decode_text(minisig.substr(at, end - at), ok);
  flip_byte(raw, byte_in_line);
  // Re-encoding keeps the line valid Base64, so the damage reaches the signature check rather than
  // the Base64 parser.
  minisig.replace(at, end - at, base64(raw));
}

std::string line_of(const std::string& text, int line) {
  std::size_t at = 0;
  for (int i = 0; i < line; ++i) at = text.find('\n', at) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

void replace_line(std::string& text, int line, const std::string& with) {
  std::size_t at = 0;
  for (int i = 0; i < line; ++i) at = text.find('\n', at) + 1;
  text.replace(at, text.find('\n', at) - at, with);
}

// The changed untrusted comment must be accepted because that line is not covered by any
// signature. Every other variant must be refused.
const Tampering kTamperings[] = {
    {"untampered", [](auto&, auto&, auto&, auto&, auto&) {}, ""},
    {"changed untrusted comment",
     [](auto&, std::string& sig, auto&, auto&, auto&) { replace_line(sig, 0, "untrusted comment: 随便写"); }, ""},
    {"package byte",
     [](fs::path& pkg, auto&, auto&, auto&, auto&) {
       std::string bytes = read_file(pkg);
       flip_byte(bytes, bytes.size() / 2);
       write_file(pkg, bytes);
     },
     "签名与更新包内容不符"},
    {"signature byte", [](auto&, std::string& sig, auto&, auto&, auto&) { flip_in_line(sig, 1, 20); },
     "签名与更新包内容不符"},
    {"trusted comment",
     [](auto&, std::string& sig, auto&, auto&, auto&) { replace_line(sig, 2, "trusted comment: version 9.9.9"); },
     "签名的可信注释无效"},
    {"key of another pair",
     [](fs::path& pkg, std::string& sig, auto&, const MinisignKeys& theirs, const TempDir& dir) {
       theirs.sign(pkg, dir / "theirs.minisig");
       sig = read_file(dir / "theirs.minisig");
     },
     "签名所用的密钥不是配置的公钥"},
    {"another pair's signature under our key id",
     [](fs::path& pkg, std::string& sig, auto&, const MinisignKeys& theirs, const TempDir& dir) {
       const std::string ours = line_of(sig, 1);
       theirs.sign(pkg, dir / "theirs.minisig");
       sig = read_file(dir / "theirs.minisig");
       bool ok = false;
       std::string raw = base64_decode_text(line_of(sig, 1), ok);
       const std::string our_raw = base64_decode_text(ours, ok);
       // In the decoded signature line, bytes 2 to 9 are the key id after the two-byte algorithm
       // tag. Copying ours there passes the key-id check, so the refusal must come from the
       // content check.
       raw.replace(2, 8, our_raw.substr(2, 8));
       replace_line(sig, 1, base64(raw));
     },
     "签名与更新包内容不符"},
    {"legacy, not prehashed",
     [](fs::path& pkg, std::string& sig, const MinisignKeys& ours, auto&, const TempDir& dir) {
       // true passes -l to minisign, producing the legacy signature that is not prehashed.
       ours.sign(pkg, dir / "legacy.minisig", "t", true);
       sig = read_file(dir / "legacy.minisig");
     },
     "只接受预哈希（ED）签名"},
};

class MinisignVerify : public ::testing::TestWithParam<Tampering> {
 protected:
  static void SetUpTestSuite() {
    // Asserting here stops the whole suite when the minisign program is absent, instead of failing
    // each variant separately.
    ASSERT_TRUE(have_minisign()) << "the minisign program is missing (Debian package minisign)";
  }
};

TEST_P(MinisignVerify, VerdictMatchesMinisign) {
  const Tampering& t = GetParam();
  TempDir dir;
  const auto ours = MinisignKeys::make(dir.path(), "ours");
  const auto theirs = MinisignKeys::make(dir.path(), "theirs");
  fs::path package = dir / "norvane.tar.gz";
  write_tarball(package, program_package("2.0.6"));
  ours.sign(package, dir / "package.minisig", "timestamp:1 file:norvane.tar.gz");
  std::string minisig = read_file(dir / "package.minisig");

  t.tamper(package, minisig, ours, theirs, dir);
  write_file(dir / "final.minisig", minisig);

  auto key = parse_key_setting(ours.setting());
  ASSERT_TRUE(key) << key.error();
  // The signature setting is the Base64 of the whole .minisig text, the same form the manifest's
  // signature field carries.
  auto sig = parse_signature_setting(base64(minisig));
  ASSERT_TRUE(sig) << sig.error();
  const Status verdict = verify_file(*key, *sig, package);
  // Reading the package into memory must give the same verdict as verifying the file.
  const Status from_memory = verify_bytes(*key, *sig, read_file(package));

  const bool accepted = std::string(t.refusal).empty();
  EXPECT_EQ(verdict.ok(), accepted) << (verdict.ok() ? "" : verdict.error());
  if (!accepted) {
    EXPECT_EQ(verdict.error(), t.refusal);
  }
  EXPECT_EQ(from_memory.ok(), verdict.ok());
  EXPECT_EQ(ours.minisign_accepts(package, dir / "final.minisig"), accepted);
}

INSTANTIATE_TEST_SUITE_P(Tampered, MinisignVerify, ::testing::ValuesIn(kTamperings),
                         [](const auto& info) {
                           // Test names may only hold letters, digits and underscores, so every
                           // other character becomes an underscore.
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(MinisignKeySetting, Is152CharactersAndRefusesBrokenText) {
  TempDir dir;
  const auto keys = MinisignKeys::make(dir.path(), "k");
  // The key setting is the Base64 of the whole .pub file, 152 characters for a key minisign
  // generates.
  EXPECT_EQ(keys.setting().size(), 152u);
  EXPECT_TRUE(parse_key_setting(keys.setting()));
  for (const std::string& bad : std::vector<std::string>{"", "not base64!", base64("untrusted comment: x\nAAAA\n"),
                                base64(read_file(keys.pub)).substr(0, 100)}) {
    // The bad inputs are empty, non-Base64, a .pub shape whose key line is too short, and a valid
    // setting truncated to 100 characters.
    EXPECT_FALSE(parse_key_setting(bad)) << bad;
  }
  EXPECT_FALSE(parse_signature_setting(base64("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n")));
}

}  // namespace
}  // namespace nv::update
