/*
 * Keeps secrets in a map behind one mutex. Store, remove and lookup check the set failure before
 * they touch the map, so a failing store leaves its entries as they were.
 */
#include "secrets/secret_store.hpp"

namespace qm_desktop::secrets {

std::expected<void, std::string> MemorySecretStore::store(const std::string& account,
                                                          const std::string& secret) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  entries_[account] = secret;
  return {};
}

std::expected<void, std::string> MemorySecretStore::remove(const std::string& account) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  entries_.erase(account);
  return {};
}

std::expected<std::optional<std::string>, std::string> MemorySecretStore::lookup(
    const std::string& account) {
  std::lock_guard lock(mutex_);
  if (failure_) return std::unexpected(*failure_);
  auto it = entries_.find(account);
  // A missing entry is a successful answer holding none; only a set failure gives an error.
  if (it == entries_.end()) return std::optional<std::string>{};
  return std::optional<std::string>{it->second};
}

// Passing none makes the store work again, with its earlier entries.
void MemorySecretStore::fail_with(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

}  // namespace qm_desktop::secrets
