/*
 * Masks credentials and mainland mobile numbers in text. ConfigScanner walks a TOML text forward
 * once, tracking the current table and dotted key, and records the byte span and decoded value of
 * every scalar whose key is_secret_field accepts. mask_config copies the text and swaps each
 * recorded span for a quoted mask, relying on the spans arriving in ascending, non-overlapping
 * order. mask_text runs three passes in a fixed order: exact known values, then values after
 * secret field names, then phone numbers, each pass reading the previous pass's output.
 */
#include "diagnostics/mask.h"

#include <algorithm>
#include <cstdint>

#include "base/utf8.h"

namespace nv::diagnostics {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_bare_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A small TOML reader that only follows keys and values far enough to find credentials.
// Malformed input never stops it: the rest of the line is skipped.
class ConfigScanner {
 public:
  explicit ConfigScanner(std::string_view text) : t_(text) {}

  // Single use: found_ is moved out at the end. Each pass starts a line; a key=value line is
  // recorded under "table.key", and anything after the value is thrown away by skip_line, whose
  // newline the next skip_blank(true) consumes.
  std::vector<ConfigSecret> scan() {
    std::string table;
    while (i_ < t_.size()) {
      skip_blank(true);
      if (i_ >= t_.size()) break;
      const char c = t_[i_];
      if (c == '#') {
        skip_line();
      } else if (c == '[') {
        // For "[[servers]]" this returns "servers"; the closing brackets are left for skip_line.
        table = read_header();
        skip_line();
      } else {
        std::string key;
        if (read_key(key) && at('=')) {
          ++i_;
          skip_blank(false);
          read_value(table.empty() ? key : table + "." + key);
        }
        skip_line();
      }
    }
    return std::move(found_);
  }

 private:
  bool at(char c) const { return i_ < t_.size() && t_[i_] == c; }

  void skip_blank(bool newlines) {
    while (i_ < t_.size() && (is_space(t_[i_]) || (newlines && (t_[i_] == '\n' || t_[i_] == '\r')))) ++i_;
  }

  void skip_line() {
    while (i_ < t_.size() && t_[i_] != '\n') ++i_;
  }

  std::string read_header() {
    // Both [table] and [[array of tables]] only set the prefix, so every element of a table array
    // shares one key prefix.
    const bool array = i_ + 1 < t_.size() && t_[i_ + 1] == '[';
    i_ += array ? 2 : 1;
    skip_blank(false);
    std::string name;
    read_key(name);
    return name;
  }

  // A dotted key of bare and quoted parts, joined by ".".
  bool read_key(std::string& key) {
    key.clear();
    for (;;) {
      skip_blank(false);
      std::string part;
      if (at('"') || at('\'')) {
        std::size_t begin = i_;
        part = read_string();
        // Guards against a quoted part that consumed nothing, which would otherwise loop on the
        // same character.
        if (i_ == begin) return false;
      } else {
        while (i_ < t_.size() && is_bare_key_char(t_[i_])) part += t_[i_++];
        if (part.empty()) return false;
      }
      key += key.empty() ? part : "." + part;
      skip_blank(false);
      if (!at('.')) return true;
      ++i_;
    }
  }

  // A basic or literal string, single- or multi-line; leaves i_ after it.
  std::string read_string() {
    const char quote = t_[i_];
    // Checks for a triple quote first, so `""` followed by another character is read as an empty
    // single-line string.
    const bool multi = t_.substr(i_, 3) == std::string(3, quote);
    i_ += multi ? 3 : 1;
    std::string value;
    while (i_ < t_.size()) {
      const char c = t_[i_];
      if (multi ? t_.substr(i_, 3) == std::string(3, quote) : c == quote) {
        i_ += multi ? 3 : 1;
        return value;
      }
      // An unterminated single-line string ends at the newline without consuming it, so the next
      // line is still scanned.
      if (!multi && c == '\n') return value;
      if (c == '\\' && quote == '"' && i_ + 1 < t_.size()) {
        read_escape(value);
        continue;
      }
      value += c;
      ++i_;
    }
    return value;
  }

  // Runs with i_ on the backslash and consumes it together with the escape letter. An unknown
  // letter is kept as is, so `\"` yields `"` and `\\` yields `\`.
  void read_escape(std::string& value) {
    const char e = t_[i_ + 1];
    i_ += 2;
    switch (e) {
      case 'b': value += '\b'; return;
      case 't': value += '\t'; return;
      case 'n': value += '\n'; return;
      case 'f': value += '\f'; return;
      case 'r': value += '\r'; return;
      case 'u':
      case 'U': {
        const std::size_t digits = e == 'u' ? 4 : 8;
        std::uint32_t cp = 0;
        std::size_t read = 0;
        for (; read < digits && i_ < t_.size(); ++read, ++i_) {
          const char h = t_[i_];
          const int v = is_digit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
          if (v < 0) break;
          cp = cp * 16 + static_cast<std::uint32_t>(v);
        }
        if (read == digits && cp <= 0x10FFFF) text::append_utf8(value, cp);
        return;
      }
      default: value += e; return;
    }
  }

