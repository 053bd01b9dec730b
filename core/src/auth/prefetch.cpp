/*
 * Warms the session's read cache with the console's first-page requests and routes the page's own
 * API calls through it. prefetch_first_page plans each read with the session key, registers it
 * under its read_key, and posts the blocking send to workers, which settles the entry;
 * send_api_call later takes that entry by the same key or sends the request itself.
 */
#include "auth/prefetch.h"

namespace nv::auth {
namespace {

// The page's service client: axios with its default Accept, no body on a GET,
// its default time-out of 10 s.
Json page_read(std::string_view api_base, std::string_view path) {
  return Json{{"url", std::string(api_base) + std::string(path)},
              {"method", "GET"},
              {"headers", {{"Accept", "application/json, text/plain, */*"}}},
              {"body", nullptr},
              {"timeoutMs", 10000}};
}

}  // namespace

std::vector<FirstPageRead> first_page_reads(std::string_view api_base) {
  while (!api_base.empty() && api_base.back() == '/') api_base.remove_suffix(1);
  // The user record is started for two asks: the frame's and the home page's.
  return {{page_read(api_base, "/user/userInfo"), 2},
          {page_read(api_base, "/user/dashChart")},
          {page_read(api_base, "/user/dashData")},
          {page_read(api_base, "/user/tunnel/list")},
          {page_read(api_base, "/user/tunnel/nodeView")}};
}

void prefetch_first_page(Session& session, const AppConfig& config, BlockingWorkers& workers) {
  const auto key = session.key.get();
  if (!key) return;
  for (const auto& [args, asks] : first_page_reads(config.api_base)) {
    auto call = plan_api_request(args, config.service_domain, key);
    if (!call) continue;
    const std::string read = read_key(call->request);
    auto flight = session.reads.begin(read, asks);
    if (!flight) continue;
    // config is copied and the planned call moved in, so the task does not depend on this frame;
    // reads is captured by reference, so the session must outlive the worker.
    auto send = [&reads = session.reads, config, planned = std::move(*call), read, flight] {
      reads.settle(read, flight, perform_api_call(config, planned));
    };
    // A failed post settles the flight with the error at once, which erases the entry so the
    // page's request goes out itself.
    if (auto posted = workers.post(std::move(send)); !posted) session.reads.settle(read, flight, fail(posted.error()));
  }
}

boost::asio::awaitable<Result<HttpResponse>> send_api_call(BlockingWorkers& workers, ReadCache& reads, AppConfig config,
                                                           ApiCall call) {
  if (call.request.method != "GET") {
    // A write may change what reads return, so every kept read is dropped first.
    reads.drop_all();
  } else if (auto flight = reads.take(read_key(call.request))) {
    auto kept = co_await answer_of(std::move(flight));
    // A failed or non-2xx kept answer falls through to a fresh send.
    if (worth_keeping(kept)) co_return kept;
  }
  // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
  auto send = [config = std::move(config), planned = std::move(call)] { return perform_api_call(config, planned); };
  co_return co_await run_blocking(workers, std::move(send));
}

}  // namespace nv::auth
