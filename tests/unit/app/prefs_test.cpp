/*
 * Tests the preferences file format, loading and the app_prefs_set command. parse_prefs accepts
 * the whole file or none of it, and format_prefs writes an exact two-member form. load_prefs
 * replaces core.prefs without touching the file. app_prefs_set updates memory first and then
 * saves, so memory stays updated when the save fails. save_prefs writes through a .tmp file beside
 * the target.
 */
#include <gtest/gtest.h>

#include "app/core.h"
#include "app/dispatcher.h"
#include "app/prefs_store.h"
#include "unit/fakes/fake_window_host.h"
#include "unit/fakes/temp_dir.h"

namespace nv {
namespace {

using testing::read_file;
using testing::write_file;

TEST(Prefs, ParsesLenientlyAndFallsBackToDefaultsAsAWhole) {
  struct Row {
    const char* name;
    const char* text;
    std::optional<AppPrefs> expected;  // nullopt: the file counts as absent
  };
  // Missing members take their defaults, hideOnStart false and closeAction "tray". Any string
  // closeAction is taken and extra members are ignored, but one wrongly typed or null member
  // rejects the whole file.
  const Row rows[] = {
      {"only closeAction quit", R"({"closeAction":"quit"})", AppPrefs{false, "quit"}},
      {"both, reversed order", R"({"closeAction":"x","hideOnStart":true})", AppPrefs{true, "x"}},
      {"extra member", R"({"hideOnStart":true,"theme":"dark","closeAction":"tray"})", AppPrefs{true, "tray"}},
      {"empty object", "{}", AppPrefs{}},
      {"hideOnStart as text", R"({"hideOnStart":"yes","closeAction":"quit"})", std::nullopt},
      {"closeAction as number", R"({"closeAction":1})", std::nullopt},
      {"null member", R"({"hideOnStart":null})", std::nullopt},
      {"array", "[true]", std::nullopt},
      {"malformed", R"({"hideOnStart":true,)", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_prefs(row.text), row.expected) << row.name;
}

TEST(Prefs, WrittenFormIsExact) {
  // The written form uses two-space indentation, puts hideOnStart first, ends with no trailing
  // newline and keeps non-ASCII text as is.
  EXPECT_EQ(format_prefs(AppPrefs{}), "{\n  \"hideOnStart\": false,\n  \"closeAction\": \"tray\"\n}");
  EXPECT_EQ(format_prefs(AppPrefs{true, "退出"}), "{\n  \"hideOnStart\": true,\n  \"closeAction\": \"退出\"\n}");
}

struct PrefsFixture : ::testing::Test {
  testing::TempDir dir;
  testing::FakeWindowHost host;
  // Prefs live at config/prefs.json under the fixture's folders.
  Core core{host, platform::Platform{}, AppConfig{}, Folders{dir / "config", dir / "logs", dir / "data"}};
  std::filesystem::path file = dir / "config" / "prefs.json";

  CommandResult call(const char* name, const Json& args) {
    std::optional<CommandResult> reply;
    dispatch_command(core, name, args, "console", [&](CommandResult r) { reply = std::move(r); });
    return *reply;
  }
};

TEST_F(PrefsFixture, LoadKeepsDefaultsForMissingOrBadFilesAndLeavesThemAlone) {
  EXPECT_EQ(load_prefs(core), AppPrefs{});

  write_file(file, R"({"hideOnStart":"yes"})");
  core.prefs.set(AppPrefs{true, "quit"});
  // A rejected file resets memory to the defaults and is left byte for byte as it was.
  EXPECT_EQ(load_prefs(core), AppPrefs{});
  EXPECT_EQ(core.prefs.get(), AppPrefs{});
  EXPECT_EQ(read_file(file), R"({"hideOnStart":"yes"})");

  write_file(file, R"({"hideOnStart":true})");
  EXPECT_EQ(load_prefs(core), (AppPrefs{true, "tray"}));
}

TEST_F(PrefsFixture, SetRewritesTheFileWithExactlyTheTwoMembers) {
  write_file(file, R"({"theme":"dark","hideOnStart":true,"closeAction":"tray"})");
  load_prefs(core);

  auto reply = call("app_prefs_set", {{"closeAction", "quit"}});
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_TRUE(reply->is_null());
  // The extra theme member is gone after the rewrite.
  EXPECT_EQ(read_file(file), "{\n  \"hideOnStart\": true,\n  \"closeAction\": \"quit\"\n}");
  EXPECT_EQ(*call("app_prefs_get", Json::object()), Json::parse(R"({"hideOnStart":true,"closeAction":"quit"})"));

  // Neither argument: unchanged values, file written again.
  std::filesystem::remove(file);
  // Called with no arguments, the command still writes the file, recreating it from memory.
  ASSERT_TRUE(call("app_prefs_set", Json::object()).ok());
  EXPECT_EQ(read_file(file), "{\n  \"hideOnStart\": true,\n  \"closeAction\": \"quit\"\n}");

  // A null closeAction counts as absent and keeps "quit".
  ASSERT_TRUE(call("app_prefs_set", {{"hideOnStart", false}, {"closeAction", nullptr}}).ok());
  EXPECT_EQ(core.prefs.get(), (AppPrefs{false, "quit"}));
}

TEST_F(PrefsFixture, SetWithoutAFolderOrAWritableFileKeepsTheValuesInMemory) {
  core.folders.config.reset();
  auto reply = call("app_prefs_set", {{"hideOnStart", true}});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error(), "无法定位配置目录");
  // With no config folder the save fails, but the new value is already in memory.
  EXPECT_TRUE(core.prefs.get().hideOnStart);

  // The folder's place is taken by a plain file: the write fails with its own text.
  core.folders.config = dir / "blocked";
  write_file(dir / "blocked", "not a folder");
  reply = call("app_prefs_set", {{"closeAction", "quit"}});
  ASSERT_FALSE(reply.ok());
  EXPECT_FALSE(reply.error().empty());
  EXPECT_EQ(core.prefs.get(), (AppPrefs{true, "quit"}));
}

TEST_F(PrefsFixture, FailedWriteKeepsTheOldFile) {
  write_file(file, R"({"closeAction":"quit"})");
  // A folder where the temporary file would go makes the write fail after the old file exists.
  std::filesystem::create_directories(file.string() + ".tmp");
  auto status = save_prefs(file, AppPrefs{true, "tray"});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(read_file(file), R"({"closeAction":"quit"})");
}

}  // namespace
}  // namespace nv
