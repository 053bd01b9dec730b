/*
 * Fetches one tunnel's configuration from the service, writes it and restarts its agent, merging
 * concurrent syncs of the same tunnel. The first sync places a SyncInFlight in registry.syncs, and
 * later ones await that flight's answer. A guard object answers the flight on every way out of the
 * first sync and removes the registry slot only if it still holds that flight. The HTTP request
 * runs on a blocking worker from values it captured by copy, and the reply is sorted by status
 * before anything is written.
 */
#include "frpc/sync.h"

#include <cctype>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "base/flight.h"
#include "base/blocking.h"
#include "base/config.h"
#include "base/log.h"
#include "base/runtime.h"
#include "auth/egress.h"
#include "auth/http_client.h"
#include "auth/session_store.h"
#include "frpc/files.h"
#include "frpc/lifecycle.h"
#include "frpc/supervisor.h"

namespace nv::frpc {

namespace {

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Keeps unreserved characters and writes every other byte as %XX in upper-case hex: a space
    // becomes "%20", '/' (0x2F) becomes "%2F". Taking each byte as unsigned char keeps isalnum
    // defined for bytes above 0x7F.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

bool signed_in(const auth::Session& session) {
  const auto key = auth::current_secret_key(session);
  // Any key counts, even an empty one; fetch_write_and_start also rejects an empty key before
  // sending.
  return key.has_value();
}

struct ConfigAnswer {
  std::uint16_t status = 0;
  std::string body;
};

// Blocks on the network; runs on a blocking worker.
Result<ConfigAnswer> fetch_config(const AppConfig& config, const std::string& url, const std::string& tunnel_id,
                                  const std::string& key) {
  // The client gets kConfigTimeoutMs, 15000 ms, for the request.
  auto client = auth::build_http_client(config, kConfigTimeoutMs);
  if (!client) return fail(client.error());
  // Only the tunnel id goes into the query; the key goes as the Authorization header exactly as
  // stored.
  auth::HttpRequest request{"GET", url + "?tunnel_id=" + percent_encode(tunnel_id), {{"Authorization", key}}, {}};
  auto result = client->send(request);
  if (auto* error = std::get_if<auth::HttpError>(&result))
    return fail((error->stage == auth::HttpStage::Send ? "请求失败：" : "读取响应失败：") + error->text);
  auto& response = std::get<auth::HttpResponse>(result);
  // Every HTTP status comes back as an answer; the caller decides which ones succeed.
  return ConfigAnswer{response.status, std::move(response.body)};
}

}  // namespace

// One tunnel's sync while it runs: the result once known, and the syncs that joined it.
struct SyncInFlight : Flight<Status> {};

namespace {

// Resumes the joiners with `result`; later joiners no longer find the flight.
void settle(FrpcRegistry& registry, const std::string& tunnel_id, const std::shared_ptr<SyncInFlight>& flight,
            const Status& result) {
  registry.syncs.with([&](auto& syncs) {
    // Erases the slot only if it still holds this flight.
    if (auto it = syncs.find(tunnel_id); it != syncs.end() && it->second == flight) syncs.erase(it);
  });
  // Answered after the erase, so a sync arriving from then on starts its own fetch instead of
  // joining a finished one.
  flight->answer(result);
}

boost::asio::awaitable<Status> fetch_write_and_start(Supervision s, const auth::Session& session,
                                                     const std::string& tunnel_id, const std::string& base_url);

}  // namespace

std::string tunnel_config_url(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return std::string(base_url) + "/user/tunnel/config";
}

boost::asio::awaitable<Status> sync_tunnel(Supervision s, const auth::Session& session, std::string tunnel_id,
                                           std::string base_url) {
  std::shared_ptr<SyncInFlight> flight;
  const bool joined = s.registry.syncs.with([&](auto& syncs) {
    // operator[] creates an empty slot; a null slot means no sync is running for this tunnel.
    auto& slot = syncs[tunnel_id];
    const bool running = slot != nullptr;
    if (!running) slot = std::make_shared<SyncInFlight>();
    flight = slot;
    return running;
  });
  if (joined) {
    log::frpc()->info("[frpc] sync 已在进行，本次请求并入 tunnel={}", tunnel_id);
    // A joiner only waits and returns the first sync's status; it never fetches.
    co_return co_await answer_of(std::move(flight));
  }
  // Settled on every way out, so joiners never wait on a sync that is gone.
  struct Settle {
    FrpcRegistry& registry;
    const std::string& tunnel_id;
    std::shared_ptr<SyncInFlight> flight;
    std::optional<Status> result;
    // If the coroutine ends before a result is stored, joiners still get a failure instead of
    // waiting for ever.
    ~Settle() { settle(registry, tunnel_id, flight, result.value_or(fail("同步已中断"))); }
  } settle_on_exit{s.registry, tunnel_id, flight, std::nullopt};
  settle_on_exit.result = co_await fetch_write_and_start(s, session, tunnel_id, base_url);
  co_return *settle_on_exit.result;
}

namespace {

boost::asio::awaitable<Status> fetch_write_and_start(Supervision s, const auth::Session& session,
                                                     const std::string& tunnel_id, const std::string& base_url) {
  const std::string url = tunnel_config_url(base_url);
  log::frpc()->info("[frpc] sync 拉取配置 tunnel={}", tunnel_id);
  // The URL is checked against the service domain before the key is even read.
  if (auto allowed = auth::check_egress(url, s.config.service_domain); !allowed) co_return allowed;
  const auto key = auth::current_secret_key(session);
  if (!key || key->empty()) co_return fail("未登录或登录已失效");

  // Named, not a temporary of the co_await: GCC 12 destroys those twice.
  auto fetch = [config = s.config, url, tunnel_id, key = *key] { return fetch_config(config, url, tunnel_id, key); };
  auto answer = co_await run_blocking(s.runtime.blocking, std::move(fetch));
  if (!answer) co_return fail(answer.error());
  // 401 and 403 both map to kSessionExpired; any other status that is not 200 reports its HTTP
  // code.
  if (answer->status == 401 || answer->status == 403) {
    log::frpc()->warn("[frpc] sync 鉴权失败 tunnel={} http={}", tunnel_id, answer->status);
    co_return fail(kSessionExpired);
  }
  if (answer->status != 200) {
    log::frpc()->error("[frpc] sync 拉取配置失败 tunnel={} http={}", tunnel_id, answer->status);
    co_return fail("拉取配置失败（HTTP " + std::to_string(answer->status) + "）");
  }
  auto config_text = read_config_answer(tunnel_id, answer->body);
  if (!config_text) co_return fail(config_text.error());

  // Checked before writing, so a sign-out during the fetch leaves the disk and the agent
  // untouched.
  if (!signed_in(session)) {
    log::frpc()->warn("[frpc] sync 期间检测到已登出，取消本次启动 tunnel={}", tunnel_id);
    co_return fail("已登出，已取消本次启动");
  }
  if (auto written = write_tunnel_config(s.folders, tunnel_id, *config_text); !written)
    co_return fail(written.error());
  log::frpc()->info("[frpc] sync 配置已落盘 tunnel={}，启动中…", tunnel_id);

  // Restarts whether or not the agent was running, and resets its reconnect count.
  Status started = restart_agent(s, tunnel_id);
  // A sign-out during the start triggers the cleanup, but the start's own status is still
  // returned.
  if (!signed_in(session)) {
    log::frpc()->warn("[frpc] sync 完成后检测到已登出，回收本次启动 tunnel={}", tunnel_id);
    clean_up_after_sign_out(s);
  }
  co_return started;
}

}  // namespace

}  // namespace nv::frpc
