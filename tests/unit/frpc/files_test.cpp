/*
 * Tests how tunnel identifiers become file names and how tunnel events become JSON. The file stem
 * is the hex of the first eight SHA-256 bytes, so any identifier, however long or full of path
 * characters, maps to a 16-character name directly inside cfg/frpc or logs/tunnels. Unresolved or
 * blocked folders come back as errors, and each event payload keeps a fixed key order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frpc/files.h"
#include "unit/fakes/temp_dir.h"

namespace nv::frpc {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::TempDir;

TEST(TunnelFileStem, FirstEightBytesOfSha256) {
  struct Row {
    std::string id;
    const char* stem;
  };
  // SHA-256("") = e3b0c442 98fc1c14 ...; SHA-256("abc") = ba7816bf 8f01cfea ... (FIPS 180-2 vectors)
  const Row rows[] = {{"", "e3b0c44298fc1c14"}, {"abc", "ba7816bf8f01cfea"}};
  for (const auto& row : rows) EXPECT_EQ(tunnel_file_stem(row.id), row.stem) << row.id;
  // Identifiers that differ only in case get different stems, so names are never case-folded.
  EXPECT_NE(tunnel_file_stem("Tunnel-A"), tunnel_file_stem("tunnel-a"));
}

TEST(TunnelFiles, AnyIdentifierStaysInsideItsFolder) {
  TempDir tmp;
  Folders folders{tmp.path() / "cfg", tmp.path() / "logs", tmp.path() / "data"};
  // Quotes, slashes, dot segments, non-ASCII text and a 10 KiB identifier must each still yield a
  // stem-named file in the expected folder.
  const std::string ids[] = {"\"quoted\"", "a/b\\c", "..", "../../etc/passwd", "隧道🚀", std::string(10 * 1024, 'x')};
  for (const auto& id : ids) {
    auto written = write_tunnel_config(folders, id, "x=1");
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->parent_path(), tmp.path() / "cfg" / "frpc");
    auto stem = tunnel_file_stem(id);
    EXPECT_EQ(written->filename(), stem + ".toml");
    auto log = tunnel_log_path(folders, id);
    ASSERT_TRUE(log.ok());
    EXPECT_EQ(*log, tmp.path() / "logs" / "tunnels" / (stem + ".log"));
    // The older log sits beside the current one, with ".1" appended to its name.
    EXPECT_EQ(older_log_path(*log), tmp.path() / "logs" / "tunnels" / (stem + ".log.1"));
  }
}

TEST(TunnelFiles, SecondWriteReplacesWholeFile) {
  TempDir tmp;
  Folders folders{tmp.path() / "cfg", tmp.path() / "logs", std::nullopt};
  ASSERT_TRUE(write_tunnel_config(folders, "t1", "a long first configuration").ok());
  auto second = write_tunnel_config(folders, "t1", "short");
  ASSERT_TRUE(second.ok());
  // The file is truncated, so no tail of the longer first text is left behind.
  EXPECT_EQ(read_file(*second), "short");
}

TEST(TunnelFiles, UnresolvedFoldersAndUnwritableFolderAreErrors) {
  Folders none{};
  EXPECT_EQ(tunnel_config_path(none, "t").error(), "无法定位配置目录");
  EXPECT_EQ(write_tunnel_config(none, "t", "x").error(), "无法定位配置目录");
  EXPECT_EQ(tunnel_log_path(none, "t").error(), "无法定位日志目录");

  TempDir tmp;
  std::ofstream(tmp.path() / "blocker") << "a file where the folder should be";
  Folders blocked{tmp.path() / "blocker", std::nullopt, std::nullopt};
  auto written = write_tunnel_config(blocked, "t", "x");
  ASSERT_FALSE(written.ok());
  // Only the presence of a message is checked, not its wording.
  EXPECT_FALSE(written.error().empty());
}

TEST(TunnelEvents, PayloadKeysInContractOrder) {
  auto status = to_json(StatusEvent{"t1", "errored", "退出码 1", std::nullopt});
  EXPECT_EQ(status.dump(), R"({"tunnelId":"t1","status":"errored","detail":"退出码 1","cause":null})");
  auto proxies = to_json(ProxiesEvent{"t1", {{"web", true}, {"ssh", false}}});
  // Proxy names come out sorted by key, not in the order they were given.
  EXPECT_EQ(proxies.dump(), R"({"tunnelId":"t1","proxies":{"ssh":false,"web":true}})");
  auto log = to_json(LogEvent{"t1", 1700000000000, "OK", "line"});
  EXPECT_EQ(log.dump(), R"({"tunnelId":"t1","t":1700000000000,"lv":"OK","m":"line"})");
}

}  // namespace
}  // namespace nv::frpc
