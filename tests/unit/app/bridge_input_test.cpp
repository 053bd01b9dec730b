/*
 * Tests how raw bridge arguments are parsed and limited, and how the parsed result reaches
 * commands, the asynchronous reader and the dialog options. parse_bridge_input enforces the size
 * limit, the 256-level nesting limit and strict JSON. dispatch_page_call refuses bad or non-object
 * arguments before the command runs. PageInputReader hands its results back through the window
 * host's UI queue, which the test empties by calling drain. dialog_options keeps only the
 * well-typed parts of the parsed input.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/bridge_input.h"
#include "app/core.h"
#include "unit/fakes/fake_window_host.h"

namespace nv {
namespace {

// Puts depth opening tokens before the same number of closing tokens, so nested(3) is "[[[]]]".
// The reserve covers the whole result at once, which matters for the 60,000-level rows.
std::string nested(std::size_t depth, const std::string& open = "[", const std::string& close = "]") {
  std::string text;
  text.reserve(depth * (open.size() + close.size()));
  for (std::size_t i = 0; i < depth; ++i) text += open;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(BridgeInput, RefusesTooDeepTooLargeAndMalformedInput) {
  // The prefix {"s":" is 6 bytes and the suffix "} is 2, so padding with kBridgeInputMaxBytes - 8
  // bytes makes the text exactly the limit.
  const std::string wide_ok = std::string(R"({"s":")") + std::string(kBridgeInputMaxBytes - 8, 'x') + R"("})";
  ASSERT_EQ(wide_ok.size(), kBridgeInputMaxBytes);
  struct Row {
    const char* name;
    std::string text;
    std::optional<std::string> error;
  };
  // Nesting is counted as levels, not as bracket kind. Depth 256 passes and 257 fails. The object
  // row opens one outer object plus 60,000 inner ones, all counted toward the same limit.
  const Row rows[] = {
      {"256 levels", nested(256), std::nullopt},
      {"257 levels", nested(257), "参数嵌套过深：超过 256 层"},
      {"60,000 levels", nested(60000), "参数嵌套过深：超过 256 层"},
      {"deep inside an object", R"({"a":)" + nested(60000, "{\"b\":", "}") + "}", "参数嵌套过深：超过 256 层"},
      {"exactly the size limit", wide_ok, std::nullopt},
      {"one byte over", wide_ok + " ", "参数过大：超过 8 MiB 的上限"},
      {"empty", "", "参数不是有效的 JSON"},
      {"unfinished", R"({"a":1)", "参数不是有效的 JSON"},
      {"trailing text", "{} x", "参数不是有效的 JSON"},
      {"trailing comma", "[1,]", "参数不是有效的 JSON"},
  };
  for (const auto& row : rows) {
    auto parsed = parse_bridge_input(row.text);
    // An unexpected success is printed as "<ok>", so the failure message shows it instead of an
    // empty error.
    if (row.error) EXPECT_EQ(parsed.ok() ? std::string("<ok>") : parsed.error(), *row.error) << row.name;
    else EXPECT_TRUE(parsed.ok()) << row.name << ": " << parsed.error();
  }
}

// The reply may arrive on another thread, so a promise carries it back and get blocks until the
// callback has fired.
CommandResult page_call(Core& core, const std::string& command, const std::string& args) {
  std::promise<CommandResult> reply;
  dispatch_page_call(core, command, parse_bridge_input(args), "console",
                     [&](CommandResult r) { reply.set_value(std::move(r)); });
  return reply.get_future().get();
}

TEST(PageCall, RefusesBadArgumentsBeforeTheCommandAndStillAnswersAfterwards) {
  testing::FakeWindowHost host;
  Core core(host, {}, {}, {});
  struct Row {
    std::string args;
    std::string error;
  };
  const Row rows[] = {
      {R"({"deep":)" + nested(60000) + "}", "参数嵌套过深：超过 256 层"},
      {"[1,2]", "命令参数必须是对象"},
      {"not json", "参数不是有效的 JSON"},
  };
  // Each bad input gets its own error, and the same core then still answers a well-formed call.
  for (const auto& row : rows) EXPECT_EQ(page_call(core, "app_platform", row.args).error(), row.error);
  EXPECT_EQ(page_call(core, "app_platform", "{}").value(), "linux");
  // The outer object plus 255 nested arrays makes exactly 256 levels, so this is still accepted.
  EXPECT_EQ(page_call(core, "app_platform", R"({"deep":)" + nested(256 - 1) + "}").value(), "linux");
}

// With run_immediately off, results wait in the host's queue until drain runs them on this thread.
// The loop polls up to 500 times 10 ms for all four. The deep input and the malformed one still
// take their places in arrival order.
TEST(PageInputReader, HandsResultsToTheUiThreadInArrivalOrder) {
  testing::FakeWindowHost host;
  host.set_run_immediately(false);
  Core core(host, {}, {}, {});
  core.runtime.start();
  PageInputReader reader(core);
  std::vector<std::string> seen;  // touched only by drain() on this thread
  const std::string texts[] = {R"({"n":1})", R"({"deep":)" + nested(60000) + "}", "[2]", "{\"n\":"};
  for (const auto& text : texts)
    reader.read(text, [&](Result<Json> r) { seen.push_back(r ? r->dump() : r.error()); });
  for (int i = 0; i < 500 && seen.size() < 4; ++i) {
    host.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  core.runtime.stop();
  EXPECT_EQ(seen, (std::vector<std::string>{R"({"n":1})", "参数嵌套过深：超过 256 层", "[2]", "参数不是有效的 JSON"}));
}

TEST(DialogOptions, TakesWhatIsWellTypedAndRefusesTheLimits) {
  auto parse_dialog_options = [](const std::string& text) { return dialog_options(parse_bridge_input(text)); };
  // "directory" is not a bool, so it stays false. Non-string extensions are dropped, but the empty
  // string is kept. The filter with no extensions and the bare 3 are dropped, and the filter with
  // no name gets an empty name.
  auto options = parse_dialog_options(
      R"({"title":"选择程序","defaultPath":"/home","multiple":true,"directory":"yes",)"
      R"("filters":[{"name":"可执行","extensions":["exe","",7]},{"name":"空","extensions":[]},{"extensions":["sh"]},3]})");
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(*options, (DialogOptions{"选择程序", "/home", true, false, {{"可执行", {"exe", ""}}, {"", {"sh"}}}}));
  // Input that is not an object yields the default options, with no error.
  EXPECT_EQ(*parse_dialog_options("[]"), DialogOptions{});
  EXPECT_TRUE(parse_dialog_options(R"({"save":true})")->save);
  // Only a real true sets save, and the number 1 does not.
  EXPECT_FALSE(parse_dialog_options(R"({"save":1})")->save);
  EXPECT_EQ(parse_dialog_options(R"({"filters":)" + nested(60000) + "}").error(), "参数嵌套过深：超过 256 层");
}

}  // namespace
}  // namespace nv
