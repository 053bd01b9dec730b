/*
 * Checks before a launch that a program is a regular file with the owner execute bit set, and an
 * ELF executable or shared object whose class, byte order and machine match the running
 * executable.
 */
#include "platform/runnable.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/user_folders.h"

namespace nv::platform {
namespace fs = std::filesystem;
namespace {

// What makes an ELF file start here: its class, byte order, type and machine.
struct ElfKind {
  unsigned char elf_class = 0;
  unsigned char byte_order = 0;
  std::uint16_t type = 0;
  std::uint16_t machine = 0;
};

std::optional<ElfKind> elf_kind(const fs::path& file) {
  // e_type and e_machine sit at the same offsets in 32- and 64-bit headers.
  unsigned char header[EI_NIDENT + 4] = {};
  std::ifstream in(file, std::ios::binary);
  // Files shorter than 20 bytes, or those that cannot be read, give nullopt.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  if (std::memcmp(header, ELFMAG, SELFMAG) != 0) return std::nullopt;
  ElfKind kind{header[EI_CLASS], header[EI_DATA]};
  const bool little = kind.byte_order == ELFDATA2LSB;
  auto half = [&](int at) {
    // Uses the file's own byte order; any value other than ELFDATA2LSB is read as big-endian. For
    // example, little-endian bytes 0x3E 0x00 give 0x003E.
    return static_cast<std::uint16_t>(little ? header[at] | header[at + 1] << 8 : header[at] << 8 | header[at + 1]);
  };
  kind.type = half(EI_NIDENT);
  kind.machine = half(EI_NIDENT + 2);
  return kind;
}

}  // namespace

Status check_runnable(const fs::path& program) {
  std::error_code ec;
  const fs::file_status status = fs::status(program, ec);
  if (ec || !fs::is_regular_file(status)) return fail("程序文件不存在");
  // Only the owner's execute bit is tested.
  if ((status.permissions() & fs::perms::owner_exec) == fs::perms::none) return fail("程序文件没有执行权限");
  auto self = executable_path();
  // The comparison is against the running executable, not fixed values, so the check follows
  // whatever architecture this build is for.
  auto ours = self ? elf_kind(*self) : std::nullopt;
  if (!ours) return fail("无法读取本程序的文件头");
  auto theirs = elf_kind(program);
  if (!theirs || theirs->elf_class != ours->elf_class || theirs->byte_order != ours->byte_order ||
      theirs->machine != ours->machine || (theirs->type != ET_EXEC && theirs->type != ET_DYN))
    return fail("程序不是适用于本机的可执行文件");
  return ok_status();
}

}  // namespace nv::platform
