/*
 * An in-memory CredentialStore for tests. items maps a (service, account) pair to its secret, and
 * each error field, when set, makes the matching step fail with that text. open counts every call
 * and hands out an Entry holding a reference to the store and its key, so reads, writes and
 * removes act on the shared map and see errors set after the entry was opened.
 */
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.h"

namespace nv::testing {

// An in-memory secret store whose every step can be made to fail.
class FakeCredentialStore : public platform::CredentialStore {
 public:
  std::map<std::pair<std::string, std::string>, std::string> items;
  std::optional<std::string> open_error, read_error, write_error, remove_error;
  // Counted before open_error is checked, so failed opens count too.
  int opens = 0;

  Result<std::unique_ptr<platform::CredentialEntry>> open(const std::string& service,
                                                          const std::string& account) override {
    ++opens;
    if (open_error) return fail(*open_error);
    // The entry refers back to this store, so it must not outlive it.
    return std::unique_ptr<platform::CredentialEntry>(std::make_unique<Entry>(*this, std::make_pair(service, account)));
  }

 private:
  class Entry : public platform::CredentialEntry {
   public:
    Entry(FakeCredentialStore& store, std::pair<std::string, std::string> key) : store_(store), key_(std::move(key)) {}
    Result<std::optional<std::string>> read() override {
      if (store_.read_error) return fail(*store_.read_error);
      auto it = store_.items.find(key_);
      // A missing item is a successful read of an empty optional, not an error.
      if (it == store_.items.end()) return std::optional<std::string>{};
      return std::optional<std::string>{it->second};
    }
    Status write(const std::string& secret) override {
      if (store_.write_error) {
        store_.items[key_] = "half-written";  // a failing store may leave debris behind
        return fail(*store_.write_error);
      }
      store_.items[key_] = secret;
      return ok_status();
    }
    Status remove() override {
      if (store_.remove_error) return fail(*store_.remove_error);
      store_.items.erase(key_);
      return ok_status();
    }

   private:
    FakeCredentialStore& store_;
    std::pair<std::string, std::string> key_;
  };
};

}  // namespace nv::testing