  // Only scalars are recorded. Inline table entries go under "key.inner" and every array element
  // under the array's own key, each as its own span.
  void read_value(const std::string& key) {
    if (i_ >= t_.size()) return;
    const std::size_t begin = i_;
    const char c = t_[i_];
    if (c == '{') {
      ++i_;
      for (;;) {
        skip_blank(true);
        if (i_ >= t_.size() || at('}')) break;
        std::string inner;
        // A malformed entry ends the inline table; whatever follows on the line is dropped by
        // scan's skip_line.
        if (!read_key(inner) || !at('=')) break;
        ++i_;
        skip_blank(false);
        read_value(key + "." + inner);
        skip_blank(true);
        if (at(',')) ++i_;
      }
      if (at('}')) ++i_;
      return;
    }
    if (c == '[') {
      ++i_;
      for (;;) {
        skip_blank(true);
        while (at('#')) {
          skip_line();
          skip_blank(true);
        }
        if (i_ >= t_.size() || at(']')) break;
        const std::size_t before = i_;
        read_value(key);
        // An element that consumes nothing (such as "[,1]") would loop forever, so the array ends
        // there.
        if (i_ == before) break;
        skip_blank(true);
        if (at(',')) ++i_;
      }
      if (at(']')) ++i_;
      return;
    }
    std::string value;
    if (c == '"' || c == '\'') {
      value = read_string();
    } else {
      while (i_ < t_.size() && !is_space(t_[i_]) && t_[i_] != '\n' && t_[i_] != '\r' && t_[i_] != ',' &&
             t_[i_] != '}' && t_[i_] != ']' && t_[i_] != '#')
        value += t_[i_++];
    }
    // The span runs from the value's first character to just past it, quotes included, so the
    // whole written value is replaced. An empty bare value is not recorded.
    if (i_ > begin && is_secret_field(key)) found_.push_back({begin, i_, std::move(value)});
  }

  std::string_view t_;
  std::size_t i_ = 0;
  std::vector<ConfigSecret> found_;
};

// '.' counts as a word character, so "auth.token" reaches is_secret_field as one dotted key.
bool is_word_char(char c) { return is_bare_key_char(c) || c == '.'; }

bool is_bare_value_char(char c) {
  return !is_space(c) && c != '\n' && c != '\r' && c != ',' && c != ';' && c != '&' && c != '"' && c != '\'' &&
         c != '}' && c != ']' && c != ')' && c != '<' && c != '>';
}

// After a credential's field name: where its value starts and ends, if a separator follows.
bool find_field_value(std::string_view t, std::size_t after_name, std::size_t& begin, std::size_t& end) {
  std::size_t j = after_name;
  // Steps over the quote closing a JSON-style name, as in `"password":"x"`.
  if (j < t.size() && (t[j] == '"' || t[j] == '\'')) ++j;
  while (j < t.size() && is_space(t[j])) ++j;
  if (j >= t.size() || (t[j] != '=' && t[j] != ':')) return false;
  ++j;
  while (j < t.size() && is_space(t[j])) ++j;
  if (j >= t.size()) return false;
  if (t[j] == '"' || t[j] == '\'') {
    const char quote = t[j];
    begin = ++j;
    while (j < t.size() && t[j] != quote && t[j] != '\n') j += (t[j] == '\\' && j + 1 < t.size()) ? 2 : 1;
    // An escape at the very end can push j one past the text, so end is clamped.
    end = std::min(j, t.size());
    return end > begin;
  }
  begin = j;
  while (j < t.size() && is_bare_value_char(t[j])) ++j;
  // "Bearer x", "Basic x": the scheme is no secret, what follows it is.
  const std::string scheme = lower(t.substr(begin, j - begin));
  // For "Authorization: Bearer abc", the scheme and the token together become one span, so both
  // are masked.
  if ((scheme == "bearer" || scheme == "basic") && j < t.size() && is_space(t[j])) {
    while (j < t.size() && is_space(t[j])) ++j;
    while (j < t.size() && is_bare_value_char(t[j])) ++j;
  }
  end = j;
  return end > begin;
}

std::string mask_field_values(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  std::size_t i = 0;
  while (i < t.size()) {
    // Only the start of a word is tested, so a secret word inside a longer word is never matched
    // from its middle.
    if (!is_word_char(t[i]) || (i > 0 && is_word_char(t[i - 1]))) {
      out += t[i++];
      continue;
    }
    std::size_t e = i;
    while (e < t.size() && is_word_char(t[e])) ++e;
    std::size_t begin = 0, end = 0;
    // The name, separator and any opening quote are kept, and only [begin, end) becomes the mask.
    // For example `"password":"abc"` becomes `"password":"******"`, because the closing quote is
    // copied on the next turn.
    if (is_secret_field(t.substr(i, e - i)) && find_field_value(t, e, begin, end)) {
      out.append(t.substr(i, begin - i));
      out += kMaskText;
      i = end;
    } else {
      out.append(t.substr(i, e - i));
      i = e;
    }
  }
  return out;
}

std::string mask_known_values(std::string_view text, const std::vector<std::string>& known_values) {
  // Values made only of '*' are dropped so they cannot match the "******" already inserted by a
  // longer value.
  std::vector<std::string> values;
  for (const auto& v : known_values)
    if (v.size() >= kMinMaskedValueLength && v.find_first_not_of('*') != std::string::npos) values.push_back(v);
  // Longest first: a value that contains another is masked whole.
  std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::string out(text);
  for (const auto& v : values) {
    std::string next;
    std::size_t from = 0;
    for (std::size_t at = out.find(v); at != std::string::npos; at = out.find(v, from)) {
      next.append(out, from, at - from);
      next += kMaskText;
      from = at + v.size();
    }
    // When nothing matched, out is left untouched rather than rebuilt.
    if (from == 0) continue;
    next.append(out, from);
    out = std::move(next);
  }
  return out;
}

// The length of a mobile number starting at i (prefix and separators included), or 0.
std::size_t phone_length(std::string_view t, std::size_t i, std::string& digits) {
  std::size_t j = i;
  if (t.substr(j, 3) == "+86") {
    j += 3;
    if (j < t.size() && (t[j] == ' ' || t[j] == '-')) ++j;
  }
  digits.clear();
  auto take = [&](std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      if (j >= t.size() || !is_digit(t[j])) return false;
      digits += t[j++];
    }
    return true;
  };
  // The number proper must start with '1' followed by 3 to 9; after "+86" this is checked at the
  // digit following the prefix.
  if (j >= t.size() || t[j] != '1' || j + 1 >= t.size() || t[j + 1] < '3' || t[j + 1] > '9') return 0;
  if (!take(3)) return 0;
  char sep = 0;
  // A separator is taken only when a digit follows it. The same one must then appear after the 7th
  // digit, so "138-1234 5678" is rejected.
  if (j < t.size() && (t[j] == ' ' || t[j] == '-') && j + 1 < t.size() && is_digit(t[j + 1])) sep = t[j++];
  if (!take(4)) return 0;
  if (sep) {
    if (j >= t.size() || t[j] != sep) return 0;
    ++j;
  }
  if (!take(4)) return 0;
  // A twelfth digit means a longer run, which is not treated as a phone number.
  if (j < t.size() && is_digit(t[j])) return 0;
  return j - i;
}

}  // namespace

