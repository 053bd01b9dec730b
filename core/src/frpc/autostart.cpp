/*
 * Keeps the ordered list of tunnel ids to start automatically as a JSON array of strings in the
 * configuration folder. set_autostart reads the current list through read_autostart_list, changes
 * it in memory and rewrites the whole file with write_autostart; a file that cannot be used reads
 * as an empty list rather than as an error.
 */
#include "frpc/autostart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "base/json_file.h"
#include "base/log.h"

namespace nv::frpc {

std::vector<std::string> autostart_ids(const Json& doc) {
  // Strict: anything but an array of strings is someone else's file, not a list.
  if (!doc.is_array()) return {};
  std::vector<std::string> ids;
  for (const auto& item : doc) {
    // One non-string item discards the whole list, not just that item; duplicate ids are kept as
    // read.
    if (!item.is_string()) return {};
    ids.push_back(item.get<std::string>());
  }
  return ids;
}

namespace {

Status write_autostart(const std::filesystem::path& path, const std::vector<std::string>& ids) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail(ec.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(std::strerror(errno));
  // Compact output that keeps non-ASCII text as it is; invalid UTF-8 in an id is replaced instead
  // of throwing.
  out << Json(ids).dump(-1, ' ', false, Json::error_handler_t::replace);
  out.close();
  // close can fail with errno left at 0; EIO then still gives a non-empty message.
  if (!out) return fail(std::strerror(errno ? errno : EIO));
  return ok_status();
}

}  // namespace

Result<std::filesystem::path> autostart_path(const Folders& folders) {
  if (!folders.config) return fail("无法定位配置目录");
  return *folders.config / "autostart.json";
}

std::vector<std::string> read_autostart_list(const Folders& folders) {
  auto path = autostart_path(folders);
  if (!path) return {};
  auto doc = read_json_file(*path, kAutostartJson, *log::frpc(), "[frpc] ");
  return doc ? autostart_ids(*doc) : std::vector<std::string>{};
}

Status set_autostart(const Folders& folders, const std::string& tunnel_id, bool on) {
  auto ids = read_autostart_list(folders);
  const bool listed = std::find(ids.begin(), ids.end(), tunnel_id) != ids.end();
  // No write when the list is already in the wanted state, so turning off an unlisted id succeeds
  // even without a configuration folder.
  if (listed == on) return ok_status();
  if (on) {
    ids.push_back(tunnel_id);
  } else {
    std::erase(ids, tunnel_id);
  }
  auto path = autostart_path(folders);
  if (!path) return fail(path.error());
  return write_autostart(*path, ids);
}

}  // namespace nv::frpc
