#include "frpc/autostart.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/json.h"

namespace nv::frpc {
namespace {

std::vector<std::string> parse_autostart(const std::string& text) {
  // Strict: anything but an array of strings is someone else's file, not a list.
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return {};
  std::vector<std::string> ids;
  for (const auto& item : doc) {
    if (!item.is_string()) return {};
    ids.push_back(item.get<std::string>());
  }
  return ids;
}

Status write_autostart(const std::filesystem::path& path, const std::vector<std::string>& ids) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail("创建配置目录失败：" + ec.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(std::string("保存自启列表失败：") + std::strerror(errno));
  out << Json(ids).dump(-1, ' ', false, Json::error_handler_t::replace);
  out.close();
  if (!out) return fail(std::string("保存自启列表失败：") + std::strerror(errno));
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
  std::ifstream in(*path, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {};
  return parse_autostart(text);
}

Status set_autostart(const Folders& folders, const std::string& tunnel_id, bool on) {
  auto ids = read_autostart_list(folders);
  const bool listed = std::find(ids.begin(), ids.end(), tunnel_id) != ids.end();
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
