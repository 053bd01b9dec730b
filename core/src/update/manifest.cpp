/*
 * Parses semantic version strings and the update manifest. parse_semver accepts an optional
 * leading 'v', checks build metadata and then drops it, keeps the pre-release identifiers, and
 * requires exactly three numeric core parts. compare orders two versions by core numbers and then
 * by pre-release rules, and is_newer combines the two. parse_manifest reads the JSON document and
 * picks the entry for one platform, which must have a url and a signature.
 */
#include "update/manifest.h"

#include <cctype>
#include <charconv>


namespace nv::update {
namespace {

std::optional<std::string> text_field(const Json& object, const char* key) {
  // A missing key or a non-string value yields nullopt, never a conversion error.
  if (!object.is_object() || !object.contains(key) || !object[key].is_string()) return std::nullopt;
  return object[key].get<std::string>();
}

bool is_number(std::string_view s) {
  // Digits only, with no leading zero unless the whole value is "0": "07" is refused.
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos && (s.size() == 1 || s[0] != '0');
}

std::optional<unsigned long long> number(std::string_view s) {
  if (!is_number(s)) return std::nullopt;
  unsigned long long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars reports overflow, so a part too large for unsigned long long is refused rather than
  // wrapped.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = s.find(sep);
    // Empty parts are kept: "1..2" gives "1", "" and "2", which the callers then refuse.
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

bool valid_identifier(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  return true;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (auto id : split(text.substr(plus + 1), '.'))
      if (!valid_identifier(id)) return std::nullopt;
    text = text.substr(0, plus);
  }
  SemVer v;
  // Build metadata is gone by now, so the first '-' ends the core: in "1.2.3-rc.1+b.7" the core is
  // "1.2.3" and the pre-release parts are "rc" and "1".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (auto id : split(text.substr(dash + 1), '.')) {
      if (!valid_identifier(id)) return std::nullopt;
      // An all-digit identifier must be a valid number, so "rc.01" is refused.
      if (id.find_first_not_of("0123456789") == std::string_view::npos && !is_number(id)) return std::nullopt;
      v.pre.emplace_back(id);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compare(const SemVer& a, const SemVer& b) {
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  // Compares identifier by identifier: numbers compare by value and rank below words, and words
  // compare by byte order. So "1.0.0-2" < "1.0.0-alpha" < "1.0.0-alpha.1" < "1.0.0".
  for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const auto na = number(a.pre[i]), nb = number(b.pre[i]);
    if (na && nb) {
      if (*na != *nb) return *na < *nb ? -1 : 1;
    } else if (na || nb) {
      return na ? -1 : 1;
    } else if (a.pre[i] != b.pre[i]) {
      return a.pre[i] < b.pre[i] ? -1 : 1;
    }
  }
  if (a.pre.size() != b.pre.size()) return a.pre.size() < b.pre.size() ? -1 : 1;
  return 0;
}

bool is_newer(std::string_view offered, std::string_view running) {
  const auto a = parse_semver(offered), b = parse_semver(running);
  // False when either side does not parse, so an unreadable version is never offered as an update.
  return a && b && compare(*a, *b) > 0;
}

Result<Manifest> parse_manifest(std::string_view text, std::string_view platform) {
  const auto read = read_json(text, kManifestJson);
  if (!read) return fail(read.error());
  const Json& doc = *read;
  if (!doc.is_object()) return fail(json_refusal_text(kManifestJson, JsonFault::Malformed));
  Manifest m;
  auto version = text_field(doc, "version");
  if (!version || !parse_semver(*version)) return fail("更新清单缺少有效的版本号");
  m.version = *version;
  // Stored without the 'v', so "v1.2.0" becomes "1.2.0".
  if (m.version.starts_with('v')) m.version.erase(0, 1);
  m.notes = text_field(doc, "notes").value_or("");
  m.pub_date = text_field(doc, "pub_date").value_or("");
  const std::string key(platform);
  if (!doc.contains("platforms") || !doc["platforms"].is_object() || !doc["platforms"].contains(key))
    return fail("更新清单没有适用于本平台（" + key + "）的安装包");
  const Json& entry = doc["platforms"][key];
  auto url = text_field(entry, "url");
  auto signature = text_field(entry, "signature");
  if (!url || url->empty() || !signature || signature->empty()) return fail("更新清单的安装包缺少地址或签名");
  m.url = *url;
  m.signature = *signature;
  return m;
}

}  // namespace nv::update
