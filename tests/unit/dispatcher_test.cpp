/*
 * Tests the command table from command_specs and the argument checks in check_arguments. The table
 * must hold 41 distinct names, and the named commands must be marked async. check_arguments
 * returns nothing when the arguments are accepted, or error text that names both the command and
 * the offending field.
 */
#include <gtest/gtest.h>

#include "app/dispatcher.h"

namespace nv {
namespace {

// A linear search that throws for an unknown name, so a misspelt command in a table fails the test
// loudly.
const CommandSpec& spec_of(std::string_view name) {
  for (const auto& s : command_specs())
    if (s.name == name) return s;
  throw std::runtime_error("no such command");
}

TEST(CommandSurface, KnowsEveryCommandOnce) {
  std::set<std::string_view> names;
  // insert().second is false for a name already seen, which flags the duplicate by name.
  for (const auto& s : command_specs()) EXPECT_TRUE(names.insert(s.name).second) << s.name;
  EXPECT_EQ(names.size(), 41u);
  for (auto name : {"api_request", "frpc_sync", "frpc_version", "node_ping", "frpc_local_check", "diagnostics_export"})
    EXPECT_TRUE(spec_of(name).async) << name;
}

TEST(CommandSurface, ArgumentDecoding) {
  struct Row {
    const char* command;
    Json args;
    const char* error_mentions;  // nullptr: accepted
  };
  // Optional fields may be absent or null, but a wrong type is refused. timeoutMs must be a
  // non-negative integer, so 0 is accepted while -1 and 1.5 are not. Header values must be
  // strings. app_version takes null as its arguments.
  const Row rows[] = {
      {"frpc_status", Json::object(), "tunnelId"},
      {"frpc_status", {{"tunnelId", 42}}, "tunnelId"},
      {"frpc_status", {{"tunnelId", "t1"}}, nullptr},
      {"frpc_log_tail", {{"tunnelId", "t1"}}, nullptr},
      {"frpc_log_tail", {{"tunnelId", "t1"}, {"limit", nullptr}}, nullptr},
      {"frpc_log_tail", {{"tunnelId", "t1"}, {"limit", "5"}}, "limit"},
      {"app_prefs_set", Json::object(), nullptr},
      {"app_prefs_set", {{"hideOnStart", "yes"}}, "hideOnStart"},
      {"set_window_theme", {{"mode", ""}}, nullptr},
      {"api_request", {{"url", "u"}, {"method", "GET"}, {"headers", Json::object()}, {"body", nullptr}}, nullptr},
      {"api_request", {{"url", "u"}, {"method", "GET"}, {"headers", {{"a", 1}}}, {"body", nullptr}}, "headers"},
      {"api_request", {{"url", "u"}, {"method", "GET"}, {"headers", Json::object()}}, nullptr},
      {"api_request", {{"url", "u"}, {"method", "GET"}, {"headers", Json::object()}, {"body", 5}}, "body"},
      {"api_request", {{"url", "u"}, {"method", "GET"}, {"headers", Json::object()}, {"timeoutMs", -1}}, "timeoutMs"},
      {"api_request", {{"url", "u"}, {"method", "GET"}, {"headers", Json::object()}, {"timeoutMs", 0}}, nullptr},
      {"api_request", {{"url", "u"}, {"method", "GET"}, {"headers", Json::object()}, {"timeoutMs", 1.5}}, "timeoutMs"},
      {"app_version", nullptr, nullptr},
  };
  for (const auto& row : rows) {
    auto error = check_arguments(spec_of(row.command), row.args);
    if (!row.error_mentions) {
      EXPECT_FALSE(error) << row.command << " " << row.args.dump() << ": " << error.value_or("");
      continue;
    }
    ASSERT_TRUE(error) << row.command << " " << row.args.dump();
    // The error text must name both the command and the field at fault.
    EXPECT_NE(error->find(row.command), std::string::npos) << *error;
    EXPECT_NE(error->find(row.error_mentions), std::string::npos) << *error;
  }
}

}  // namespace
}  // namespace nv
