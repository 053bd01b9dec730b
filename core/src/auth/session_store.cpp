/*
 * Ties the session's in-memory key to one credential-store item. Every operation opens the item
 * through open_entry, which turns a null store or a failed open into an error, then reads, writes
 * or removes it and updates the session to match.
 */
#include "auth/session_store.h"

#include "base/log.h"

namespace nv::auth {
namespace {

constexpr const char* kNoStore = "系统未提供凭证存储服务";

Result<std::unique_ptr<platform::CredentialEntry>> open_entry(platform::CredentialStore* store) {
  if (!store) return fail("钥匙串初始化失败：" + std::string(kNoStore));
  auto entry = store->open(kCredentialService, kCredentialAccount);
  if (!entry) return fail("钥匙串初始化失败：" + entry.error());
  return std::move(entry.value());
}

}  // namespace

bool restore_session(Session& session, platform::CredentialStore* store) {
  auto entry = open_entry(store);
  if (!entry) {
    log::app()->warn("未能恢复登录状态：{}", entry.error());
    return false;
  }
  auto stored = (*entry)->read();
  if (!stored) {
    log::app()->warn("未能读取已保存的凭证：{}", stored.error());
    return false;
  }
  // An absent or empty stored key counts as signed out, so the session never holds an empty key.
  if (!*stored || (*stored)->empty()) return false;
  session.key.set(std::move(**stored));
  return true;
}

Status save_secret_key(Session& session, platform::CredentialStore* store, const std::string& key) {
  auto entry = open_entry(store);
  if (!entry) return fail(entry.error());
  if (auto written = (*entry)->write(key); !written) {
    // A half-written item must not sign the user in at the next start.
    (void)(*entry)->remove();
    session.key.set(std::nullopt);
    return fail("保存凭证失败：" + written.error());
  }
  // Memory is updated only after the write succeeded.
  session.key.set(key);
  return ok_status();
}

Status clear_session(Session& session, platform::CredentialStore* store) {
  auto entry = open_entry(store);
  if (!entry) return fail(entry.error());
  if (auto removed = (*entry)->remove(); !removed) return fail("退出登录失败：" + removed.error());
  session.key.set(std::nullopt);
  // Kept reads carry the old Authorization, so they go with the key.
  session.reads.drop_all();
  return ok_status();
}

std::optional<std::string> current_secret_key(const Session& session) { return session.key.get(); }

}  // namespace nv::auth
