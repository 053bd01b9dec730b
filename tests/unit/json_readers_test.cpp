// Every reader of JSON from outside the process, fed what once ended the
// program (documents 100,000 levels deep), what makes naive readers slow (an
// object of 100,000 keys) and what is plainly broken: each answers with its
// own failure and the program goes on.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "app/bridge_input.h"
#include "app/core.h"
#include "app/prefs_store.h"
#include "app/window_geometry.h"
#include "frpc/autostart.h"
#include "frpc/config_answer.h"
#include "sso/exchange_answer.h"
#include "unit/fakes/fake_window_host.h"
#include "unit/fakes/temp_dir.h"
#include "update/manifest.h"

namespace nv {
namespace {

namespace fs = std::filesystem;

std::string deep_array(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string deep_object(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
  text += "0";
  return text + std::string(depth, '}');
}

// Three-letter keys keep it under the 1 MiB limits, so those readers read it whole.
std::string many_keys(std::size_t keys) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text = "{";
  for (std::size_t i = 0; i < keys; ++i) {
    text += i ? ",\"" : "\"";
    for (std::size_t n = i, k = 0; k < 3; ++k, n /= 62) text += kLetters[n % 62];
    text += "\":0";
  }
  return text + "}";
}

// An object one byte longer than the limit.
std::string oversized(std::size_t max_bytes) { return R"({"s":")" + std::string(max_bytes + 1 - 8, 'x') + R"("})"; }

// Where the reader takes a file: what it made of it, and whether the file was
// moved aside whole ("moved aside") or left where it was.
std::string file_outcome(const fs::path& file, const std::string& text, const std::function<bool()>& read_defaults) {
  testing::write_file(file, text);
  std::string outcome = read_defaults() ? "defaults" : "read";
  const fs::path aside = file.string() + ".broken";
  if (fs::exists(aside) && !fs::exists(file) && testing::read_file(aside) == text) outcome += ", moved aside";
  fs::remove(file);
  fs::remove(aside);
  return outcome;
}

struct Reader {
  const char* name;
  std::size_t max_bytes;
  std::function<std::string(const std::string&)> outcome;
  // For: 100,000-deep array, 100,000-deep object, 1,000-deep object, 100,000 keys, truncated, over the size limit.
  std::array<std::string, 6> expected;
};

TEST(JsonReaders, EveryReaderRefusesDeepLargeAndBrokenInputWithItsOwnFailure) {
  testing::TempDir dir;
  testing::FakeWindowHost host;
  const Folders folders{dir / "config", dir / "logs", dir / "data"};
  Core core{host, platform::Platform{}, AppConfig{}, folders};

  const std::string moved = "defaults, moved aside";
  const Reader readers[] = {
      {"page input", kPageInput.max_bytes,
       [](const std::string& text) {
         auto read = parse_bridge_input(text);
         return read ? std::string("read") : read.error();
       },
       {"参数嵌套过深：超过 256 层", "参数嵌套过深：超过 256 层", "参数嵌套过深：超过 256 层", "read",
        "参数不是有效的 JSON", "参数过大：超过 8 MiB 的上限"}},
      {"update manifest", update::kManifestJson.max_bytes,
       [](const std::string& text) {
         auto read = update::parse_manifest(text);
         return read ? std::string("read") : read.error();
       },
       {"更新清单嵌套过深：超过 32 层", "更新清单嵌套过深：超过 32 层", "更新清单嵌套过深：超过 32 层",
        "更新清单缺少有效的版本号", "更新清单不是有效的 JSON", "更新清单过大：超过 1 MiB 的上限"}},
      // Only a body that starts with "{" can be an envelope; a broken one is a configuration.
      {"tunnel configuration answer", frpc::kConfigEnvelopeJson.max_bytes,
       [](const std::string& text) {
         auto read = frpc::read_config_answer("t1", text);
         return read ? std::string("configuration") : read.error();
       },
       {"configuration", "拉取配置失败：响应嵌套过深：超过 32 层", "拉取配置失败：响应嵌套过深：超过 32 层",
        "拉取配置失败", "configuration", "拉取配置失败：响应过大：超过 1 MiB 的上限"}},
      {"sign-in code exchange answer", sso::kExchangeAnswerJson.max_bytes,
       [](const std::string& text) { return sso::judge_exchange_answer(text).failure; },
       {"解析响应失败：响应过大：超过 64 KiB 的上限", "解析响应失败：响应过大：超过 64 KiB 的上限",
        "解析响应失败：响应嵌套过深：超过 16 层", "解析响应失败：响应过大：超过 64 KiB 的上限",
        "解析响应失败：响应不是有效的 JSON", "解析响应失败：响应过大：超过 64 KiB 的上限"}},
      {"prefs.json", kPrefsJson.max_bytes,
       [&](const std::string& text) {
         core.prefs.set(AppPrefs{true, "quit"});
         return file_outcome(*prefs_path(folders), text, [&] { return load_prefs(core) == AppPrefs{}; });
       },
       {moved, moved, moved, moved, moved, moved}},
      // An object is someone else's file: an empty list, and the file stays.
      {"autostart.json", frpc::kAutostartJson.max_bytes,
       [&](const std::string& text) {
         return file_outcome(*frpc::autostart_path(folders), text,
                             [&] { return frpc::read_autostart_list(folders).empty(); });
       },
       {moved, moved, moved, "defaults", moved, moved}},
      {".window-state.json", kWindowStateJson.max_bytes,
       [&](const std::string& text) {
         const fs::path file = dir / "config" / ".window-state.json";
         return file_outcome(file, text, [&] {
           auto doc = read_json_file(file, kWindowStateJson, *log::app());
           return window_rects_from_json(doc.value_or(Json())).empty();
         });
       },
       {moved, moved, moved, moved, moved, moved}},
  };
  const std::string inputs[] = {deep_array(100000), deep_object(100000), deep_object(1000), many_keys(100000),
                                R"({"version":"2.0.6","platforms":{"linux-x86_64":{"url":)"};
  for (const auto& reader : readers) {
    for (std::size_t i = 0; i < std::size(inputs); ++i)
      EXPECT_EQ(reader.outcome(inputs[i]), reader.expected[i]) << reader.name << ", input " << i;
    EXPECT_EQ(reader.outcome(oversized(reader.max_bytes)), reader.expected[5]) << reader.name << ", over the limit";
  }
}

}  // namespace
}  // namespace nv
