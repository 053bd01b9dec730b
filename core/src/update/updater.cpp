/*
 * Links the update steps together. check_for_update validates the configured key, downloads and
 * parses the manifest, decodes its signature and then compares versions. download_and_install
 * downloads the package to a randomly named file in the installation root, removes it on every
 * exit, and passes it to verify_and_install, which parses the key and signature again, verifies
 * the file and installs it.
 */
#include "update/updater.h"

#include <sodium.h>

#include "update/minisign.h"

namespace nv::update {
namespace fs = std::filesystem;

Result<std::optional<Manifest>> check_for_update(const AppConfig& config, const UpdateSettings& settings) {
  // Configuration errors are reported before any network traffic.
  if (settings.public_key.empty()) return fail("检查更新失败：未配置更新签名公钥");
  if (auto key = parse_key_setting(settings.public_key); !key) return fail("检查更新失败：" + key.error());
  if (settings.manifest_url.empty()) return fail("检查更新失败：未配置更新地址");
  auto text = download_text(config, settings.manifest_url);
  if (!text) return fail("检查更新失败：" + text.error());
  auto manifest = parse_manifest(*text);
  if (!manifest) return fail("检查更新失败：" + manifest.error());
  // The signature is only decoded here, not verified, but a malformed one fails the check even
  // when no newer version exists.
  if (auto sig = parse_signature_setting(manifest->signature); !sig) return fail("检查更新失败：" + sig.error());
  // A version that is not newer gives success with an empty optional, meaning no update.
  if (!is_newer(manifest->version, config.version)) return std::optional<Manifest>();
  return std::optional<Manifest>(std::move(*manifest));
}

Status verify_and_install(const UpdateSettings& settings, const Manifest& manifest, const Installation& installation,
                          const fs::path& package) {
  // Key and signature are parsed again rather than carried over from the check, so this also works
  // for a package file passed in on its own.
  auto key = parse_key_setting(settings.public_key);
  if (!key) return fail("更新包签名校验失败：" + key.error());
  auto sig = parse_signature_setting(manifest.signature);
  if (!sig) return fail("更新包签名校验失败：" + sig.error());
  if (auto verified = verify_file(*key, *sig, package); !verified)
    return fail("更新包签名校验失败：" + verified.error());
  return install_package(installation, package, manifest.version);
}

Status download_and_install(const AppConfig& config, const UpdateSettings& settings, const Manifest& manifest,
                            const std::optional<Installation>& installation, const InstallEvents& events) {
  if (!installation) return fail(kNotUpdatable);
  [[maybe_unused]] const int ready = sodium_init();
  // Six random bytes become 12 hex digits, and `hex` holds 13 for the terminating NUL; the random
  // name keeps downloads in the same root from clashing.
  unsigned char nonce[6];
  randombytes_buf(nonce, sizeof nonce);
  char hex[13];
  sodium_bin2hex(hex, sizeof hex, nonce, sizeof nonce);
  const fs::path package = installation->root / (std::string(".download-") + hex + ".tar.gz");
  // The destructor deletes the package after install_package returns, on success as well as on
  // failure.
  struct Cleanup {
    fs::path file;
    ~Cleanup() {
      std::error_code ec;
      fs::remove(file, ec);
    }
  } cleanup{package};

  if (auto got = download_to_file(config, manifest.url, package, DownloadLimits{}, events.download); !got)
    return fail("下载更新失败：" + got.error());
  // The downloaded callback is optional.
  if (events.downloaded) events.downloaded();
  return verify_and_install(settings, manifest, *installation, package);
}

}  // namespace nv::update
