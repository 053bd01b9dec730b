/*
 * Tests the per-tunnel run log: how a stored line is parsed, how many records a tail returns,
 * rotation of the current file into an older generation, whole-or-nothing writes on a full disk,
 * the notices given when writes fail or recover, refusal of anything but a regular file, and the
 * log commands reached through the dispatcher. Recording gathers the registry, runtime, host,
 * config and folders that record_log_line needs, handed over together by supervision(). Full-disk
 * tests put a small tmpfs over the log folder inside a private mount namespace, and skip when that
 * cannot be done. FrpcLogCapture adds a sink to the shared frpc logger, so notices can be compared
 * as "level|message" lines.
 */
#include <fcntl.h>
#include <sched.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/core.h"
#include "app/dispatcher.h"
#include "base/log.h"
#include "base/runtime.h"
#include "frpc/files.h"
#include "frpc/run_log.h"
#include "unit/fakes/fake_window_host.h"
#include "unit/fakes/temp_dir.h"

namespace nv::frpc {
namespace {

namespace fs = std::filesystem;

using testing::FakeWindowHost;
using testing::read_file;
using testing::write_file;

// Each test gets its own config, log and data folders under a fresh temporary directory; the
// second entry is the app log folder that later tests point at a file to make writes fail.
struct TempFolder : testing::TempDir {
  Folders folders() const { return {path() / "cfg", path() / "logs", path() / "data"}; }
};

// Tunnel t1's run log as a rotated pair; returns the current file.
fs::path write_generations(const Folders& folders, const std::string& older, const std::string& current) {
  const auto log = *tunnel_log_path(folders, "t1");
  write_file(older_log_path(log), older);
  write_file(log, current);
  return log;
}

// What recording a line works with, and nothing more of the core.
struct Recording {
  FakeWindowHost host;
  FrpcRegistry registry;
  Runtime runtime;
  AppConfig config;
  Folders folders;
  explicit Recording(Folders f) : folders(std::move(f)) {}
  Supervision supervision() { return {registry, runtime, host, config, folders}; }
};

// Blocks on the future until the dispatcher's reply callback runs; that callback must run exactly
// once, since a second set_value on the promise throws.
CommandResult call(Core& core, const std::string& name, const Json& args) {
  std::promise<CommandResult> reply;
  dispatch_command(core, name, args, "console", [&](CommandResult r) { reply.set_value(std::move(r)); });
  return reply.get_future().get();
}

// The first field is read as the time only if it is a whole decimal number with at most one sign
// that fits in 64 bits. Otherwise the time is 0 and that field becomes the level, so "12x\tERR\tm"
// yields level "12x" and message "ERR\tm". With no tab at all, the whole line is an INFO message.
TEST(RunLogRecord, ParsesEveryLineShape) {
  struct Row {
    const char* name;
    std::string line;
    LogEntry expected;
  };
  const Row rows[] = {
      {"record", "1700000000123\tOK\tlogin to server success", {1700000000123, "OK", "login to server success"}},
      {"tabs stay in the message", "5\tINFO\ta\tb\tc", {5, "INFO", "a\tb\tc"}},
      {"no tab", "plain agent text", {0, "INFO", "plain agent text"}},
      {"one tab, non-numeric first", "WARN\tsomething odd", {0, "WARN", "something odd"}},
      {"non-numeric first of three", "12x\tERR\tm", {0, "12x", "ERR\tm"}},
      {"negative time", "-5\tERR\tm", {-5, "ERR", "m"}},
      {"plus sign", "+7\tOK\tm", {7, "OK", "m"}},
      {"two signs", "+-7\tOK\tm", {0, "+-7", "OK\tm"}},
      {"sign alone", "-\tOK\tm", {0, "-", "OK\tm"}},
      {"beyond 64 bits", "99999999999999999999\tOK\tm", {0, "99999999999999999999", "OK\tm"}},
      {"empty message", "9\tINFO\t", {9, "INFO", ""}},
      {"empty line", "", {0, "INFO", ""}},
  };
  for (const auto& row : rows) EXPECT_EQ(parse_log_record(row.line), row.expected) << row.name;
}

// No limit means 500, zero stays zero, and anything above 2000 is cut to 2000.
TEST(RunLogTail, CountFollowsLimit) {
  EXPECT_EQ(tail_count(std::nullopt), 500u);
  EXPECT_EQ(tail_count(0), 0u);
  EXPECT_EQ(tail_count(7), 7u);
  EXPECT_EQ(tail_count(2000), 2000u);
  EXPECT_EQ(tail_count(5000), 2000u);
}

// The boundary is checked at the size the file has before the append: 999,999 bytes still take the
// record, while 1,000,000 bytes move the current file over the stale older generation and start a
// new file.
TEST(RunLogAppend, RotatesAtOneMillionBytes) {
  struct Row {
    std::uintmax_t existing;
    bool rotates;
  };
  for (const Row row : {Row{999'999, false}, Row{1'000'000, true}}) {
    TempFolder tmp;
    const auto folders = tmp.folders();
    const auto log = *tunnel_log_path(folders, "t1");
    // existing - 1 filler bytes plus the newline make the file exactly `existing` bytes long.
    write_file(log, std::string(row.existing - 1, 'x') + "\n");
    write_file(older_log_path(log), "stale older generation\n");

    ASSERT_TRUE(append_run_log(folders, "t1", {42, "INFO", "next"}));
    const std::string record = "42\tINFO\tnext\n";
    if (row.rotates) {
      EXPECT_EQ(read_file(log), record);
      EXPECT_EQ(fs::file_size(older_log_path(log)), row.existing);
    } else {
      EXPECT_EQ(fs::file_size(log), row.existing + record.size());
      EXPECT_EQ(read_file(older_log_path(log)), "stale older generation\n");
    }
    // The reported size is the sum of both generations, whichever case ran.
    EXPECT_EQ(run_log_size(folders, "t1"), fs::file_size(log) + fs::file_size(older_log_path(log))) << row.existing;
  }
}

// A tab in the level and a newline in the message both become spaces. A tab in the message stays,
// because the message is the last field and the parser keeps the rest of the line there.
TEST(RunLogAppend, KeepsEachRecordOnOneLine) {
  TempFolder tmp;
  const auto folders = tmp.folders();
  ASSERT_TRUE(append_run_log(folders, "t1", {1, "IN\tFO", "two\nlines\tand a tab"}));
  EXPECT_EQ(read_file(*tunnel_log_path(folders, "t1")), "1\tIN FO\ttwo lines\tand a tab\n");
  EXPECT_EQ(tail_run_log(folders, "t1", 10), (std::vector<LogEntry>{{1, "IN FO", "two lines\tand a tab"}}));
}

// Three refusals: a file where the tunnel log folder should be, a folder where the log file should
// be, and Folders with no log folder at all. Each one returns false instead of throwing.
TEST(RunLogAppend, RefusedDiskLosesTheLineQuietly) {
  TempFolder tmp;
  auto folders = tmp.folders();
  // The tunnel log folder's place is taken by a file, so nothing below it can be created.
  write_file(folders.app_logs.value() / "tunnels", "not a folder");
  EXPECT_FALSE(append_run_log(folders, "t1", {1, "INFO", "lost"}));
  // The file that is in the way is left untouched.
  EXPECT_EQ(read_file(folders.app_logs.value() / "tunnels"), "not a folder");

  // The log file's place is taken by a folder.
  TempFolder other;
  const auto folders2 = other.folders();
  fs::create_directories(*tunnel_log_path(folders2, "t1"));
  EXPECT_FALSE(append_run_log(folders2, "t1", {1, "INFO", "lost"}));

  Folders unresolved;
  EXPECT_FALSE(append_run_log(unresolved, "t1", {1, "INFO", "lost"}));
  EXPECT_EQ(run_log_size(unresolved, "t1"), 0u);
  // Without a resolved log folder, size reads 0 and clearing fails with an error message.
  EXPECT_EQ(clear_run_log(unresolved, "t1").error(), "无法定位日志目录");
}

// The frpc log target's lines ("level|message") while it lives.
class FrpcLogCapture {
 public:
  // out_ is declared before sink_, so it already exists when the sink is built around it; the sink
  // writes into that stream for as long as it lives.
  FrpcLogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) {
    sink_->set_pattern("%l|%v");
    log::frpc()->sinks().push_back(sink_);
  }
  // Removes exactly this sink from the shared logger, so other tests' output does not reach a
  // destroyed stream.
  ~FrpcLogCapture() { std::erase(log::frpc()->sinks(), sink_); }
  std::string text() {
    // Flushing first makes sure every line written so far is in the stream when it is read.
    sink_->flush();
    return out_.str();
  }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// A tmpfs of `size` at `dir`, mounted in a mount namespace of this thread's own
// so nothing outside the test sees it; grow() makes room again.
class SmallTmpfs {
 public:
  static std::optional<std::string> mount_at(const fs::path& dir, const std::string& size) {
    // unshare gives the calling thread its own mount table. The recursive private remount of "/"
    // keeps the tmpfs from spreading to the parent namespace. Returns the reason on failure and
    // nullopt on success.
    if (::unshare(CLONE_NEWNS) != 0) return "no mount namespace (needs root): " + std::string(std::strerror(errno));
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::strerror(errno);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) return std::strerror(errno);
    return std::nullopt;
  }
  // Remounting at 1m keeps the files already written and makes room for later records.
  static void grow(const fs::path& dir) { ASSERT_EQ(::mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT, "size=1m"), 0); }
  // A lazy detach, so an open handle on the tmpfs cannot make the unmount fail.
  static void unmount(const fs::path& dir) { ::umount2(dir.c_str(), MNT_DETACH); }
};

// A small tmpfs over `dir` for the test's life; `why` says why there is none.
struct MountedTmpfs {
  // dir is declared before why, so this->dir is already set when mount_at runs.
  MountedTmpfs(fs::path dir, const char* size) : dir(std::move(dir)), why(SmallTmpfs::mount_at(this->dir, size)) {}
  ~MountedTmpfs() {
    // Unmounts only when the mount succeeded; why holds a reason exactly when it failed.
    if (!why) SmallTmpfs::unmount(dir);
  }
  fs::path dir;
  std::optional<std::string> why;
};

TEST(RunLogAppend, AFullDiskTakesBackHalfARecordAndLaterRecordsStayWhole) {
  TempFolder tmp;
  fs::create_directories(tmp.path() / "logs");
  const MountedTmpfs logs(tmp.path() / "logs", "8k");
  if (logs.why) GTEST_SKIP() << *logs.why;

  Recording parts(tmp.folders());
  auto& host = parts.host;
  FrpcLogCapture log;
  const auto path = *tunnel_log_path(parts.folders, "t1");
  // 100 bytes a record, so the tmpfs's last page ends inside one.
  const std::string message(100 - std::string("1700000000000\tINFO\t\n").size(), 'm');
  std::vector<LogEntry> kept;
  for (int i = 0; i < 200; ++i) {
    const auto entry = record_log_line(parts.supervision(), "t1", "INFO", message);
    // The first line that does not grow the file by exactly 100 bytes marks the point where the
    // disk is full; that line is not kept.
    if (fs::file_size(path) != (kept.size() + 1) * 100) break;
    kept.push_back(entry);
  }
  ASSERT_GT(kept.size(), 10u);
  ASSERT_LT(kept.size(), 200u) << "the tmpfs never filled";
  EXPECT_EQ(fs::file_size(path), kept.size() * 100) << "no half record stays behind";
  // A second line while the disk is still full must also leave the size unchanged.
  record_log_line(parts.supervision(), "t1", "INFO", message);
  EXPECT_EQ(fs::file_size(path), kept.size() * 100);

  SmallTmpfs::grow(tmp.path() / "logs");
  kept.push_back(record_log_line(parts.supervision(), "t1", "OK", "after the disk grew"));
  record_log_line(parts.supervision(), "t1", "INFO", "and one more");
  // The second-newest record is the one written after the remount, since "and one more" comes
  // after it.
  EXPECT_EQ(tail_run_log(parts.folders, "t1", 2).front(), kept.back());
  EXPECT_EQ(tail_run_log(parts.folders, "t1", 2000).size(), kept.size() + 1);
  // Counted as the kept lines (including the one after the remount), plus the line that hit the
  // full disk, the line at the later record, and "and one more".
  EXPECT_EQ(host.emitted().size(), kept.size() + 3) << "every line reached the console, stored or not";
  // Two failed writes give a single warning, and the recovery is reported once.
  EXPECT_EQ(log.text(),
            "warning|[frpc] 隧道 t1 的运行日志无法写入，日志仍会显示但不会保存：No space left on device\n"
            "info|[frpc] 隧道 t1 的运行日志恢复写入\n");
}

// One read of the agent's output is one write: on a disk without room for all of it, none
// of it lands, and nothing of a later write is glued to half a batch.
TEST(RunLogAppend, ABatchOfRecordsLandsWholeAndInOrderOrNotAtAll) {
  TempFolder tmp;
  fs::create_directories(tmp.path() / "logs");
  const MountedTmpfs logs(tmp.path() / "logs", "8k");
  if (logs.why) GTEST_SKIP() << *logs.why;
  const Folders folders = tmp.folders();
  // Each record is 13 + 1 + 4 + 1 + 70 + 1 = 90 bytes, so 50 records make 4,500 bytes. The letter
  // cycles through a to z by index.
  const auto batch = [](int from, int count) {
    std::vector<LogEntry> entries;
    for (int i = from; i < from + count; ++i) entries.push_back({1'700'000'000'000 + i, "INFO", std::string(70, 'a' + i % 26)});
    return entries;
  };
  const auto first = batch(0, 50);  // 4,500 bytes
  ASSERT_TRUE(append_run_log(folders, "t1", first));
  EXPECT_EQ(tail_run_log(folders, "t1", 2000), first);
  const auto path = *tunnel_log_path(folders, "t1");
  const auto size = fs::file_size(path);

  // 4,500 + 4,500 bytes would go past the 8k tmpfs.
  EXPECT_FALSE(append_run_log(folders, "t1", batch(50, 50))) << "no room for 4,500 more bytes";
  EXPECT_EQ(fs::file_size(path), size);

  SmallTmpfs::grow(tmp.path() / "logs");
  const auto third = batch(100, 50);
  ASSERT_TRUE(append_run_log(folders, "t1", third));
  auto all = first;
  all.insert(all.end(), third.begin(), third.end());
  // The third batch follows the first directly, with no bytes left over from the refused second
  // batch.
  EXPECT_EQ(tail_run_log(folders, "t1", 2000), all);
}

TEST(RunLogHealth, SaidOncePerTunnelAndRunWhenWritesFailAndOnceWhenTheyWorkAgain) {
  TempFolder tmp;
  Recording parts(tmp.folders());
  auto& host = parts.host;
  FrpcLogCapture log;
  const auto working = parts.folders;
  write_file(tmp.path() / "blocked", "");
  // Bumping the tunnel's generation stands for a new agent run; a failure notice is given once for
  // each tunnel and run.
  auto new_run = [&](const std::string& tunnel) { parts.registry.agents.with([&](AgentMap& a) { a[tunnel].generation += 1; }); };

  record_log_line(parts.supervision(), "t1", "INFO", "stored");
  parts.folders.app_logs = tmp.path() / "blocked";  // a file: the log folder cannot exist
  // Three failures in a row for t1 give one warning.
  for (int i = 0; i < 3; ++i) record_log_line(parts.supervision(), "t1", "INFO", "lost");
  record_log_line(parts.supervision(), "t2", "INFO", "lost");
  new_run("t1");
  record_log_line(parts.supervision(), "t1", "INFO", "lost");
  record_log_line(parts.supervision(), "t1", "INFO", "lost");
  parts.folders = working;
  // Two successful writes give a single recovery notice.
  for (int i = 0; i < 2; ++i) record_log_line(parts.supervision(), "t1", "INFO", "stored again");

  const std::string failing = "的运行日志无法写入，日志仍会显示但不会保存：";
  const std::string text = log.text();
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_TRUE(lines[0].starts_with("warning|[frpc] 隧道 t1 " + failing)) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("warning|[frpc] 隧道 t2 " + failing)) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("warning|[frpc] 隧道 t1 " + failing)) << "a new run says it again: " << lines[2];
  EXPECT_EQ(lines[3], "info|[frpc] 隧道 t1 的运行日志恢复写入");
  // 1 + 3 + 1 + 2 + 2 lines were recorded, and every one was emitted, whether it was stored or
  // not.
  EXPECT_EQ(host.emitted().size(), 9u);
}

