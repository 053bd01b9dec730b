/*
 * Tests read_json against the library parser and against each limit of a JsonSource, which carries
 * a display name, a byte limit and a nesting limit. A success and a refusal are both turned into
 * one string, so a table can hold either. Refusals use the source's name in their text. The last
 * test covers read_json_file: a missing file reads as nothing, a good one is read and kept, and a
 * damaged one is renamed with a .broken suffix after one warning line in the app log.
 */
#include "base/json_reader.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <optional>
#include <sstream>
#include <string>

#include "base/json_file.h"
#include "base/log.h"
#include "unit/fakes/temp_dir.h"

namespace nv {
namespace {

// kSmall allows 64 bytes and 3 levels of nesting; kWide is wide enough (8 MiB, 256 levels) that
// its cases never reach a limit.
constexpr JsonSource kSmall{"测试", 64, 3};
constexpr JsonSource kWide{"参数", 8u << 20, 256};

// nested(3) yields "[[[]]]", exactly three levels, the deepest kSmall accepts.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Gives the dumped value on success and the refusal text on failure.
std::string outcome(std::string_view text, const JsonSource& source) {
  auto read = read_json(text, source);
  return read ? read->dump() : read.error();
}

TEST(JsonReader, ReadsWhatTheLibraryParserReadsInTheSameOrder) {
  const char* texts[] = {
      R"({"b":1,"a":[true,null,-2,3.5,"\u00e9x"],"c":{"z":{},"y":[]}})",
      R"({"k":1,"j":2,"k":3})",  // a repeated key keeps its first place and its last value
      R"([{"x":1},[],"s",18446744073709551615,-9223372036854775808])",
      R"("text")",
      "  42  ",
      "null",
  };
  // Comparing against the library's own dump checks that values, number forms and key order all
  // come out the same.
  for (const char* text : texts) EXPECT_EQ(outcome(text, kWide), Json::parse(text).dump()) << text;
}

TEST(JsonReader, RefusesPastEachLimitWithTheSourcesText) {
  struct Row {
    const char* name;
    std::string text;
    std::string expected;
  };
  // Size cases: 62 characters plus two quotes is exactly 64 bytes and is accepted; 63 makes 65
  // bytes, one over.
  const Row rows[] = {
      {"at the depth limit", nested(3), "[[[]]]"},
      {"one level deeper", nested(4), "测试嵌套过深：超过 3 层"},
      {"deeper inside an object", R"({"a":{"b":{"c":{}}}})", "测试嵌套过深：超过 3 层"},
      {"at the size limit", "\"" + std::string(62, 'x') + "\"", "\"" + std::string(62, 'x') + "\""},
      {"one byte over", "\"" + std::string(63, 'x') + "\"", "测试过大：超过 64 字节 的上限"},
      {"empty", "", "测试不是有效的 JSON"},
      {"truncated", R"({"a":[1)", "测试不是有效的 JSON"},
      {"trailing text", "{} x", "测试不是有效的 JSON"},
      {"trailing comma", "[1,]", "测试不是有效的 JSON"},
      {"byte-order mark", "\xEF\xBB\xBF[]", "测试不是有效的 JSON"},
      {"invalid UTF-8", "[\"\xff\"]", "测试不是有效的 JSON"},
  };
  for (const auto& row : rows) EXPECT_EQ(outcome(row.text, kSmall), row.expected) << row.name;
  // Limits that are whole powers of two print in larger units: 1u << 20 reads as 1 MiB and 64u <<
  // 10 as 64 KiB.
  EXPECT_EQ(json_refusal_text({"更新清单", 1u << 20, 32}, JsonFault::TooLarge), "更新清单过大：超过 1 MiB 的上限");
  EXPECT_EQ(json_refusal_text({"响应", 64u << 10, 16}, JsonFault::TooLarge), "响应过大：超过 64 KiB 的上限");
}

TEST(JsonReader, AManyKeyObjectKeepsEveryKeyInOrder) {
  std::string text = "{";
  // Builds a 100000-key object; the first and last keys and one lookup in the middle are checked.
  for (int i = 0; i < 100000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  text += "}";
  auto read = read_json(text, kWide);
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read->size(), 100000u);
  EXPECT_EQ(read->begin().key(), "k0");
  EXPECT_EQ((--read->end()).key(), "k99999");
  EXPECT_EQ(read->at("k54321"), 54321);
}

TEST(JsonFile, ADamagedFileIsMovedAsideWithOneWarnLineAndAGoodOneStays) {
  testing::TempDir dir;
  const auto file = dir / "prefs.json";
  auto out = std::make_shared<std::ostringstream>();
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*out);
  // With the pattern "%l|%v" each captured line is just the level and the message, so the full
  // text can be compared exactly.
  sink->set_pattern("%l|%v");
  log::app()->sinks().push_back(sink);
  auto read = [&] { return read_json_file(file, kSmall, *log::app()); };

  // A missing file gives nullopt and logs nothing.
  EXPECT_EQ(read(), std::nullopt);  // missing: nothing said
  testing::write_file(file, R"({"a":1})");
  EXPECT_EQ(read(), Json::parse(R"({"a":1})"));
  EXPECT_TRUE(std::filesystem::exists(file));

  // Four levels is too deep for kSmall, so this read refuses, warns and moves the file aside.
  testing::write_file(file, nested(4));
  EXPECT_EQ(read(), std::nullopt);
  EXPECT_EQ(read(), std::nullopt);  // now missing: no second line
  // The sink is detached before checking, since it refers to the local stream.
  log::app()->sinks().pop_back();

  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(testing::read_file(dir / "prefs.json.broken"), nested(4));
  EXPECT_EQ(out->str(), "warning|" + file.string() + " 已损坏（测试嵌套过深：超过 3 层），按缺失处理，原文件已移到 " +
                            file.string() + ".broken\n");
}

}  // namespace
}  // namespace nv
