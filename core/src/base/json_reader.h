#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace nv {

// Where a JSON text comes from and what it may be. The library's own parser
// and every copy, comparison or dump of a value recurse once per level, so a
// deep document from outside would end the program; past these limits a text is
// refused before anything copies or walks it.
struct JsonSource {
  std::string_view subject;  // names the input in refusal texts: "参数", "更新清单"
  std::size_t max_bytes;
  std::size_t max_depth;
};

enum class JsonFault { TooLarge, TooDeep, Malformed };

struct JsonRefusal {
  JsonFault fault;
  std::string text;  // display text: the subject, then what is wrong with it
};

// A value read within its source's limits, or why it was refused.
using JsonRead = Result<Json, JsonRefusal>;

// The one way JSON from outside the process comes in: strict JSON text, no
// byte-order mark. Keeps the key order of the text (a repeated key keeps its first place and its last value), inserts
// each member in constant time, and stops at the first container deeper than
// the source allows, without recursion of its own.
JsonRead read_json(std::string_view text, const JsonSource& source);

// "参数嵌套过深：超过 256 层", "更新清单过大：超过 1 MiB 的上限", "参数不是有效的 JSON".
std::string json_refusal_text(const JsonSource& source, JsonFault fault);

}  // namespace nv
