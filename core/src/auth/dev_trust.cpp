#include "auth/dev_trust.h"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

namespace nv::auth {
namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Adds every certificate of a PEM text; how many went in.
int add_certificates(X509_STORE* store, const std::string& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return 0;
  STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr);
  if (!infos) return 0;
  int added = 0;
  for (int i = 0; i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO* info = sk_X509_INFO_value(infos, i);
    if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  return added;
}

std::shared_ptr<void> parse_store(const std::string& system, const std::string& extra) {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  std::shared_ptr<void> held(store, [](void* s) { X509_STORE_free(static_cast<X509_STORE*>(s)); });
  // As curl sets on the stores it fills itself.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  (void)add_certificates(store, system);
  // Without the stand-in's CA nothing would verify; curl then reads the bundle itself and says why.
  if (add_certificates(store, extra) == 0) return nullptr;
  return held;
}

struct Parsed {
  std::filesystem::path ca;
  std::filesystem::file_time_type modified;
  std::uintmax_t size = 0;
  DevTrust trust;
};

}  // namespace

Result<DevTrust> dev_trust(const std::string& system_bundle, const std::filesystem::path& dev_ca) {
  // Held while parsing: requests that start together wait for the one parse.
  static std::mutex mutex;
  static std::optional<Parsed> parsed;
  std::lock_guard lock(mutex);

  std::error_code error;
  const auto modified = std::filesystem::last_write_time(dev_ca, error);
  const auto size = error ? 0 : std::filesystem::file_size(dev_ca, error);
  if (!error && parsed && parsed->ca == dev_ca && parsed->modified == modified && parsed->size == size)
    return parsed->trust;

  std::string system;
  if (!system_bundle.empty())
    if (auto text = read_file(system_bundle)) system = *text;
  auto extra = read_file(dev_ca.string());
  if (!extra) return fail("无法读取开发证书 " + dev_ca.string());
  DevTrust trust;
  trust.store = parse_store(system, *extra);
  trust.bundle = (system.empty() ? "" : system + "\n") + *extra;
  if (!error) parsed = Parsed{dev_ca, modified, size, trust};
  return trust;
}

}  // namespace nv::auth
