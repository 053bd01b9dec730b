#pragma once
#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "unit/fakes/temp_dir.h"
#include "update/installation.h"

namespace nv::testing {

// One entry of a hand-made tarball; any type, without needing root to make it.
struct TarEntry {
  std::string path;
  std::string content;
  unsigned type = AE_IFREG;
  std::string link;  // symbolic link target, or hard link target with `hard`
  bool hard = false;
  unsigned mode = 0;  // 0: 0755 for folders, 0644 for the rest
};

inline void write_tarball(const std::filesystem::path& file, const std::vector<TarEntry>& entries) {
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_filename(a, file.c_str());
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    if (e.hard) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, e.link.c_str());
    } else {
      archive_entry_set_filetype(entry, e.type);
      if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
      if (e.type == AE_IFCHR || e.type == AE_IFBLK) archive_entry_set_rdev(entry, makedev(1, 3));
    }
    archive_entry_set_perm(entry, e.mode ? e.mode : e.type == AE_IFDIR ? 0755 : 0644);
    archive_entry_set_size(entry, e.type == AE_IFREG && !e.hard ? static_cast<la_int64_t>(e.content.size()) : 0);
    archive_write_header(a, entry);
    if (e.type == AE_IFREG && !e.hard && !e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
}

// A native program whose self-test prints the VERSION beside it.
inline std::string test_program() { return read_file(NV_TEST_PROGRAM); }

// A program package as the tarball script makes it; `program` and `mode` replace its program.
inline std::vector<TarEntry> program_package(const std::string& version, const std::string& program = test_program(),
                                             unsigned mode = 0755) {
  return {{"VERSION", version + "\n"}, {"norvane", program, AE_IFREG, "", false, mode}, {"frpc", "agent"}};
}

// `package` with `more` entries after its own.
inline std::vector<TarEntry> with_entries(std::vector<TarEntry> package, const std::vector<TarEntry>& more) {
  package.insert(package.end(), more.begin(), more.end());
  return package;
}

inline std::string base64(const std::string& raw) {
  [[maybe_unused]] const int ready = sodium_init();
  std::string out(sodium_base64_encoded_len(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

inline int run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Debian's minisign program: keys and signatures made by an implementation nobody here wrote.
struct MinisignKeys {
  std::filesystem::path pub, key;

  static MinisignKeys make(const std::filesystem::path& dir, const std::string& name) {
    MinisignKeys k{dir / (name + ".pub"), dir / (name + ".key")};
    run("minisign -G -W -f -p '" + k.pub.string() + "' -s '" + k.key.string() + "'");
    return k;
  }
  std::string setting() const { return base64(read_file(pub)); }
  // Signs `file` into `sig`; `legacy` makes the old, not prehashed kind.
  void sign(const std::filesystem::path& file, const std::filesystem::path& sig, const std::string& trusted = "t",
            bool legacy = false) const {
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + key.string() + "' -m '" + file.string() + "' -x '" +
        sig.string() + "' -t '" + trusted + "'");
  }
  // minisign's own verdict, requiring a prehashed signature as ours does.
  bool minisign_accepts(const std::filesystem::path& file, const std::filesystem::path& sig) const {
    return run("minisign -V -H -p '" + pub.string() + "' -x '" + sig.string() + "' -m '" + file.string() + "'") == 0;
  }
};

// A per-user installation with version A running and an older one left from before.
struct InstalledTree {
  TempDir dir;
  std::filesystem::path root = dir / "lib" / "norvane";
  InstalledTree() {
    for (const char* v : {"2.0.4", "2.0.5"}) {
      write_file(root / v / "VERSION", std::string(v) + "\n");
      write_file(root / v / "norvane", "old");
    }
    std::filesystem::create_directory_symlink("2.0.5", root / "current");
  }
  update::Installation installation() const { return *update::find_installation(root / "2.0.5" / "norvane"); }
  std::string current() const { return std::filesystem::read_symlink(root / "current").string(); }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

inline bool have_minisign() { return run("minisign -v") == 0; }

}  // namespace nv::testing
