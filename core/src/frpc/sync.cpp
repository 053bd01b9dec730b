#include "frpc/sync.h"

#include <cctype>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "app/blocking.h"
#include "app/core.h"
#include "app/log.h"
#include "auth/egress.h"
#include "auth/http_client.h"
#include "auth/logout.h"
#include "auth/session_store.h"
#include "frpc/files.h"
#include "frpc/supervisor.h"

namespace nv::frpc {

namespace {

// Length of the Unicode white-space character that starts `text`, or 0.
std::size_t leading_space_length(std::string_view text) {
  const auto c = static_cast<unsigned char>(text[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  if (text.size() >= 2 && c == 0xc2) {
    const auto d = static_cast<unsigned char>(text[1]);
    if (d == 0x85 || d == 0xa0) return 2;
  }
  if (text.size() >= 3) {
    const auto b1 = static_cast<unsigned char>(text[1]);
    const auto b2 = static_cast<unsigned char>(text[2]);
    if (c == 0xe1 && b1 == 0x9a && b2 == 0x80) return 3;                 // U+1680
    if (c == 0xe2 && b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) return 3;  // U+2000..200A, 2028, 2029, 202F
    if (c == 0xe2 && b1 == 0x81 && b2 == 0x9f) return 3;                 // U+205F
    if (c == 0xe3 && b1 == 0x80 && b2 == 0x80) return 3;                 // U+3000
  }
  return 0;
}

// Length of the Unicode white-space character that ends `text`, or 0.
std::size_t trailing_space_length(std::string_view text) {
  for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
    const auto tail = text.substr(text.size() - n);
    if (leading_space_length(tail) == n) return n;
  }
  return 0;
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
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

bool signed_in(Core& core) {
  const auto key = auth::current_secret_key(core);
  return key.has_value();
}

struct ConfigAnswer {
  std::uint16_t status = 0;
  std::string body;
};

// Blocks on the network; runs on a blocking worker.
Result<ConfigAnswer> fetch_config(const AppConfig& config, const std::string& url, const std::string& tunnel_id,
                                  const std::string& key) {
  auto client = auth::build_http_client(config, kConfigTimeoutMs);
  if (!client) return fail(client.error());
  auth::HttpRequest request{"GET", url + "?tunnel_id=" + percent_encode(tunnel_id), {{"Authorization", key}}, {}};
  auto result = client->send(request);
  if (auto* error = std::get_if<auth::HttpError>(&result))
    return fail((error->stage == auth::HttpStage::Send ? "请求失败：" : "读取响应失败：") + error->text);
  auto& response = std::get<auth::HttpResponse>(result);
  return ConfigAnswer{response.status, std::move(response.body)};
}

}  // namespace

// One tunnel's sync while it runs: the result once known, and the syncs that joined it.
struct SyncInFlight {
  std::mutex mutex;
  std::optional<Status> result;
  std::vector<std::function<void(const Status&)>> joiners;
};

namespace {

// Resumes the joiners with `result`; later joiners no longer find the flight.
void settle(Core& core, const std::string& tunnel_id, const std::shared_ptr<SyncInFlight>& flight, const Status& result) {
  core.frpc.syncs.with([&](auto& syncs) {
    if (auto it = syncs.find(tunnel_id); it != syncs.end() && it->second == flight) syncs.erase(it);
  });
  std::vector<std::function<void(const Status&)>> joiners;
  {
    std::lock_guard lock(flight->mutex);
    flight->result = result;
    joiners.swap(flight->joiners);
  }
  for (auto& resume : joiners) resume(result);
}

// Waits for the flight's result, on the awaiting coroutine's own executor.
boost::asio::awaitable<Status> join(std::shared_ptr<SyncInFlight> flight) {
  auto initiate = [](auto handler, std::shared_ptr<SyncInFlight> flight) {
    using Handler = decltype(handler);
    auto executor = boost::asio::get_associated_executor(handler);
    auto held = std::make_shared<Handler>(std::move(handler));
    auto work = std::make_shared<boost::asio::executor_work_guard<decltype(executor)>>(boost::asio::make_work_guard(executor));
    auto resume = [held, work](const Status& result) {
      boost::asio::post(work->get_executor(), [held, work, result]() mutable {
        work->reset();
        std::move (*held)(std::move(result));
      });
    };
    std::unique_lock lock(flight->mutex);
    if (flight->result) {
      const Status known = *flight->result;
      lock.unlock();
      resume(known);
      return;
    }
    flight->joiners.push_back(std::move(resume));
  };
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void(Status)>(std::move(initiate),
                                                                                          boost::asio::use_awaitable, std::move(flight));
}

boost::asio::awaitable<Status> fetch_write_and_start(Core& core, const std::string& tunnel_id, const std::string& base_url);

}  // namespace

std::string tunnel_config_url(std::string_view base_url) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  return std::string(base_url) + "/user/tunnel/config";
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty())
    if (auto n = leading_space_length(text)) text.remove_prefix(n);
    else break;
  while (!text.empty())
    if (auto n = trailing_space_length(text)) text.remove_suffix(n);
    else break;
  return text;
}

Result<std::string> read_config_answer(const std::string& tunnel_id, std::string_view body) {
  const auto text = trim_unicode_space(body);
  if (text.empty()) return fail("后端返回的 frpc 配置为空");
  if (text.front() != '{') return std::string(text);
  const Json envelope = Json::parse(text, nullptr, false);
  if (envelope.is_discarded()) return std::string(text);
  const Json* code = envelope.is_object() && envelope.contains("code") ? &envelope["code"] : nullptr;
  if (code && code->is_number_integer() && (*code == 30001 || *code == 30005)) {
    log::frpc()->warn("[frpc] sync 会话失效 tunnel={} code={}", tunnel_id, code->get<long long>());
    return fail(kSessionExpired);
  }
  std::string message = "拉取配置失败";
  if (envelope.is_object() && envelope.contains("msg") && envelope["msg"].is_string())
    message = envelope["msg"].get<std::string>();
  log::frpc()->error("[frpc] sync 被后端拒绝 tunnel={} msg={}", tunnel_id, message);
  return fail(message);
}

boost::asio::awaitable<Status> sync_tunnel(Core& core, std::string tunnel_id, std::string base_url) {
  std::shared_ptr<SyncInFlight> flight;
  const bool joined = core.frpc.syncs.with([&](auto& syncs) {
    auto& slot = syncs[tunnel_id];
    const bool running = slot != nullptr;
    if (!running) slot = std::make_shared<SyncInFlight>();
    flight = slot;
    return running;
  });
  if (joined) {
    log::frpc()->info("[frpc] sync 已在进行，本次请求并入 tunnel={}", tunnel_id);
    co_return co_await join(std::move(flight));
  }
  // Settled on every way out, so joiners never wait on a sync that is gone.
  struct Settle {
    Core& core;
    const std::string& tunnel_id;
    std::shared_ptr<SyncInFlight> flight;
    std::optional<Status> result;
    ~Settle() { settle(core, tunnel_id, flight, result.value_or(fail("同步已中断"))); }
  } settle_on_exit{core, tunnel_id, flight, std::nullopt};
  settle_on_exit.result = co_await fetch_write_and_start(core, tunnel_id, base_url);
  co_return *settle_on_exit.result;
}

namespace {

boost::asio::awaitable<Status> fetch_write_and_start(Core& core, const std::string& tunnel_id, const std::string& base_url) {
  const std::string url = tunnel_config_url(base_url);
  log::frpc()->info("[frpc] sync 拉取配置 tunnel={}", tunnel_id);
  if (auto allowed = auth::check_egress(url, core.config.service_domain); !allowed) co_return allowed;
  const auto key = auth::current_secret_key(core);
  if (!key || key->empty()) co_return fail("未登录或登录已失效");

  // Named, not a temporary of the co_await: GCC 12 destroys those twice.
  auto fetch = [config = core.config, url, tunnel_id, key = *key] { return fetch_config(config, url, tunnel_id, key); };
  auto answer = co_await run_blocking(core.runtime.blocking, std::move(fetch));
  if (!answer) co_return fail(answer.error());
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

  if (!signed_in(core)) {
    log::frpc()->warn("[frpc] sync 期间检测到已登出，取消本次启动 tunnel={}", tunnel_id);
    co_return fail("已登出，已取消本次启动");
  }
  if (auto written = write_tunnel_config(core.folders, tunnel_id, *config_text); !written)
    co_return fail(written.error());
  log::frpc()->info("[frpc] sync 配置已落盘 tunnel={}，启动中…", tunnel_id);

  Status started = restart_agent(core, tunnel_id);
  if (!signed_in(core)) {
    log::frpc()->warn("[frpc] sync 完成后检测到已登出，回收本次启动 tunnel={}", tunnel_id);
    auth::logout_cleanup(core);
  }
  co_return started;
}

}  // namespace

}  // namespace nv::frpc
