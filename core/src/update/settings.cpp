/*
 * Builds the update settings from values fixed at build time. In the dev profile, when the build
 * carries no public key, the key file is read from a path named by an environment variable or from
 * a fixed place under the user's cache folder, then Base64-encoded into the setting's form.
 */
#include "update/settings.h"

#include <sodium.h>

#include <fstream>
#include <sstream>

namespace nv::update {
namespace fs = std::filesystem;
namespace {

#ifdef NV_PROFILE_DEV
// Returns empty on any failure, which leaves the setting without a key. sodium_base64_encoded_len
// counts the terminating NUL, and the final resize drops it.
std::string key_setting_from_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  const std::string raw = text.str();
  if (raw.empty() || sodium_init() < 0) return {};
  std::string out(sodium_base64_encoded_len(raw.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}
#endif

}  // namespace

UpdateSettings load_update_settings(const platform::EnvLookup& env) {
  UpdateSettings settings{NV_UPDATE_MANIFEST_URL, NV_UPDATE_PUBLIC_KEY};
#ifdef NV_PROFILE_DEV
  // The dev profile's key pair belongs to the stand-in service, which makes it on its first start.
  if (settings.public_key.empty()) {
    // A non-empty variable wins; the cache path is tried only when the variable is unset or empty
    // and a cache root is known.
    if (auto file = env("NV_DEV_UPDATE_KEY"); file && !file->empty())
      settings.public_key = key_setting_from_file(fs::path(*file));
    else if (auto cache = platform::user_roots(env).cache)
      settings.public_key = key_setting_from_file(*cache / "norvane-devservice" / "update" / "minisign.pub");
  }
#else
  (void)env;
#endif
  return settings;
}

}  // namespace nv::update
