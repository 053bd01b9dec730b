#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "base/config.h"
#include "frpc/files.h"
#include "frpc/lifecycle.h"
#include "platform/linux/native.h"

extern char** environ;

namespace nv::frpc {
namespace {

namespace fs = std::filesystem;

// A child we reap ourselves; killed at the end of the test if it still runs.
struct Child {
  pid_t pid = -1;
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> c_argv;
    for (auto& a : argv) c_argv.push_back(a.data());
    c_argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    // posix_spawn returns once the program is executed, so its command line is in place.
    if (::posix_spawn(&pid, c_argv[0], &quiet, nullptr, c_argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&quiet);
  }
  ~Child() {
    if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
  }
  bool running() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
  // Blocks until the child ends; the signal that ended it, or 0.
  int wait_for_end() {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return 0;
    pid = -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
};

TEST(OrphanCleanUp, KillsTheLeftoverAgentAndSparesTheDecoy) {
  const fs::path root = fs::temp_directory_path() / ("nv-orphans-" + std::to_string(::getpid()));
  fs::create_directories(root / "bin");
  Folders folders{root / "cfg", root / "logs", root / "data"};
  auto cfg = write_tunnel_config(folders, "tunnel-1", "serverAddr = \"127.0.0.1\"");
  ASSERT_TRUE(cfg.ok()) << cfg.error();

  // Agent-like: a script named like the agent, so the kernel shows
  // ["/bin/sh", ".../frpc", "-c", cfg] with the shell as executable, as with the stand-in agent under node.
  const fs::path agent = root / "bin" / "frpc";
  std::ofstream(agent) << "#!/bin/sh\nwhile :; do sleep 1; done\n";
  fs::permissions(agent, fs::perms::owner_all);

  Child leftover({agent.string(), "-c", cfg->string()});
  Child decoy({"/usr/bin/tail", "-f", cfg->string()});
  ASSERT_TRUE(leftover.running());
  ASSERT_TRUE(decoy.running());

  const auto processes = platform::linux_impl::make_process_table();
  AppConfig config;
  config.agent_path = agent;
  clean_up_orphan_agents(folders, config, processes.get());

  EXPECT_EQ(leftover.wait_for_end(), SIGKILL);
  EXPECT_TRUE(decoy.running()) << "a viewer of a configuration file must survive";
  EXPECT_TRUE(fs::exists(*cfg));
  fs::remove_all(root);
}

}  // namespace
}  // namespace nv::frpc
