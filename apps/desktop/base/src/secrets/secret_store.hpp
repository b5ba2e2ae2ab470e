// Where provider keys are kept: the system's Secret Service (through libsecret) in the program,
// a map in memory for tests. Every entry is under the service "Quillmont" with the provider's id
// as its account. Failure texts never carry a key.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qm_desktop::secrets {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::expected<void, std::string> store(const std::string& account,
                                                 const std::string& secret) = 0;
  // An entry that isn't there counts as removed.
  virtual std::expected<void, std::string> remove(const std::string& account) = 0;
  virtual std::expected<std::optional<std::string>, std::string> lookup(
      const std::string& account) = 0;
};

class MemorySecretStore : public SecretStore {
 public:
  std::expected<void, std::string> store(const std::string& account,
                                         const std::string& secret) override;
  std::expected<void, std::string> remove(const std::string& account) override;
  std::expected<std::optional<std::string>, std::string> lookup(
      const std::string& account) override;
  // Makes every call fail with `text` (a store that can't be reached).
  void fail_with(std::optional<std::string> text);

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> entries_;
  std::optional<std::string> failure_;
};

// The system's store. Its failures read "keychain: " and libsecret's text, which says when no
// Secret Service is running.
std::unique_ptr<SecretStore> make_system_secret_store();

}  // namespace qm_desktop::secrets
