/*
 * Tests unpacking of update tarballs and the installation step built on it. unpack_package
 * extracts into a staging folder. It must refuse absolute paths, ".." components, links pointing
 * outside the package and device or special files, and leave no staging folder behind.
 * install_package unpacks beside the running version and checks the VERSION file, the program's
 * ELF machine and its --self-test output. On success it repoints `current`. In every failure case
 * here, `current` and the existing version folders stay unchanged. verify_and_install checks the
 * minisign signature before installing. InstalledTree provides versions 2.0.4 and 2.0.5 with
 * current pointing at 2.0.5.
 */
#include "update/package.h"

#include <elf.h>
#include <gtest/gtest.h>

#include "update/installation.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "update/updater.h"
#include "unit/update/update_fixture.h"

namespace nv::update {
namespace {
using namespace nv::testing;
namespace fs = std::filesystem;

// The program with its ELF header naming another architecture (AArch64 where we run on x86-64).
std::string for_another_machine(std::string program) {
  // e_machine is the 16-bit field at bytes 18 and 19 of the ELF header, read little-endian here.
  // The low byte switches to AArch64, or to x86-64 if it was already AArch64. Both values fit in
  // one byte, so the high byte is zeroed.
  program[18] = static_cast<char>(static_cast<unsigned char>(program[18]) == EM_AARCH64 ? EM_X86_64 : EM_AARCH64);
  program[19] = 0;
  return program;
}

struct UnsafeArchive {
  const char* name;
  std::vector<TarEntry> entries;
  const char* refusal;
};

// Every archive starts with a valid VERSION, so only the named entry can cause the refusal.
const UnsafeArchive kUnsafe[] = {
    {"absolute path", {{"VERSION", "2.0.6"}, {"/tmp/nv-evil", "x"}}, "含有绝对路径"},
    {"dot dot", {{"VERSION", "2.0.6"}, {"../evil", "x"}}, "含有“..”路径"},
    {"dot dot inside", {{"VERSION", "2.0.6"}, {"lib/../../evil", "x"}}, "含有“..”路径"},
    {"symlink out", {{"VERSION", "2.0.6"}, {"lib", "", AE_IFDIR}, {"lib/out", "", AE_IFLNK, "../../evil"}}, "指向包外的链接"},
    {"absolute symlink", {{"VERSION", "2.0.6"}, {"out", "", AE_IFLNK, "/etc"}}, "指向包外的链接"},
    {"hard link out", {{"VERSION", "2.0.6"}, {"out", "", AE_IFREG, "../evil", true}}, "指向包外的链接"},
    {"character device", {{"VERSION", "2.0.6"}, {"null", "", AE_IFCHR}}, "设备或特殊文件"},
    {"block device", {{"VERSION", "2.0.6"}, {"disk", "", AE_IFBLK}}, "设备或特殊文件"},
    {"fifo", {{"VERSION", "2.0.6"}, {"pipe", "", AE_IFIFO}}, "设备或特殊文件"},
};

class UnsafeArchives : public ::testing::TestWithParam<UnsafeArchive> {};

// The staging folder sits two levels down, so "../evil" and "../../evil" land in `outside`.
TEST_P(UnsafeArchives, AreRefusedAndLeaveNothing) {
  TempDir dir;
  const fs::path outside = dir / "outside";
  const fs::path staging = outside / "root" / ".staging";
  fs::create_directories(outside / "root");
  write_tarball(dir / "p.tar.gz", GetParam().entries);

  const Status unpacked = unpack_package(dir / "p.tar.gz", staging);
  ASSERT_FALSE(unpacked);
  EXPECT_NE(unpacked.error().find(GetParam().refusal), std::string::npos) << unpacked.error();
  // A refused unpack must also remove the staging folder it began.
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_FALSE(fs::exists(outside / "evil"));
  EXPECT_FALSE(fs::exists(outside / "root" / "evil"));
  // The absolute-path entry must not have been written to its absolute location either.
  EXPECT_FALSE(fs::exists("/tmp/nv-evil"));
}

INSTANTIATE_TEST_SUITE_P(Table, UnsafeArchives, ::testing::ValuesIn(kUnsafe), [](const auto& info) {
  std::string name = info.param.name;
  // Only spaces need replacing, since the other characters in these names are already letters.
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
});

TEST(Package, UnpacksFoldersAndLinksThatStayInside) {
  TempDir dir;
  // Each link resolves inside the package. lib/libx.so is relative to lib, share/doc goes up to
  // lib, and the hard link target is an archive path from the root. The unpacker must also create
  // share, which has no entry of its own.
  write_tarball(dir / "p.tar.gz", {{"VERSION", "2.0.6\n"},
                                   {"lib", "", AE_IFDIR},
                                   {"lib/libx.so.1", "elf"},
                                   {"lib/libx.so", "", AE_IFLNK, "libx.so.1"},
                                   {"share/doc", "", AE_IFLNK, "../lib"},
                                   {"copy", "", AE_IFREG, "lib/libx.so.1", true}});
  ASSERT_TRUE(unpack_package(dir / "p.tar.gz", dir / "s"));
  EXPECT_EQ(read_file(dir / "s" / "lib" / "libx.so"), "elf");
  EXPECT_EQ(read_file(dir / "s" / "copy"), "elf");
  // VERSION holds "2.0.6\n" and the result is "2.0.6", so the trailing newline is trimmed.
  auto version = package_version(dir / "s");
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, "2.0.6");
}

TEST(Package, RefusesATruncatedArchive) {
  TempDir dir;
  write_tarball(dir / "p.tar.gz", program_package("2.0.6"));
  std::string bytes = read_file(dir / "p.tar.gz");
  // Cutting the gzip stream in half makes extraction fail midway, and the partly filled
  // destination must then be gone.
  write_file(dir / "p.tar.gz", bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(unpack_package(dir / "p.tar.gz", dir / "s"));
  EXPECT_FALSE(fs::exists(dir / "s"));
}

TEST(Installation, IsFoundOnlyBesideACurrentLink) {
  InstalledTree tree;
  // The program sits in a version folder whose parent holds a `current` link, and the reported
  // root is canonical.
  auto found = find_installation(tree.root / "2.0.5" / "norvane");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->root, fs::canonical(tree.root));
  // Through the link, as the launcher starts it.
  EXPECT_TRUE(find_installation(tree.root / "current" / "norvane"));
  write_file(tree.dir / "build" / "bin" / "norvane", "x");
  // A program without a `current` link beside its folder, as in a build tree, is not an
  // installation.
  EXPECT_FALSE(find_installation(tree.dir / "build" / "bin" / "norvane"));
  EXPECT_EQ(installed_version(tree.root / "2.0.5").value_or(""), "2.0.5");
  EXPECT_FALSE(installed_version(tree.dir / "build" / "bin"));
}

TEST(Installation, InstallsBesideTheRunningVersionAndSwitchesCurrent) {
  InstalledTree tree;
  write_tarball(tree.dir / "b.tar.gz", program_package("2.0.6"));
  ASSERT_TRUE(install_package(tree.installation(), tree.dir / "b.tar.gz", "2.0.6"));
  EXPECT_EQ(tree.current(), "2.0.6");
  // Installing keeps 2.0.4 and 2.0.5 and adds 2.0.6 beside them.
  EXPECT_EQ(tree.entries(), (std::vector<std::string>{"2.0.5", "2.0.6", "current"}));
  EXPECT_EQ(read_file(tree.root / "current" / "VERSION"), "2.0.6\n");
  EXPECT_EQ(read_file(tree.root / "2.0.5" / "norvane"), "old");
}

TEST(Installation, FailuresLeaveTheRunningVersionAndCurrentAlone) {
  struct Case {
    const char* name;
    std::vector<TarEntry> package;
    const char* manifest_version;
    const char* refusal;
  };
  // Each case must fail with current still at 2.0.5 and the same three entries. A self-test is run
  // only in the cases that get that far. /bin/false exits with 1, and "loop" is a link to itself.
  const Case cases[] = {
      {"an older package under a newer version", program_package("2.0.4"), "2.0.6", "与清单版本（2.0.6）不符"},
      {"no version file", {{"norvane", "x"}}, "2.0.6", "缺少版本文件"},
      {"no program", {{"VERSION", "2.0.6"}}, "2.0.6", "缺少程序文件"},
      {"an unsafe entry", {{"VERSION", "2.0.6"}, {"norvane", "x"}, {"../../evil", "x"}}, "2.0.6", "“..”"},
      {"a version that is a path", program_package("2.0.6"), "../2.0.6", "版本号无效"},
      {"a program for another machine", program_package("2.0.6", for_another_machine(test_program())), "2.0.6",
       "程序不是适用于本机的可执行文件"},
      {"a self-test that fails", program_package("2.0.6", read_file("/bin/false")), "2.0.6", "新版本自检失败（退出码 1）"},
      // echo answers "--self-test" with itself.
      {"a self-test that names another version", program_package("2.0.6", read_file("/bin/echo")), "2.0.6",
       "新版本自检报告的版本（--self-test）与清单版本（2.0.6）不符"},
      {"a link that resolves nowhere", with_entries(program_package("2.0.6"), {{"loop", "", AE_IFLNK, "loop"}}), "2.0.6",
       "无法解析的链接 loop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledTree tree;
    write_tarball(tree.dir / "b.tar.gz", c.package);
    const Status installed = install_package(tree.installation(), tree.dir / "b.tar.gz", c.manifest_version);
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find(c.refusal), std::string::npos) << installed.error();
    EXPECT_EQ(tree.current(), "2.0.5");
    EXPECT_EQ(tree.entries(), (std::vector<std::string>{"2.0.4", "2.0.5", "current"}));
    // This is where "../../evil" would land from a folder directly inside root.
    EXPECT_FALSE(fs::exists(tree.dir / "lib" / "evil"));
  }
}

TEST(Installation, ATreeWithLinksThatStayInsideInstalls) {
  InstalledTree tree;
  // lib/up points to the version folder itself, so agent reaches frpc (content "agent") through an
  // in-package directory link.
  write_tarball(tree.dir / "b.tar.gz", with_entries(program_package("2.0.6"), {{"lib", "", AE_IFDIR},
                                                                               {"lib/up", "", AE_IFLNK, ".."},
                                                                               {"agent", "", AE_IFLNK, "lib/up/frpc"}}));
  ASSERT_TRUE(install_package(tree.installation(), tree.dir / "b.tar.gz", "2.0.6"));
  EXPECT_EQ(read_file(tree.root / "2.0.6" / "agent"), "agent");
}

TEST(Installation, ASignatureFailureInstallsNothing) {
  ASSERT_TRUE(have_minisign());
  InstalledTree tree;
  const auto keys = MinisignKeys::make(tree.dir.path(), "k");
  write_tarball(tree.dir / "b.tar.gz", program_package("2.0.6"));
  keys.sign(tree.dir / "b.tar.gz", tree.dir / "b.minisig");
  UpdateSettings settings{"https://download.norvane.localhost/latest.json", keys.setting()};
  Manifest manifest{"2.0.6", "", "", "https://download.norvane.localhost/b.tar.gz", base64(read_file(tree.dir / "b.minisig"))};

  std::string bytes = read_file(tree.dir / "b.tar.gz");
  // The last byte sits in the gzip trailer. The archive stays well formed up to there, but its
  // signed content no longer matches.
  bytes.back() = static_cast<char>(bytes.back() ^ 1);
  write_file(tree.dir / "bad.tar.gz", bytes);
  const Status refused = verify_and_install(settings, manifest, tree.installation(), tree.dir / "bad.tar.gz");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "更新包签名校验失败：签名与更新包内容不符");
  EXPECT_EQ(tree.current(), "2.0.5");

  // The same manifest then installs the intact package, so the refused attempt left nothing in the
  // way.
  ASSERT_TRUE(verify_and_install(settings, manifest, tree.installation(), tree.dir / "b.tar.gz"));
  EXPECT_EQ(tree.current(), "2.0.6");
}

TEST(Installation, ABuildTreeOrSystemPackageSaysHowItUpdates) {
  // Default config and settings with no installation must give the kNotUpdatable refusal instead
  // of attempting a download.
  const Status refused = download_and_install(AppConfig{}, UpdateSettings{}, Manifest{}, std::nullopt, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kNotUpdatable);
}

}  // namespace
}  // namespace nv::update
