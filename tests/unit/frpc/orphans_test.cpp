/*
 * Tests which processes count as agents left behind by an earlier run. A process qualifies only
 * when the agent program, named directly or as an interpreter's first argument, is followed by -c
 * and a file directly inside the given configuration folder. Editors, viewers, shells that only
 * mention the agent, sibling or other folders, differently named programs and our own process are
 * excluded.
 */
#include <gtest/gtest.h>

#include "frpc/orphans.h"

namespace nv::frpc {
namespace {

using platform::ProcessInfo;

TEST(LeftoverAgent, OnlyTheAgentProgramOnTheConfigurationFolder) {
  const std::string needle = "/home/u/.config/com.norvane.client/frpc";
  const std::string cfg = needle + "/0123456789abcdef.toml";
  constexpr int self = 100;
  struct Row {
    const char* name;
    ProcessInfo process;
    bool leftover;
  };
  const Row rows[] = {
      {"native agent", {200, {"/opt/norvane/frpc", "-c", cfg}, "frpc"}, true},
      {"agent whose binary was replaced", {201, {"frpc", "-c", cfg}, ""}, true},
      {"script agent under node", {202, {"node", "/opt/norvane/frpc", "-c", cfg}, "node"}, true},
      {"script agent under sh", {203, {"/bin/sh", "/tmp/x/frpc", "-c", cfg}, "dash"}, true},
      {"editor on a configuration file", {300, {"vim", cfg}, "vim"}, false},
      {"viewer following a configuration file", {301, {"tail", "-f", cfg}, "tail"}, false},
      {"editor told to run a command", {302, {"vim", "-c", "set nu", cfg}, "vim"}, false},
      {"shell whose command runs the agent", {303, {"sh", "-c", "frpc -c " + cfg}, "bash"}, false},
      {"agent of another folder", {304, {"frpc", "-c", "/elsewhere/frpc/x.toml"}, "frpc"}, false},
      {"agent of a sibling folder", {305, {"frpc", "-c", needle + "-old/x.toml"}, "frpc"}, false},
      {"agent named differently", {306, {"frpc-helper", "-c", cfg}, "frpc-helper"}, false},
      {"ourselves", {self, {"/opt/norvane/frpc", "-c", cfg}, "frpc"}, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(is_leftover_agent(row.process, needle, "frpc", self), row.leftover) << row.name;
  // An empty folder string matches nothing, not even the first row's agent.
  EXPECT_FALSE(is_leftover_agent(rows[0].process, "", "frpc", self)) << "empty needle";
}

}  // namespace
}  // namespace nv::frpc
