#pragma once
#include <string>
#include <string_view>

#include "platform/user_folders.h"

namespace nv::platform {

// What a support request needs to know about the system; "" where it cannot be read.
struct SystemInfo {
  std::string os;            // "Debian GNU/Linux 12 (bookworm)"
  std::string kernel;        // "Linux 6.1.0-18-amd64 x86_64"
  std::string desktop;       // "GNOME", "KDE"
  std::string session_type;  // "x11", "wayland"
};
SystemInfo system_info(const EnvLookup& env = process_env);

// PRETTY_NAME of an os-release text, else NAME and VERSION; quotes removed.
std::string os_release_name(std::string_view os_release);

}  // namespace nv::platform
