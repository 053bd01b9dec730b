/*
 * Gathers system details: the OS name from os-release, the kernel name, release and machine from
 * uname, and the desktop and session type from environment variables.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <sstream>

namespace nv::platform {
namespace {

// Strips one pair of matching quotes and handles no escapes. For example, "\"Arch Linux\"" becomes
// Arch Linux, while "\"x'" stays as it is.
std::string unquoted(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return value;
}

std::string read_text(const char* path) {
  // A missing file gives empty text.
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string os_release_name(std::string_view os_release) {
  std::map<std::string, std::string, std::less<>> fields;
  std::istringstream lines{std::string(os_release)};
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    // Lines without '=' and comment lines are skipped; for a repeated key, the last value wins.
    if (eq == std::string::npos || line.starts_with('#')) continue;
    fields[line.substr(0, eq)] = unquoted(line.substr(eq + 1));
  }
  // PRETTY_NAME is used when it is non-empty. Otherwise NAME and VERSION are joined, as in
  // NAME=Foo and VERSION=1 giving "Foo 1", or whichever one is set is used alone; with neither,
  // the result is empty.
  if (auto it = fields.find("PRETTY_NAME"); it != fields.end() && !it->second.empty()) return it->second;
  std::string name = fields["NAME"];
  const std::string& version = fields["VERSION"];
  return version.empty() ? name : name.empty() ? version : name + " " + version;
}

SystemInfo system_info(const EnvLookup& env) {
  SystemInfo info;
  std::string release = read_text("/etc/os-release");
  // Falls back to /usr/lib/os-release when the /etc copy is missing or empty.
  if (release.empty()) release = read_text("/usr/lib/os-release");
  info.os = os_release_name(release);
  if (utsname names{}; ::uname(&names) == 0)
    info.kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
  // DESKTOP_SESSION is used only when XDG_CURRENT_DESKTOP is unset; a set but empty
  // XDG_CURRENT_DESKTOP gives an empty desktop.
  info.desktop = env("XDG_CURRENT_DESKTOP").value_or(env("DESKTOP_SESSION").value_or(""));
  info.session_type = env("XDG_SESSION_TYPE").value_or("");
  return info;
}

}  // namespace nv::platform
