#include "base/remove_tree.h"

#include <system_error>

namespace nv {
namespace fs = std::filesystem;

namespace {

// True when `entry` is gone afterwards.
bool remove_entry(const fs::path& entry, std::vector<RemovalFailure>& failures) {
  std::error_code ec;
  const auto status = fs::symlink_status(entry, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return true;
    failures.push_back({entry, ec.message()});
    return false;
  }
  bool children_gone = true;
  if (status.type() == fs::file_type::directory) {
    // Listed first, deleted after: the listing is not disturbed by the deletions.
    std::vector<fs::path> children;
    for (fs::directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    if (ec) {
      failures.push_back({entry, ec.message()});
      return false;
    }
    for (const auto& child : children) children_gone = remove_entry(child, failures) && children_gone;
  }
  if (fs::remove(entry, ec) || !ec) return true;
  // A folder kept only because something in it stayed is not reported twice.
  if (children_gone) failures.push_back({entry, ec.message()});
  return false;
}

}  // namespace

std::vector<RemovalFailure> remove_tree(const fs::path& root) {
  std::vector<RemovalFailure> failures;
  remove_entry(root, failures);
  return failures;
}

}  // namespace nv
