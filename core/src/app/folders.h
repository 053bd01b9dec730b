#pragma once
#include <string>

#include "base/config.h"
#include "platform/platform.h"
#include "platform/user_folders.h"

namespace nv {

using platform::EnvLookup;
using platform::executable_path;
using platform::process_env;

// config = settings root + identifier; data = data root + identifier; app logs =
// data + "logs"; cache = cache root + identifier. The roots are the platform's.
Folders resolve_folders(const std::string& identifier, const EnvLookup& env = process_env);

// This machine's configuration: the agent beside the executable and, in the dev
// profile only, the local stand-in's CA ($NV_DEV_CA or the stand-in's cache file).
AppConfig make_app_config(const EnvLookup& env = process_env);

// This system's facilities. In a per-user installation launch at login starts the
// launcher, so an update does not leave the entry on the old version.
platform::Platform make_platform();

}  // namespace nv
