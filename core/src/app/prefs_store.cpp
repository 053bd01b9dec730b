/*
 * Finds, loads and saves the preferences file and serves the get and set commands over it.
 * load_prefs reads prefs.json from the config folder, keeps default AppPrefs when any step yields
 * nothing, and publishes the result in core.prefs, which app_prefs_get reads. app_prefs_set edits
 * core.prefs first, then writes that copy through save_prefs.
 */
#include "app/prefs_store.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "app/core.h"
#include "base/log.h"

namespace nv {
namespace fs = std::filesystem;

std::optional<fs::path> prefs_path(const Folders& folders) {
  // With no config folder there is no file: load_prefs keeps defaults and app_prefs_set fails with
  // kNoConfigFolder.
  if (!folders.config) return std::nullopt;
  return *folders.config / "prefs.json";
}

namespace {

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

AppPrefs load_prefs(Core& core) {
  AppPrefs prefs;
  if (auto path = prefs_path(core.folders))
    if (auto doc = read_json_file(*path, kPrefsJson, *log::app()))
      if (auto parsed = prefs_from_json(*doc)) prefs = *parsed;
  // Stored even when it is the defaults, so core.prefs always matches what is returned.
  core.prefs.set(prefs);
  return prefs;
}

Status save_prefs(const fs::path& path, const AppPrefs& prefs) {
  // Written beside the target and renamed over it, so a failed write never
  // leaves a half-written prefs.json behind.
  const fs::path temp = path.string() + ".tmp";
  const std::string text = format_prefs(prefs);
  {
    // errno is cleared so an earlier call's value is not reported; EIO is used when the stream
    // failed without setting errno.
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return fail(errno_text(errno ? errno : EIO));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // close flushes, so checking after it catches write and flush failures; the target is
    // untouched.
    if (!out) {
      const int error = errno ? errno : EIO;
      std::error_code ignored;
      fs::remove(temp, ignored);
      return fail(errno_text(error));
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    return fail(ec.message());
  }
  return ok_status();
}

CommandResult app_prefs_get(Core& core) { return prefs_to_json(core.prefs.get()); }

CommandResult app_prefs_set(Core& core, std::optional<bool> hide_on_start, std::optional<std::string> close_action) {
  // Only the given fields change: hide_on_start true with no close_action sets just hideOnStart,
  // and the change stays even if the save fails.
  const AppPrefs updated = core.prefs.with([&](AppPrefs& prefs) {
    if (hide_on_start) prefs.hideOnStart = *hide_on_start;
    if (close_action) prefs.closeAction = std::move(*close_action);
    return prefs;
  });
  auto path = prefs_path(core.folders);
  if (!path) return fail(kNoConfigFolder);
  std::error_code ignored;
  // Errors are ignored here; a folder that still is missing shows up as save_prefs failing to open
  // the temporary file.
  fs::create_directories(path->parent_path(), ignored);
  if (auto saved = save_prefs(*path, updated); !saved) return fail(saved.error());
  return Json(nullptr);
}

}  // namespace nv
