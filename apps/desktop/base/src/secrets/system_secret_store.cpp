// The program's store is the AI library's: one Secret Service entry form for the window and the
// tool server, so a key saved in Settings is the key every client reads.
#include "qm/ai/keys.hpp"
#include "secrets/secret_store.hpp"

namespace qm_desktop::secrets {

namespace {

class SystemSecretStore : public SecretStore {
 public:
  std::expected<void, std::string> store(const std::string& account,
                                         const std::string& secret) override {
    // A provider's key goes through the keys' own checks (no line breaks or control
    // characters); another account is stored as it is.
    const auto id = qm_ai::keys::provider_from_name(account);
    auto done = id ? qm_ai::keys::store_provider_key(*id, secret) : store_->store(account, secret);
    if (!done) return std::unexpected(done.error().shown());
    return {};
  }

  std::expected<void, std::string> remove(const std::string& account) override {
    auto done = store_->remove(account);
    if (!done) return std::unexpected(done.error().shown());
    return {};
  }

  std::expected<std::optional<std::string>, std::string> lookup(
      const std::string& account) override {
    return store_->lookup(account);
  }

 private:
  qm_ai::keys::SecretStore* store_ = &qm_ai::keys::current_store();
};

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store() {
  return std::make_unique<SystemSecretStore>();
}

}  // namespace qm_desktop::secrets