// Runs `op` on a thread of its own. One that blocks on the FIFO is reported,
// then released by opening the FIFO's other end, so the test still ends.
template <class T>
T without_blocking(const fs::path& fifo, std::function<T()> op) {
  // op runs on its own thread, so a blocking open or read can be seen by the timeout instead of
  // hanging the test.
  std::packaged_task<T()> task(std::move(op));
  auto result = task.get_future();
  std::thread worker(std::move(task));
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on " << fifo;
    // Opening the FIFO read-write and non-blocking supplies the missing other end, so a blocked
    // open in the worker can return. The short sleep gives it time to do so before the handle is
    // closed.
    const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(fd);
  }
  // Always joins, so the worker never outlives the objects that op captures.
  worker.join();
  return result.get();
}

TEST(RunLogFiles, OnlyARegularFileIsWrittenOrRead) {
  // Ignored so that writing to a FIFO with no reader gives an error instead of killing the test
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  struct Row {
    const char* name;
    std::function<void(const fs::path& log, const fs::path& elsewhere)> place;
  };
  const Row rows[] = {
      {"FIFO", [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
      {"link to a file", [](const fs::path& log, const fs::path& elsewhere) { fs::create_symlink(elsewhere, log); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder tmp;
    Recording parts(tmp.folders());
    auto& host = parts.host;
    const auto log = *tunnel_log_path(parts.folders, "t1");
    const auto elsewhere = tmp.path() / "elsewhere.txt";
    write_file(elsewhere, "1\tINFO\tnot a run log\n");
    fs::create_directories(log.parent_path());
    row.place(log, elsewhere);

    // Even when the log path is not a regular file, the line still goes to the console.
    without_blocking<LogEntry>(log, [&] { return record_log_line(parts.supervision(), "t1", "INFO", "still sent"); });
    EXPECT_EQ(host.emitted().size(), 1u);
    EXPECT_EQ(host.emitted().at(0).payload["m"], "still sent");
    EXPECT_FALSE(without_blocking<bool>(log, [&] { return append_run_log(parts.folders, "t1", {1, "INFO", "x"}).ok(); }));
    EXPECT_TRUE(without_blocking<std::vector<LogEntry>>(log, [&] { return tail_run_log(parts.folders, "t1", 10); }).empty());
    EXPECT_EQ(run_log_size(parts.folders, "t1"), 0u);
    // The file behind the link is neither written nor read as a run log.
    EXPECT_EQ(read_file(elsewhere), "1\tINFO\tnot a run log\n");
  }
}

TEST(RunLogTail, ChainsOlderThenCurrentAndKeepsTheLast) {
  TempFolder tmp;
  const auto folders = tmp.folders();
  // The older generation has a CRLF line and an empty line. The current file ends in a line with
  // no newline.
  write_generations(folders, "1\tINFO\tone\r\n\n2\tWARN\ttwo\n", "3\tOK\tthree\n4\tERR\tfour\n5\tINFO\thalf-writ");

  // The CR is dropped, the empty line becomes an empty INFO entry, and the unfinished last line is
  // left out.
  const std::vector<LogEntry> all = {
      {1, "INFO", "one"}, {0, "INFO", ""}, {2, "WARN", "two"}, {3, "OK", "three"}, {4, "ERR", "four"}};
  EXPECT_EQ(tail_run_log(folders, "t1", 500), all);
  EXPECT_EQ(tail_run_log(folders, "t1", 2), (std::vector<LogEntry>(all.end() - 2, all.end())));
  EXPECT_TRUE(tail_run_log(folders, "t1", 0).empty());
  // A tunnel with no log files gives an empty tail, not an error.
  EXPECT_TRUE(tail_run_log(folders, "never-ran", 500).empty());
}

TEST(RunLogTail, FileThatIsNotUtf8AddsNothing) {
  TempFolder tmp;
  const auto folders = tmp.folders();
  // The generation that is not valid UTF-8 is dropped whole, and the other generation is still
  // read.
  write_generations(folders, "1\tINFO\tbad \xff byte\n", "2\tINFO\t隧道已启动\n");
  EXPECT_EQ(tail_run_log(folders, "t1", 500), (std::vector<LogEntry>{{2, "INFO", "隧道已启动"}}));
}

TEST(RunLogTail, ClearRemovesBothGenerations) {
  TempFolder tmp;
  const auto folders = tmp.folders();
  const auto log = write_generations(folders, "1\tINFO\told\n", "2\tINFO\tnew\n");
  ASSERT_TRUE(clear_run_log(folders, "t1").ok());
  EXPECT_FALSE(fs::exists(log));
  EXPECT_FALSE(fs::exists(older_log_path(log)));
  EXPECT_EQ(run_log_size(folders, "t1"), 0u);
  EXPECT_TRUE(clear_run_log(folders, "t1").ok()) << "clearing nothing is fine";
}

TEST(RecordLogLine, AppendsAndSendsToTheConsoleEvenWhenTheDiskRefuses) {
  TempFolder tmp;
  Recording parts(tmp.folders());
  auto& host = parts.host;
  const auto entry = record_log_line(parts.supervision(), "t1", "OK", "login to server success");
  // The time is wall-clock milliseconds since the epoch, so any current moment is above 1.6e12.
  EXPECT_GT(entry.t, 1'600'000'000'000);
  EXPECT_EQ(tail_run_log(parts.folders, "t1", 10), std::vector<LogEntry>{entry});

  write_file(tmp.path() / "blocked", "");
  parts.folders.app_logs = tmp.path() / "blocked";  // a file: the log folder cannot exist
  record_log_line(parts.supervision(), "t1", "ERR", "still sent");

  const auto events = host.emitted();
  ASSERT_EQ(events.size(), 2u);
  for (const auto& e : events) {
    EXPECT_EQ(e.label, "console");
    EXPECT_EQ(e.event, "frpc://log");
  }
  // The payload is compared with dump(), which also fixes the key order: tunnelId, t, lv, m.
  EXPECT_EQ(events[0].payload.dump(),
            Json({{"tunnelId", "t1"}, {"t", entry.t}, {"lv", "OK"}, {"m", "login to server success"}}).dump());
  EXPECT_EQ(events[1].payload["m"], "still sent");
}

TEST(RunLogCommands, TailLimitAndSize) {
  TempFolder tmp;
  FakeWindowHost host;
  Core core(host, {}, {}, tmp.folders());
  // Record i has time i and is small enough that 2100 of them never reach rotation, so the newest
  // record is always t = 2099.
  for (int i = 0; i < 2100; ++i) ASSERT_TRUE(append_run_log(core.folders, "t1", {i, "INFO", "line"}));

  struct Row {
    Json args;
    std::size_t entries;
  };
  const Row rows[] = {
      {{{"tunnelId", "t1"}}, 500},
      {{{"tunnelId", "t1"}, {"limit", nullptr}}, 500},
      {{{"tunnelId", "t1"}, {"limit", 0}}, 0},
      {{{"tunnelId", "t1"}, {"limit", 5000}}, 2000},
      {{{"tunnelId", "t1"}, {"limit", 18446744073709551615ull}}, 2000},
      {{{"tunnelId", "other"}, {"limit", 10}}, 0},
      // As the bridge delivers them: parsed, so non-negative numbers are unsigned.
      {Json::parse(R"({"tunnelId":"t1","limit":5})"), 5},
      {Json::parse(R"({"tunnelId":"t1","limit":2001})"), 2000},
      {Json::parse(R"({"tunnelId":"t1","limit":18446744073709551615})"), 2000},
  };
  for (const auto& row : rows) {
    auto reply = call(core, "frpc_log_tail", row.args);
    ASSERT_TRUE(reply.ok()) << reply.error();
    ASSERT_EQ(reply->size(), row.entries) << row.args.dump();
    if (row.entries) EXPECT_EQ((*reply)[row.entries - 1].dump(), R"({"t":2099,"lv":"INFO","m":"line"})");
  }
  // A negative limit is refused with an error instead of being clamped.
  auto negative = call(core, "frpc_log_tail", {{"tunnelId", "t1"}, {"limit", -1}});
  EXPECT_EQ(negative.error(), "命令 frpc_log_tail 的参数 limit 不能为负数");

  auto size = call(core, "frpc_log_size", {{"tunnelId", "t1"}});
  // There is no older generation here, so the total equals the current file's size.
  EXPECT_EQ(size->get<std::uintmax_t>(), fs::file_size(*tunnel_log_path(core.folders, "t1")));
  EXPECT_TRUE(call(core, "frpc_log_clear", {{"tunnelId", "t1"}})->is_null());
  EXPECT_EQ(call(core, "frpc_log_size", {{"tunnelId", "t1"}})->get<int>(), 0);
}

// Notes each request as its kind followed by its path, and answers with the refusal when one is
// set.
class RecordingOpener final : public platform::Opener {
 public:
  std::vector<std::string> calls;
  std::optional<std::string> refusal;
  Status open_url(const std::string& url) override { return note("url " + url); }
  Status open_folder(const fs::path& folder) override { return note("folder " + folder.string()); }
  Status reveal_file(const fs::path& file) override { return note("file " + file.string()); }

 private:
  Status note(std::string call) {
    calls.push_back(std::move(call));
    if (refusal) return fail(*refusal);
    return ok_status();
  }
};

// Reveal opens the nearest thing that exists: the log root, then the tunnel's log folder, then the
// log file itself.
TEST(RunLogCommands, RevealShowsTheNearestThingThatExists) {
  TempFolder tmp;
  FakeWindowHost host;
  auto opener = std::make_unique<RecordingOpener>();
  auto* calls = opener.get();
  platform::Platform platform;
  platform.opener = std::move(opener);
  Core core(host, std::move(platform), {}, tmp.folders());
  const auto log = *tunnel_log_path(core.folders, "t1");
  const Json args = {{"tunnelId", "t1"}};

  EXPECT_TRUE(call(core, "frpc_log_reveal", args)->is_null());
  // A reveal made before any log exists does not create folders.
  EXPECT_FALSE(fs::exists(log.parent_path())) << "revealing creates nothing";
  fs::create_directories(log.parent_path());
  EXPECT_TRUE(call(core, "frpc_log_reveal", args).ok());
  append_run_log(core.folders, "t1", {1, "INFO", "x"});
  EXPECT_TRUE(call(core, "frpc_log_reveal", args).ok());
  EXPECT_EQ(calls->calls, (std::vector<std::string>{"folder " + (tmp.path() / "logs").string(),
                                                    "folder " + log.parent_path().string(),
                                                    "file " + log.string()}));

  calls->refusal = "文件管理器不可用";
  // The opener's refusal comes back to the caller unchanged as the command's error.
  EXPECT_EQ(call(core, "frpc_log_reveal", args).error(), "文件管理器不可用");
}

}  // namespace
}  // namespace nv::frpc
