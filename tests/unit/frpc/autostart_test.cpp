/*
 * Tests the autostart list, a JSON file under the configuration folder. Reading accepts only a
 * well-formed array of strings and gives an empty list for anything else, for a missing file or
 * for unresolved folders. set_autostart adds an id once, removes every copy, skips the write when
 * nothing changes, and reports folder errors with the system's message. TempFolder gives each case
 * its own folder tree.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "frpc/autostart.h"
#include "unit/fakes/temp_dir.h"

namespace nv::frpc {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::write_file;

// Maps the temp folder onto the three folders Folders holds, and names the list file's place
// inside cfg.
struct TempFolder : testing::TempDir {
  Folders folders() const { return {path() / "cfg", path() / "logs", path() / "data"}; }
  fs::path file() const { return path() / "cfg" / "autostart.json"; }
};

using Ids = std::vector<std::string>;

TEST(AutostartList, ReadsOnlyAnArrayOfStrings) {
  struct Row {
    const char* name;
    std::string content;
    Ids expected;
  };
  const Row rows[] = {
      {"array", R"(["a","b"])", {"a", "b"}},
      {"white space around", " \n\t[ \"a\" , \"隧道\" ]\r\n ", {"a", "隧道"}},
      {"empty array", "[]", {}},
      {"object", R"({"a":true})", {}},
      {"array with a number", R"(["a",1])", {}},
      {"nested array", R"([["a"]])", {}},
      {"string", R"("a")", {}},
      {"truncated", R"(["a",)", {}},
      {"trailing garbage", R"(["a"] x)", {}},
      {"empty file", "", {}},
      {"invalid UTF-8", "[\"\xff\"]", {}},
      {"byte-order mark", "\xEF\xBB\xBF[\"a\"]", {}},
  };
  // Each row gets a fresh folder, so no row reads a file left by an earlier one.
  for (const auto& row : rows) {
    TempFolder tmp;
    write_file(tmp.file(), row.content);
    EXPECT_EQ(read_autostart_list(tmp.folders()), row.expected) << row.name;
  }
  TempFolder missing;
  EXPECT_TRUE(read_autostart_list(missing.folders()).empty());
  // A default Folders has no configuration folder; reading then yields an empty list rather than
  // an error.
  EXPECT_TRUE(read_autostart_list(Folders{}).empty());
}

TEST(AutostartList, AddsOnceRemovesAllAndWritesCompactly) {
  TempFolder tmp;
  const auto folders = tmp.folders();
  ASSERT_TRUE(set_autostart(folders, "b", true).ok());
  ASSERT_TRUE(set_autostart(folders, "a \"x\"", true).ok());
  ASSERT_TRUE(set_autostart(folders, "b", true).ok());
  // The second add of "b" changes nothing, and the quotes inside the other id are escaped in the
  // compact output.
  EXPECT_EQ(read_file(tmp.file()), R"(["b","a \"x\""])");

  write_file(tmp.file(), R"(["b","c","b"])");  // a duplicate written by hand
  ASSERT_TRUE(set_autostart(folders, "b", false).ok());
  // Removal drops every copy of the id, including a duplicate the program never wrote itself.
  EXPECT_EQ(read_file(tmp.file()), R"(["c"])");
}

TEST(AutostartList, UnchangedListIsNotWritten) {
  TempFolder tmp;
  ASSERT_TRUE(set_autostart(tmp.folders(), "a", false).ok());
  EXPECT_FALSE(fs::exists(tmp.file()));

  write_file(tmp.file(), R"( ["a"] )");
  ASSERT_TRUE(set_autostart(tmp.folders(), "a", true).ok());
  // The file keeps its spacing byte for byte, which shows that no write took place.
  EXPECT_EQ(read_file(tmp.file()), R"( ["a"] )");
}

TEST(AutostartList, CorruptFileIsReplacedOnTheNextAdd) {
  TempFolder tmp;
  write_file(tmp.file(), R"({"tunnels":["x"]})");
  ASSERT_TRUE(set_autostart(tmp.folders(), "a", true).ok());
  EXPECT_EQ(read_file(tmp.file()), R"(["a"])");
}

TEST(AutostartList, WriteFailuresAreReported) {
  EXPECT_EQ(set_autostart(Folders{}, "a", true).error(), "无法定位配置目录");

  TempFolder tmp;
  write_file(tmp.path() / "cfg", "a file where the folder belongs");
  auto refused = set_autostart(tmp.folders(), "a", true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), std::generic_category().message(ENOTDIR));

  TempFolder other;
  fs::create_directories(other.file());  // the file's place is taken by a folder
  refused = set_autostart(other.folders(), "a", true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), std::generic_category().message(EISDIR));
}

}  // namespace
}  // namespace nv::frpc
