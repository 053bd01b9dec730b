/*
 * Downloads over https with libcurl and follows redirects by hand, so each hop's URL passes
 * check_egress before a fresh handle fetches it. The receive callback passes only a 200 response's
 * body to the caller's sink. It enforces the byte limit from Content-Length and from the running
 * count, and records why it stopped. download turns curl's result, the status and the length check
 * into one Status; download_to_file and download_text supply a file or a string as the sink.
 */
#include "update/download.h"

#include <curl/curl.h>

#include <fstream>
#include <memory>
#include <mutex>

#include "auth/connection_pool.h"
#include "auth/egress.h"

namespace nv::update {
namespace {

struct CurlFree {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

// Per-hop state shared with receive through CURLOPT_WRITEDATA; a non-empty `refusal` means receive
// aborted the transfer.
struct Transfer {
  CURL* handle = nullptr;
  const DownloadLimits* limits = nullptr;
  const DownloadEvents* events = nullptr;
  const std::function<bool(const char*, std::size_t)>* sink = nullptr;
  bool started = false;
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  std::string refusal;
};

long status_of(CURL* h) {
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

size_t receive(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Bodies of redirects and errors are not the package.
  if (status_of(t->handle) != 200) return n;
  if (!t->started) {
    t->started = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) t->total = static_cast<std::uint64_t>(length);
    // Refuses before writing anything: under the 1 MiB manifest limit, a declared length of 2 MiB
    // stops at the first chunk.
    if (t->total && *t->total > t->limits->max_bytes) {
      t->refusal = "文件过大";
      return CURL_WRITEFUNC_ERROR;
    }
    if (t->events->started) t->events->started(t->total);
  }
  t->received += n;
  // Also catches a body with no Content-Length, or one longer than it declared.
  if (t->received > t->limits->max_bytes) {
    t->refusal = "文件过大";
    return CURL_WRITEFUNC_ERROR;
  }
  if (!(*t->sink)(data, n)) {
    t->refusal = "无法写入临时文件";
    return CURL_WRITEFUNC_ERROR;
  }
  if (t->events->progress) t->events->progress(n);
  return n;
}

// The user reads these; curl's own texts are English.
std::string transfer_failure(CURLcode code, const char* detail) {
  switch (code) {
    case CURLE_PARTIAL_FILE:
      return "下载不完整";
    case CURLE_GOT_NOTHING:
      return "服务器没有返回数据";
    case CURLE_OPERATION_TIMEDOUT:
      return "下载超时";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return std::string("无法连接下载服务器：") + (detail[0] ? detail : curl_easy_strerror(code));
    default:
      return detail[0] ? detail : curl_easy_strerror(code);
  }
}

void init_curl_once() {
  static std::once_flag once;
  // call_once runs curl_global_init exactly once, however many downloads start and from whichever
  // thread comes first.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Status download(const AppConfig& config, const std::string& first_url, const DownloadLimits& limits,
                const std::function<bool(const char*, std::size_t)>& sink, const DownloadEvents& events) {
  init_curl_once();
  std::string url = first_url;
  for (int hop = 0;; ++hop) {
    if (auto allowed = auth::check_egress(url, config.service_domain); !allowed) return fail(allowed.error());
    std::unique_ptr<CURL, CurlFree> handle(curl_easy_init());
    CURL* h = handle.get();
    if (!h) return fail("无法创建下载连接");
    Transfer t;
    t.handle = h;
    t.limits = &limits;
    t.events = &events;
    t.sink = &sink;
    char error_text[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Only https is allowed, and curl never follows Location itself; the loop below does, after
    // checking the next URL.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limits.connect_timeout_ms);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limits.total_timeout_ms);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.stall_seconds);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
#ifdef NV_PROFILE_DEV
    // The stand-in's download host is signed by its own CA.
    if (config.dev_ca_file) curl_easy_setopt(h, CURLOPT_CAINFO, config.dev_ca_file->c_str());
#endif
    const CURLcode code = auth::perform_pooled(h);
    // Checked first: a refusal surfaces from curl as a write error, which would hide the reason.
    if (!t.refusal.empty()) return fail(t.refusal);
    if (code != CURLE_OK) return fail(transfer_failure(code, error_text));
    const long status = status_of(h);
    if (status >= 300 && status < 400) {
      char* next = nullptr;
      curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
      // Refuses a 3xx with no Location, or one past the hop limit: with max_redirects 5, five
      // redirects are followed and a sixth fails.
      if (!next || hop >= limits.max_redirects) return fail("重定向过多或无效");
      url = next;
      continue;
    }
    if (status != 200) return fail("服务器返回 HTTP " + std::to_string(status));
    // An empty 200 body never reaches receive, so listeners still get `started`, with a total of
    // 0.
    if (!t.started && events.started) events.started(std::optional<std::uint64_t>(0));
    // A body shorter than its Content-Length counts as incomplete even when curl reports success.
    if (t.total && t.received != *t.total) return fail("下载不完整");
    return ok_status();
  }
}

Status download_to_file(const AppConfig& config, const std::string& url, const std::filesystem::path& file,
                        const DownloadLimits& limits, const DownloadEvents& events) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return fail("无法创建临时文件");
  auto sink = [&out](const char* data, std::size_t n) { return static_cast<bool>(out.write(data, static_cast<std::streamsize>(n))); };
  auto done = download(config, url, limits, sink, events);
  out.close();
  // A failed write or close shows in the stream state; the download's own error wins when both
  // fail.
  if (done && !out) return fail("无法写入临时文件");
  return done;
}

Result<std::string> download_text(const AppConfig& config, const std::string& url) {
  DownloadLimits limits;
  // Manifest limits are 1 MiB and 30 s overall; the connect, stall and redirect limits keep their
  // defaults.
  limits.max_bytes = kMaxManifestBytes;
  limits.total_timeout_ms = 30000;
  std::string body;
  auto sink = [&body](const char* data, std::size_t n) {
    body.append(data, n);
    return true;
  };
  if (auto done = download(config, url, limits, sink); !done) return fail(done.error());
  return body;
}

}  // namespace nv::update
