#include "frpc/autostart.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <cstring>
#include <fstream>
#include <system_error>

#include "app/json.h"

namespace nv::frpc {
namespace {

std::vector<std::string> parse_autostart(const std::string& text) {
  // Strict: anything but an array of strings is someone else's file, not a list.
  // The parser would skip a byte-order mark, which is no white space.
  if (text.starts_with("\xEF\xBB\xBF")) return {};
  Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return {};
  std::vector<std::string> ids;
  for (const auto& item : doc) {
    if (!item.is_string()) return {};
    ids.push_back(item.get<std::string>());
  }
  return ids;
}

// Plain C reads: a folder where the file belongs fails here instead of throwing.
std::optional<std::string> read_text(const std::filesystem::path& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return std::nullopt;
  return text;
}

Status write_autostart(const std::filesystem::path& path, const std::vector<std::string>& ids) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return fail(ec.message());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(std::strerror(errno));
  out << Json(ids).dump(-1, ' ', false, Json::error_handler_t::replace);
  out.close();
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
  auto text = read_text(*path);
  if (!text) return {};
  return parse_autostart(*text);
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
