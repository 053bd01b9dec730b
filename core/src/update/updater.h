#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/config.h"
#include "base/result.h"
#include "update/download.h"
#include "update/installation.h"
#include "update/manifest.h"
#include "update/settings.h"

namespace nv::update {

// Reads the manifest; an update exists when its version is newer than the running one.
// The key and the signature data are checked here already, so a broken channel shows on a check.
Result<std::optional<Manifest>> check_for_update(const AppConfig& config, const UpdateSettings& settings);

struct InstallEvents {
  DownloadEvents download;
  std::function<void()> downloaded;  // the download is complete; verifying and installing follow
};

// Downloads the manifest's package, verifies its signature, installs it beside the running
// version and switches `current`. Each failure names its stage; the running version stays.
Status download_and_install(const AppConfig& config, const UpdateSettings& settings, const Manifest& manifest,
                            const std::optional<Installation>& installation, const InstallEvents& events);

// Verifies and installs a package file already on disk (the part after the download).
Status verify_and_install(const UpdateSettings& settings, const Manifest& manifest, const Installation& installation,
                          const std::filesystem::path& package);

inline constexpr char kNotUpdatable[] =
    "当前安装方式不支持自动更新：请通过系统的软件包管理器更新，或重新安装 Norvane";

}  // namespace nv::update
