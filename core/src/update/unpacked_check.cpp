/*
 * Checks an unpacked version before it is switched to. check_links_inside walks the tree and
 * resolves every symbolic link to its real target, and check_program_runs starts the new program
 * in self-test mode and compares what it prints with the expected version.
 */
#include "update/unpacked_check.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "frpc/agent_process.h"
#include "platform/runnable.h"

namespace nv::update {
namespace fs = std::filesystem;
namespace {

// Loading its libraries and reading its resources takes well under a second.
constexpr std::chrono::seconds kSelfTestLimit{10};
constexpr std::size_t kShownVersionBytes = 40;

// Compares whole path components, so "/a/bc" is not inside "/a/b"; both paths need to be canonical
// for the answer to hold.
bool is_inside(const fs::path& path, const fs::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

}  // namespace

Status check_links_inside(const fs::path& tree) {
  std::error_code ec;
  const fs::path root = fs::canonical(tree, ec);
  if (ec) return fail("无法检查更新包：" + ec.message());
  // Links to folders are not entered: each is judged by where it leads.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // is_symlink looks at the entry itself, and the iterator does not descend into linked folders
    // by default.
    if (!it->is_symlink(ec)) continue;
    const std::string shown = it->path().lexically_relative(root).string();
    // canonical follows the whole chain of links, so the final place is what gets judged; a
    // dangling or looping link fails here.
    const fs::path resolved = fs::canonical(it->path(), ec);
    if (ec) return fail("更新包含有无法解析的链接 " + shown);
    if (!is_inside(resolved, root)) return fail("更新包含有指向包外的链接 " + shown);
  }
  // An error from opening or advancing the iterator ends the loop and is reported here.
  if (ec) return fail("无法检查更新包：" + ec.message());
  return ok_status();
}

Status check_program_runs(const fs::path& program, std::string_view version) {
  if (auto runnable = platform::check_runnable(program); !runnable) return runnable;
  auto run = frpc::run_and_capture(program, {"--self-test"}, kSelfTestLimit);
  if (!run) return fail("新版本自检失败：" + run.error());
  // A signal leaves no exit code (-1).
  if (run->exit_code < 0) return fail("新版本自检失败：程序异常结束");
  if (run->exit_code != 0) return fail("新版本自检失败（退出码 " + std::to_string(run->exit_code) + "）");
  std::string said = trimmed(run->output);
  // Output is compared after trimming surrounding whitespace, so a trailing newline is fine; only
  // a mismatch is cut to 40 bytes for the message.
  if (said != version) {
    if (said.size() > kShownVersionBytes) said = said.substr(0, kShownVersionBytes) + "…";
    return fail("新版本自检报告的版本（" + said + "）与清单版本（" + std::string(version) + "）不符");
  }
  return ok_status();
}

}  // namespace nv::update
