/*
 * Stores credentials through libsecret, as items keyed by a fixed schema name plus service and
 * account attributes. open connects to the Secret Service and gives the returned reference to an
 * entry, which releases it when destroyed. read, write and remove each make one blocking libsecret
 * password call using the entry's service and account.
 */
#include <libsecret/secret.h>

#include <memory>

#include "platform/linux/native.h"

namespace nv::platform::linux_impl {
namespace {

const SecretSchema* norvane_schema() {
  // Built once; the attribute list ends with a null name. With SECRET_SCHEMA_NONE, lookups match
  // the schema name as well as the two attributes.
  static const SecretSchema schema = {
      "com.norvane.client.Credential",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::string take_error_text(GError* error) {
  // An empty message gets the fallback text too; the error is freed here.
  std::string text = error && error->message && *error->message ? error->message : "未知错误";
  if (error) g_error_free(error);
  return text;
}

class SecretServiceEntry final : public CredentialEntry {
 public:
  SecretServiceEntry(SecretService* service, std::string service_name, std::string account)
      : service_(service), service_name_(std::move(service_name)), account_(std::move(account)) {}
  // Drops the reference that secret_service_get_sync returned.
  ~SecretServiceEntry() override { g_object_unref(service_); }

  Result<std::optional<std::string>> read() override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(norvane_schema(), nullptr, &error, "service", service_name_.c_str(),
                                                 "account", account_.c_str(), nullptr);
    if (error) return fail(take_error_text(error));
    // No error and no secret means there is no such item.
    if (!secret) return std::optional<std::string>{};
    std::optional<std::string> value{std::string(secret)};
    secret_password_free(secret);  // wipes the copy libsecret handed us
    return value;
  }

  Status write(const std::string& secret) override {
    GError* error = nullptr;
    // The label is what keyring managers display for the item.
    const std::string label = "Norvane (" + service_name_ + ")";
    // An item that already has the same attributes is updated rather than duplicated.
    const gboolean stored =
        secret_password_store_sync(norvane_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                   &error, "service", service_name_.c_str(), "account", account_.c_str(), nullptr);
    // FALSE with no error gives the fallback text.
    if (error || !stored) return fail(take_error_text(error));
    return ok_status();
  }

  Status remove() override {
    GError* error = nullptr;
    // FALSE without an error means nothing matched, which is what we wanted.
    secret_password_clear_sync(norvane_schema(), nullptr, &error, "service", service_name_.c_str(), "account",
                               account_.c_str(), nullptr);
    if (error) return fail(take_error_text(error));
    return ok_status();
  }

 private:
  SecretService* service_;
  std::string service_name_;
  std::string account_;
};

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::unique_ptr<CredentialEntry>> open(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    // Connects to the session bus and the Secret Service; fails on a headless machine without one.
    SecretService* handle = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error || !handle) {
      // A handle returned together with an error is released before failing.
      if (handle) g_object_unref(handle);
      return fail(take_error_text(error));
    }
    return std::unique_ptr<CredentialEntry>(std::make_unique<SecretServiceEntry>(handle, service, account));
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_credential_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace nv::platform::linux_impl
