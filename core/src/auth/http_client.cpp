/*
 * Builds a curl easy handle for https-only, verified, non-redirecting transfers and sends one
 * request through it. build_http_client sets the fixed options once and, in the dev profile,
 * installs the combined trust, keeping its store alive in the client. send validates and assembles
 * headers, points curl at buffers in its own frame, runs the transfer through perform_pooled,
 * clears those pointers, then decodes the body by the response charset. A Transfer is shared by
 * the write and header callbacks, so a failure is attributed to the send or read stage by whether
 * a final header block arrived.
 */
#include "auth/http_client.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <mutex>

#include "auth/charset.h"
#include "auth/connection_pool.h"
#include "auth/dev_trust.h"
#include "auth/egress.h"
#include "base/utf8.h"

namespace nv::auth {
namespace {

// call_once runs curl_global_init once per process, whichever thread builds the first client.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

#ifdef NV_PROFILE_DEV
// curl calls this for each new TLS context with the CURLOPT_SSL_CTX_DATA pointer; set1 takes its
// own reference to the store, so the shared store stays owned by its holder.
CURLcode install_trust_store(CURL*, void* ssl_ctx, void* store) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

// curl takes one CA source; the dev profile needs the system bundle and its own CA.
// The parsed store is handed to each new TLS context instead of curl parsing a
// bundle for every connection.
Status use_dev_trust(CURL* handle, const std::filesystem::path& dev_ca, std::shared_ptr<void>& keep) {
  char* system_bundle = nullptr;
  // The path curl would use as its CA file becomes the system bundle parsed with the dev CA; a
  // null path is passed on as an empty string.
  curl_easy_getinfo(handle, CURLINFO_CAINFO, &system_bundle);
  auto trust = dev_trust(system_bundle ? system_bundle : "", dev_ca);
  if (!trust) return fail(trust.error());
  // The store route needs a parsed store and a backend that accepts the context callback; CAINFO
  // and CAPATH are cleared so curl loads no file on top, and keep holds the store since curl only
  // has the raw pointer.
  if (trust->store && curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, install_trust_store) == CURLE_OK) {
    curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, trust->store.get());
    curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    keep = trust->store;
    return ok_status();
  }
  // Otherwise the combined PEM text goes in as an in-memory bundle; CURL_BLOB_COPY makes curl copy
  // it, so trust may go out of scope.
  curl_blob blob{trust->bundle.data(), trust->bundle.size(), CURL_BLOB_COPY};
  if (const CURLcode code = curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob); code != CURLE_OK)
    return fail(curl_easy_strerror(code));
  return ok_status();
}
#endif

bool valid_header_name(const std::string& name) { return is_method_token(name); }

bool valid_header_value(const std::string& value) {
  for (unsigned char c : value)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

// Case-insensitive match on the whole name, lengths compared first.
bool has_header(const HttpRequest& request, std::string_view name) {
  for (const auto& [key, _] : request.headers)
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return true;
  return false;
}

struct Transfer {
  CURL* handle = nullptr;
  std::string body;
  bool headers_done = false;
};

size_t collect_body(char* data, size_t size, size_t count, void* user) {
  // Returning the full size tells curl all bytes were taken; any other count would abort the
  // transfer.
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

// The blank line closing a final (non-1xx) header block marks the end of the send stage.
size_t watch_headers(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    // A 100 Continue block also ends in a blank line, but its status is below 200, so only the
    // final block sets the flag.
    if (status >= 200) transfer->headers_done = true;
  }
  return size * count;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  // curl_slist_append returns null on allocation failure and leaves the old list intact, so list
  // is replaced only on success and the destructor frees whatever was built.
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) return false;
    list = next;
    return true;
  }
};

}  // namespace

void HttpClient::Cleanup::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

Result<HttpClient> build_http_client(const AppConfig& config, long timeout_ms) {
  init_curl_once();
  HttpClient client;
  client.handle_.reset(curl_easy_init());
  CURL* h = client.handle_.get();
  if (!h) return fail("HTTP 客户端初始化失败：无法创建 curl 句柄");
  CURLcode code = CURLE_OK;
  // Stops at the first failing option and keeps its code, so the report at the end names the first
  // error.
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(h, option, value);
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_TIMEOUT_MS, timeout_ms);
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef NV_PROFILE_DEV
  // Dev trust is installed only when every option succeeded and a CA file is configured; a failure
  // there fails the whole build.
  if (code == CURLE_OK && config.dev_ca_file)
    if (auto trusted = use_dev_trust(h, *config.dev_ca_file, client.trust_store_); !trusted)
      return fail("HTTP 客户端初始化失败：" + trusted.error());
#else
  (void)config;
#endif
  if (code != CURLE_OK) return fail("HTTP 客户端初始化失败：" + std::string(curl_easy_strerror(code)));
  return client;
}

HttpResult HttpClient::send(const HttpRequest& request) {
  CURL* h = handle_.get();
  if (!h) return HttpError{HttpStage::Send, "HTTP 客户端未初始化"};

  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    // Checked here because curl would put CR/LF in a value on the wire as is.
    if (!valid_header_name(name) || !valid_header_value(value))
      return HttpError{HttpStage::Send, "非法的请求头：" + text::to_valid_utf8(name)};
    // "Name;" is curl's spelling of a header with an empty value.
    if (!headers.add(value.empty() ? name + ";" : name + ": " + value))
      return HttpError{HttpStage::Send, "内存不足"};
  }
  // curl would add its own form Content-Type and an Expect header to bodies.
  if (!has_header(request, "content-type")) headers.add("Content-Type:");
  // An empty "Name:" entry tells curl to omit that header; a caller's own header of the same name
  // is sent as given.
  if (!has_header(request, "expect")) headers.add("Expect:");

  Transfer transfer;
  transfer.handle = h;
  // Zeroed so an empty first byte means curl wrote no message.
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (request.body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    // POSTFIELDS does not copy, so the body stays in the request, which outlives the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, watch_headers);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = perform_pooled(h);
  // The handle must not keep pointers into this frame.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (code != CURLE_OK) {
    // curl's detailed message is preferred; when the buffer is empty, the generic text for the
    // code.
    const std::string text = error_text[0] ? error_text : curl_easy_strerror(code);
    return HttpError{transfer.headers_done ? HttpStage::Read : HttpStage::Send, text::to_valid_utf8(text)};
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* content_type = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type);
  // The charset named in Content-Type picks the decoding; with no header, charset_of gets an empty
  // string.
  auto text = text::decode_text(transfer.body, text::charset_of(content_type ? content_type : ""));
  if (!text) return HttpError{HttpStage::Read, text.error()};
  return HttpResponse{static_cast<std::uint16_t>(status), std::move(*text)};
}

}  // namespace nv::auth