bool is_secret_field(std::string_view dotted_key) {
  const std::string key = lower(dotted_key);
  // Any segment named "metadatas" makes the whole subtree secret, whatever the leaf is called.
  if (key == "metadatas" || key.starts_with("metadatas.") || key.find(".metadatas.") != std::string::npos ||
      key.ends_with(".metadatas"))
    return true;
  const std::size_t dot = key.rfind('.');
  const std::string_view last = dot == std::string::npos ? std::string_view(key) : std::string_view(key).substr(dot + 1);
  // The path/file test comes first, so "tokenPath" and "tls.keyFile" stay visible while "apiKey"
  // does not.
  if (last.empty() || last.ends_with("path") || last.ends_with("file")) return false;
  for (std::string_view word : {"token", "password", "passwd", "secret", "credential", "authorization"})
    if (last.find(word) != std::string_view::npos) return true;
  return last.ends_with("key");
}

std::vector<ConfigSecret> find_config_secrets(std::string_view toml) { return ConfigScanner(toml).scan(); }

std::string mask_config(std::string_view toml) {
  std::string out;
  std::size_t from = 0;
  for (const auto& secret : find_config_secrets(toml)) {
    out.append(toml.substr(from, secret.begin - from));
    out += '"';
    out += kMaskText;
    out += '"';
    from = secret.end;
  }
  out.append(toml.substr(from));
  return out;
}

std::string mask_phone_numbers(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  std::string digits;
  std::size_t i = 0;
  while (i < t.size()) {
    // The start must not follow a digit, which keeps the middle of a longer digit run out of the
    // match.
    const bool may_start = (t[i] == '1' || t[i] == '+') && (i == 0 || !is_digit(t[i - 1]));
    if (std::size_t length = may_start ? phone_length(t, i, digits) : 0) {
      // Prefix and separators are dropped. "+86 138-1234-5678" gives digits "13812345678", which
      // is written as "138****5678".
      out += digits.substr(0, 3);
      out += "****";
      out += digits.substr(7);
      i += length;
      continue;
    }
    out += t[i++];
  }
  return out;
}

std::string mask_text(std::string_view text, const std::vector<std::string>& known_values) {
  return mask_phone_numbers(mask_field_values(mask_known_values(text, known_values)));
}

}  // namespace nv::diagnostics
