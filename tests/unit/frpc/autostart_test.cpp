#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "frpc/autostart.h"

namespace nv::frpc {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  fs::path path;
  TempFolder() {
    static int counter = 0;
    path = fs::temp_directory_path() / ("nv-autostart-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(path);
  }
  ~TempFolder() { fs::remove_all(path); }
  Folders folders() const { return {path / "cfg", path / "logs", path / "data"}; }
  fs::path file() const { return path / "cfg" / "autostart.json"; }
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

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
  };
  for (const auto& row : rows) {
    TempFolder tmp;
    write_file(tmp.file(), row.content);
    EXPECT_EQ(read_autostart_list(tmp.folders()), row.expected) << row.name;
  }
  TempFolder missing;
  EXPECT_TRUE(read_autostart_list(missing.folders()).empty());
  EXPECT_TRUE(read_autostart_list(Folders{}).empty());
}

TEST(AutostartList, AddsOnceRemovesAllAndWritesCompactly) {
  TempFolder tmp;
  const auto folders = tmp.folders();
  ASSERT_TRUE(set_autostart(folders, "b", true).ok());
  ASSERT_TRUE(set_autostart(folders, "a \"x\"", true).ok());
  ASSERT_TRUE(set_autostart(folders, "b", true).ok());
  EXPECT_EQ(read_all(tmp.file()), R"(["b","a \"x\""])");

  write_file(tmp.file(), R"(["b","c","b"])");  // a duplicate written by hand
  ASSERT_TRUE(set_autostart(folders, "b", false).ok());
  EXPECT_EQ(read_all(tmp.file()), R"(["c"])");
}

TEST(AutostartList, UnchangedListIsNotWritten) {
  TempFolder tmp;
  ASSERT_TRUE(set_autostart(tmp.folders(), "a", false).ok());
  EXPECT_FALSE(fs::exists(tmp.file()));

  write_file(tmp.file(), R"( ["a"] )");
  ASSERT_TRUE(set_autostart(tmp.folders(), "a", true).ok());
  EXPECT_EQ(read_all(tmp.file()), R"( ["a"] )");
}

TEST(AutostartList, CorruptFileIsReplacedOnTheNextAdd) {
  TempFolder tmp;
  write_file(tmp.file(), R"({"tunnels":["x"]})");
  ASSERT_TRUE(set_autostart(tmp.folders(), "a", true).ok());
  EXPECT_EQ(read_all(tmp.file()), R"(["a"])");
}

TEST(AutostartList, WriteFailuresAreReported) {
  EXPECT_EQ(set_autostart(Folders{}, "a", true).error(), "无法定位配置目录");

  TempFolder tmp;
  write_file(tmp.path / "cfg", "a file where the folder belongs");
  auto refused = set_autostart(tmp.folders(), "a", true);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("创建配置目录失败：")) << refused.error();

  TempFolder other;
  fs::create_directories(other.file());  // the file's place is taken by a folder
  refused = set_autostart(other.folders(), "a", true);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().starts_with("保存自启列表失败：")) << refused.error();
}

}  // namespace
}  // namespace nv::frpc
