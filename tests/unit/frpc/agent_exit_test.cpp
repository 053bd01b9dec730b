#include <gtest/gtest.h>

#include "frpc/supervisor.h"
#include "unit/frpc/supervisor_fixture.h"

namespace nv::frpc {
namespace {

using testing::BackoffRecorder;
using testing::CoreFixture;
using testing::process_alive;
using testing::wait_until;

int read_pid(const std::filesystem::path& file) {
  std::ifstream in(file);
  int pid = -1;
  in >> pid;
  return pid;
}

// The agent starts a child that inherits its output and sleeps, then exits:
// the pipes stay open, yet the exit must be seen.
TEST(AgentExit, SeenWhileABackgroundedChildHoldsThePipes) {
  struct Row {
    const char* name;
    const char* last_words;  // printed just before the exit; empty: nothing at all
    Json status;
    bool relaunches;
  };
  const Row rows[] = {
      {"after output", "echo '[I] last words before the exit'",
       Json::parse(R"({"tunnelId":"t1","status":"errored","detail":"退出码 3","cause":null})"), true},
      {"without output", ":",
       Json::parse(R"({"tunnelId":"t1","status":"errored","detail":"frpc 异常退出（退出码 3），未产生任何输出","cause":"launch"})"),
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    CoreFixture f;
    BackoffRecorder waits(*f.core);
    f.write_agent(std::string(R"(dir=$(dirname "$2")
sleep 1000 &
echo $! >> "$dir/children"
)") + row.last_words + "\nexit 3\n");
    f.write_config("t1");
    ASSERT_TRUE(f.call("frpc_start", {{"tunnelId", "t1"}}).ok());

    ASSERT_TRUE(wait_until([&] { return f.events(kStatusEvent, "t1").size() >= 2; })) << "the exit went unnoticed";
    EXPECT_EQ(f.events(kStatusEvent, "t1")[1], row.status);
    if (row.relaunches) {
      EXPECT_TRUE(wait_until([&] { return waits.count() >= 1; }));
      const auto lines = f.log_messages("t1");
      EXPECT_NE(std::find(lines.begin(), lines.end(), "[I] last words before the exit"), lines.end())
          << "output buffered at the exit is still read";
    } else {
      EXPECT_EQ(f.call("frpc_launch_faults_all").value(), Json::array({"t1"}));
      EXPECT_EQ(waits.count(), 0u);
    }
    ASSERT_TRUE(f.call("frpc_stop", {{"tunnelId", "t1"}}).ok());
    // The child left behind by the dead agent is ended with its group.
    const int child = read_pid(f.tmp / "config" / "frpc" / "children");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(wait_until([&] { return !process_alive(child); }));
  }
}

}  // namespace
}  // namespace nv::frpc
