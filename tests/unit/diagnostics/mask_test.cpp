/*
 * Tests masking: is_secret_field judges dotted config key paths, find_config_secrets and
 * mask_config work on a TOML tunnel config, and mask_text works on free log text. The config test
 * lists the decoded secret values in file order, then checks that masking removes each of them and
 * keeps everything else on its lines. The text test covers known values, secret field names in
 * several notations, and 11-digit phone numbers written in various forms.
 */
#include "diagnostics/mask.h"

#include <gtest/gtest.h>

namespace nv::diagnostics {
namespace {

// The whole metadatas table and tunnel_id count as secret, while keyPath, keyFile and httpUser do
// not, though their names mention keys or users.
TEST(SecretField, NamesByKind) {
  struct Case {
    const char* key;
    bool secret;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"auth.token", true},
           {"proxies.httpPassword", true},
           {"metadatas.tunnel_token", true},
           {"metadatas.tunnel_id", true},
           {"metadatas", true},
           {"secretKey", true},
           {"auth.oidc.clientSecret", true},
           {"visitors.sk_key", true},
           {"auth.method", false},
           {"proxies.plugin.keyPath", false},
           {"transport.tls.keyFile", false},
           {"proxies.httpUser", false},
           {"serverAddr", false},
       })
    EXPECT_EQ(is_secret_field(c.key), c.secret) << c.key;
}

// The config mixes dotted keys, an inline table with a quoted key and a literal string, escapes, a
// table header, a trailing comment and string arrays, so each form of value is covered.
const char* const kConfig = R"(# Norvane 隧道 42「NAS」
serverAddr = "node.example.com"
auth.method = "token"
auth.token = "tok-main-1234"
metadatas.tunnel_token = "meta-\u00e9-5678"
metadatas = { region = "sh-9999", "quoted.key" = 'lit-0000' }
log.level = "info"

[auth]
token = "tok-table-2468"   # a comment stays

[[proxies]]
name = "web"
type = "http"
localPort = 8080
httpUser = "admin"
httpPassword = "pa\"ss-1357"
customDomains = ["a.example.com"]

[proxies.plugin]
keyPath = "/etc/ssl/key.pem"
secretKeys = ["arr-1111", "arr-2222"]
)";

TEST(ConfigMask, FindsEveryCredentialAndKeepsTheRest) {
  std::vector<std::string> values;
  for (const auto& s : find_config_secrets(kConfig)) values.push_back(s.value);
  EXPECT_EQ(values, (std::vector<std::string>{"tok-main-1234", "meta-é-5678", "sh-9999", "lit-0000", "tok-table-2468",
                                               "pa\"ss-1357", "arr-1111", "arr-2222"}));

  const std::string masked = mask_config(kConfig);
  for (const char* gone : {"tok-main", "meta-", "sh-9999", "lit-0000", "tok-table", "ss-1357", "arr-1111", "arr-2222"})
    EXPECT_EQ(masked.find(gone), std::string::npos) << gone;
  // Masking swaps only the value for six asterisks, keeping the quotes, spacing and trailing
  // comment around it.
  for (const char* kept : {"auth.token = \"******\"", "token = \"******\"   # a comment stays", "httpUser = \"admin\"",
                           "keyPath = \"/etc/ssl/key.pem\"", "localPort = 8080", "auth.method = \"token\"",
                           "customDomains = [\"a.example.com\"]", "# Norvane 隧道 42「NAS」"})
    EXPECT_NE(masked.find(kept), std::string::npos) << kept;
}

TEST(ConfigMask, BrokenLinesDoNotStopTheScan) {
  // The lines have no key, an unterminated string, an unclosed table header and a bare unquoted
  // value; the scan keeps going past each and still masks both values.
  const std::string masked = mask_config("= \"x\"\nauth.token = \"unterminated\n[broken\nhttpPassword = bare-9876\n");
  EXPECT_EQ(masked.find("unterminated"), std::string::npos);
  EXPECT_EQ(masked.find("bare-9876"), std::string::npos);
}

TEST(TextMask, KnownValuesFieldNamesAndPhoneNumbers) {
  // "ab" is known too, but the third case expects it to stay in the text.
  const std::vector<std::string> known = {"sk-live-abcdef", "tok-1234", "ab"};
  struct Case {
    const char* text;
    const char* masked;
  };
  // A field name not followed by a value stays as written. A phone number loses its +86 prefix and
  // separators and becomes 3 digits, four stars and 4 digits. Twelve digits, or a second digit of
  // 2, are left alone.
  for (const Case& c : std::initializer_list<Case>{
           {"login with sk-live-abcdef failed", "login with ****** failed"},
           {"1702483200123\tI\ttoken tok-1234 refused", "1702483200123\tI\ttoken ****** refused"},
           {"short ab stays", "short ab stays"},
           {"auth.token = x9 next", "auth.token = ****** next"},
           {"{\"secret_key\":\"whatever\",\"n\":1}", "{\"secret_key\":\"******\",\"n\":1}"},
           {"GET /a?token=q1&x=2", "GET /a?token=******&x=2"},
           {"Authorization: Bearer eyJ.abc", "Authorization: ******"},
           {"httpPassword: 'p w'", "httpPassword: '******'"},
           {"the token in login does not match", "the token in login does not match"},
           {"手机号：13812345678。", "手机号：138****5678。"},
           {"tel +86 139-1234-5678 ok", "tel 139****5678 ok"},
           {"call 159 0000 1111", "call 159****1111"},
           {"not 138123456789 nor 12812345678", "not 138123456789 nor 12812345678"},
       })
    EXPECT_EQ(mask_text(c.text, known), c.masked) << c.text;
}

}  // namespace
}  // namespace nv::diagnostics
