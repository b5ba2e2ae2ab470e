/*
 * Keeps secrets in the desktop's secret service through libsecret, one item for each account.
 * Storing, finding and removing all use the same service name and account as attributes, so each
 * finds what another wrote. The calls are synchronous and hold up the calling thread until the
 * service answers.
 */
#include <libsecret/secret.h>

#include "secrets/secret_store.hpp"

namespace qm_desktop::secrets {

namespace {

const SecretSchema* schema() {
  // The null name ends the attribute list. The schema name is part of the match, so changing it
  // would leave saved secrets unfound.
  static const SecretSchema s = {
      "app.quillmont.Secret",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

constexpr const char* service = "Quillmont";

// Takes over the error and frees it, so the caller must not use it afterwards; a null error gives
// the fallback text.
std::string failure(GError* error) {
  std::string text = "keychain: ";
  text += error && error->message ? error->message : "the secret store didn't answer";
  if (error) g_error_free(error);
  return text;
}

class SystemSecretStore : public SecretStore {
 public:
  std::expected<void, std::string> store(const std::string& account,
                                         const std::string& secret) override {
    GError* error = nullptr;
    const std::string label = "Quillmont: " + account;
    // The attributes are name and value pairs closed by a null. An item that already has the same
    // attributes is replaced.
    if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                    secret.c_str(), nullptr, &error, "service", service,
                                    "account", account.c_str(), nullptr))
      return std::unexpected(failure(error));
    return {};
  }

  std::expected<void, std::string> remove(const std::string& account) override {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "service", service, "account",
                               account.c_str(), nullptr);
    // Only a set error counts as failure. Removing an account that has no item also succeeds.
    if (error) return std::unexpected(failure(error));
    return {};
  }

  std::expected<std::optional<std::string>, std::string> lookup(
      const std::string& account) override {
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "service", service,
                                               "account", account.c_str(), nullptr);
    if (error) return std::unexpected(failure(error));
    // Null without an error means that no item matches, which is an empty answer and not a
    // failure.
    if (!found) return std::optional<std::string>{};
    std::optional<std::string> out{std::string(found)};
    // Memory from libsecret needs its own free function, which also clears it; `out` already holds
    // a copy.
    secret_password_free(found);
    return out;
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store() {
  return std::make_unique<SystemSecretStore>();
}

}  // namespace qm_desktop::secrets
