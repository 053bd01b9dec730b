/*
 * Maps tunnel ids to their configuration and log files under the app's folders, and turns the
 * supervisor's status, proxy and log events into JSON for the console window. Every file name
 * comes from tunnel_file_stem, so paths derived by separate calls for one id agree.
 */
#include "frpc/files.h"

#include <openssl/evp.h>

#include <fstream>
#include <system_error>

#include "base/events.h"

namespace nv::frpc {

namespace fs = std::filesystem;

std::string tunnel_file_stem(std::string_view tunnel_id) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The stem is the first 8 bytes of the id's SHA-256 written as 16 lowercase hex characters;
  // equal ids give equal stems, and two different ids share files only if those 64 bits match.
  EVP_Digest(tunnel_id.data(), tunnel_id.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string stem;
  for (int i = 0; i < 8; ++i) {
    stem += kHex[digest[i] >> 4];
    stem += kHex[digest[i] & 0x0f];
  }
  return stem;
}

Result<fs::path> tunnel_config_folder(const Folders& folders) {
  if (!folders.config) return fail("无法定位配置目录");
  return *folders.config / "frpc";
}

Result<fs::path> tunnel_config_path(const Folders& folders, std::string_view tunnel_id) {
  auto folder = tunnel_config_folder(folders);
  if (!folder) return fail(folder.error());
  return *folder / (tunnel_file_stem(tunnel_id) + ".toml");
}

Result<fs::path> write_tunnel_config(const Folders& folders, std::string_view tunnel_id, std::string_view text) {
  auto path = tunnel_config_path(folders, tunnel_id);
  if (!path) return path;
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return fail(ec.message());
  std::ofstream out(*path, std::ios::binary | std::ios::trunc);
  if (!out) return fail(std::error_code(errno, std::generic_category()).message());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // EIO is used when close failed with errno left at 0, so the message is never empty.
  if (!out) return fail(std::error_code(errno ? errno : EIO, std::generic_category()).message());
  return path;
}

Result<fs::path> tunnel_log_folder(const Folders& folders) {
  auto folder = folders.tunnel_logs();
  if (!folder) return fail("无法定位日志目录");
  return *folder;
}

Result<fs::path> tunnel_log_path(const Folders& folders, std::string_view tunnel_id) {
  auto folder = tunnel_log_folder(folders);
  if (!folder) return folder;
  return *folder / (tunnel_file_stem(tunnel_id) + ".log");
}

fs::path older_log_path(const fs::path& log_path) {
  fs::path older = log_path;
  // Appends to the file name itself: "ab.log" becomes "ab.log.1", not a new path component.
  older += ".1";
  return older;
}

namespace {
// An absent detail or cause becomes JSON null, so both keys are always present in the status
// payload.
Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }
}  // namespace

Json to_json(const StatusEvent& e) {
  return Json{{"tunnelId", e.tunnel_id}, {"status", e.status}, {"detail", text_or_null(e.detail)},
              {"cause", text_or_null(e.cause)}};
}

Json to_json(const ProxiesEvent& e) {
  Json proxies = Json::object();
  // Each proxy name becomes a key holding its boolean; the source is a map, so no name appears
  // twice.
  for (const auto& [name, started] : e.proxies) proxies[name] = started;
  return Json{{"tunnelId", e.tunnel_id}, {"proxies", proxies}};
}

Json to_json(const LogEvent& e) {
  return Json{{"tunnelId", e.tunnel_id}, {"t", e.t}, {"lv", e.lv}, {"m", e.m}};
}

void send_console_event(EventSink& events, const std::string& name, const Json& payload) {
  try {
    events.emit_to(kConsoleWindow, name, payload);
  } catch (...) {
    // A window that cannot take the event must not stop a watcher.
  }
}

}  // namespace nv::frpc
