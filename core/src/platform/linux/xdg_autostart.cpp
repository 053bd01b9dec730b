/*
 * Keeps a login autostart entry for the running program as a desktop entry file in the autostart
 * folder under the user's settings root. enable renders the file text from the program path,
 * escaping the path for the Exec key, writes it beside the target and renames it into place.
 * disable deletes the file. is_enabled reports whether the file exists and has no Hidden=true
 * line. The folder is looked up again on every call, and make_launch_at_login is the only way the
 * class is built.
 */
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "platform/user_folders.h"
#include "platform/linux/native.h"

namespace nv::platform::linux_impl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEntryName = "com.norvane.client.desktop";

// Exec= quoting of the Desktop Entry format: the argument in double quotes with
// " ` $ \ escaped, "%" doubled (field codes), then the string-value escapes on top.
std::string exec_value(const fs::path& program) {
  std::string quoted = "\"";
  for (char c : program.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // Second pass, with a worked example: /opt/a$b becomes "/opt/a\$b" after the first loop, and
  // this loop doubles the backslash, so the file holds "/opt/a\\$b".
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::string desktop_entry(const fs::path& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Norvane\n"
         "Comment=诺凡内网穿透\n"
         "Exec=" + exec_value(program) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// Strips spaces, tabs and carriage returns at both ends, and an all-blank line gives an empty
// string; for example "  Hidden = true \r" gives "Hidden = true".
std::string trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = line.find_last_not_of(" \t\r");
  return line.substr(first, last - first + 1);
}

// A desktop session skips an entry that is marked hidden.
bool marked_hidden(std::istream& entry) {
  // Any key=value line anywhere in the stream counts, with whitespace around key and value
  // ignored. Lines without '=' are skipped, and the match on Hidden and true is case-sensitive.
  for (std::string line; std::getline(entry, line);) {
    const std::string text = trimmed(line);
    const auto eq = text.find('=');
    if (eq == std::string::npos) continue;
    if (trimmed(text.substr(0, eq)) == "Hidden" && trimmed(text.substr(eq + 1)) == "true") return true;
  }
  return false;
}

class XdgAutostart final : public LaunchAtLogin {
 public:
  explicit XdgAutostart(ProgramForLogin program_for_login) : program_for_login_(std::move(program_for_login)) {}

  Result<bool> is_enabled() override {
    auto file = entry_path();
    if (!file) return fail(kNoFolder);
    std::error_code ec;
    // A missing file means disabled, but an error while checking is reported rather than read as a
    // missing file.
    if (!fs::exists(*file, ec)) {
      if (ec) return fail("无法读取开机自启项：" + ec.message());
      return false;
    }
    std::ifstream in(*file);
    if (!in) return fail("无法读取开机自启项：" + file->string());
    return !marked_hidden(in);
  }

  Status enable() override {
    auto file = entry_path();
    if (!file) return fail(kNoFolder);
    auto exe = executable_path();
    if (!exe) return fail("设置开机自启失败：无法确定程序路径");
    // When a program_for_login mapping was given, the entry starts whatever it returns for the
    // executable; otherwise it starts the executable itself.
    const auto program = std::optional(program_for_login_ ? program_for_login_(*exe) : *exe);
    std::error_code ec;
    fs::create_directories(file->parent_path(), ec);
    if (ec) return fail("设置开机自启失败：" + ec.message());
    // Written aside and renamed, so a half-written entry never starts anything.
    const fs::path temp = file->string() + ".tmp";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out << desktop_entry(*program);
      out.close();
      if (!out) {
        fs::remove(temp, ec);
        return fail("设置开机自启失败：无法写入 " + temp.string());
      }
    }
    // std::filesystem::rename replaces an existing entry, so enabling again overwrites the old
    // file. On failure the temporary is removed so no stray .tmp stays in the folder.
    fs::rename(temp, *file, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return fail("设置开机自启失败：" + ec.message());
    }
    return ok_status();
  }

  Status disable() override {
    auto file = entry_path();
    if (!file) return fail(kNoFolder);
    std::error_code ec;
    fs::remove(*file, ec);  // a missing entry is already disabled
    if (ec) return fail("取消开机自启失败：" + ec.message());
    return ok_status();
  }

 private:
  static constexpr const char* kNoFolder = "无法定位开机自启目录";

  // Resolved on each call: the environment decides, as it does for the session.
  static std::optional<fs::path> entry_path() {
    auto config = user_roots().settings;
    if (!config) return std::nullopt;
    return *config / "autostart" / kEntryName;
  }

  ProgramForLogin program_for_login_;
};

}  // namespace

std::unique_ptr<LaunchAtLogin> make_launch_at_login(ProgramForLogin program_for_login) {
  return std::make_unique<XdgAutostart>(std::move(program_for_login));
}

}  // namespace nv::platform::linux_impl
