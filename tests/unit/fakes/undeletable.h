#pragma once
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace nv::testing {

// Makes `file` impossible to delete for the life of this object: the immutable
// attribute, which holds even for root; without the right to set it (not root),
// a read-only parent folder.
class Undeletable {
 public:
  explicit Undeletable(std::filesystem::path file) : file_(std::move(file)) {
    immutable_ = set_immutable(true);
    if (!immutable_)
      std::filesystem::permissions(file_.parent_path(),
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  ~Undeletable() {
    if (immutable_) set_immutable(false);
    else std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all);
  }
  Undeletable(const Undeletable&) = delete;
  Undeletable& operator=(const Undeletable&) = delete;

 private:
  bool set_immutable(bool on) {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }

  std::filesystem::path file_;
  bool immutable_ = false;
};

}  // namespace nv::testing
