// The freedesktop Secret Service through libsecret. An item is found by its attributes
// "service" ("Quillmont" for the providers' keys), "username" (the provider's name) and "target"
// ("default").
#include <libsecret/secret.h>

#include <string>

#include "qm/ai/keys.hpp"

namespace qm_ai::keys {

namespace {

// The flag makes libsecret match by attributes and not by the schema's name, so an item saved
// under another schema name is found if its attributes agree. The entry with a null name ends the
// list. The struct is static because the returned pointer must stay valid.
const SecretSchema* schema() {
  static const SecretSchema s = {"app.quillmont.ProviderKey",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// Entries of the window's earlier form: "service" and "account" only. They are still read, and
// removed with the provider's key, so a key saved before keeps working.
const SecretSchema* earlier_schema() {
  static const SecretSchema s = {"app.quillmont.Secret",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

constexpr const char* provider_service = "Quillmont";
constexpr const char* target = "default";
// Written with an item as its "application" attribute, but not part of lookup or removal, so items
// with another value there are found too.
constexpr const char* client = "quillmont-keys";

// Takes over the error and frees it, so a caller must not touch it afterwards. The message is
// copied first. Null is accepted and gives a general sentence. Errors of the D-Bus domain get
// their own opening, which separates a service that can't be reached from other failures.
KeyStoreError failure(GError* error) {
  KeyStoreError out;
  if (error && error->domain == G_DBUS_ERROR)
    out.text = "Couldn't access platform secure storage: ";
  else
    out.text = "Platform secure storage failure: ";
  out.text += error && error->message ? error->message : "the secret store didn't answer";
  if (error) g_error_free(error);
  return out;
}

// Stores each secret as one item per account under the service name given. The libsecret calls are
// the synchronous ones, so a method blocks its thread until the secret service answers.
class SystemStore : public SecretStore {
 public:
  explicit SystemStore(std::string service_name) : service_name_(std::move(service_name)) {}

  // Tries the present form first and the earlier one only if that finds nothing. An error is
  // reported as no key, since the return type has no room for a reason, and an error in the first
  // search ends the lookup.
  std::optional<std::string> lookup(std::string_view account) override {
    const std::string name(account);
    GError* error = nullptr;
    // The attributes are name and value pairs closed by a null pointer. They are read as C
    // strings, which is why the account view was copied into a terminated string.
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "service", service,
                                               "username", name.c_str(), "target", target, nullptr);
    if (error) {
      g_error_free(error);
      return std::nullopt;
    }
    if (!found) {
      // The error pointer is still null here, as GLib requires, because an error above has already
      // returned.
      found = secret_password_lookup_sync(earlier_schema(), nullptr, &error, "service", service,
                                          "account", name.c_str(), nullptr);
      if (error) g_error_free(error);
      if (!found) return std::nullopt;
    }
    std::string out(found);
    // The result belongs to the caller and must be released with libsecret's own function, after
    // the copy is made.
    secret_password_free(found);
    return out;
  }

  std::expected<void, KeyStoreError> store(std::string_view account,
                                           std::string_view secret) override {
    const std::string name(account);
    const std::string value(secret);
    // The label is what a keyring program shows; for the account "openai" it reads
    // "openai@Quillmont:default (quillmont-keys 1)". Lookup doesn't depend on it.
    const std::string label = name + "@" + service + ":" + target + " (" + client + " 1)";
    GError* error = nullptr;
    // Saving under the same attributes replaces the existing item, so an account doesn't gather
    // several secrets.
    if (!secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                    value.c_str(), nullptr, &error, "service", service, "username",
                                    name.c_str(), "target", target, "application", client, nullptr))
      return std::unexpected(failure(error));
    return {};
  }

  std::expected<void, KeyStoreError> remove(std::string_view account) override {
    const std::string name(account);
    GError* error = nullptr;
    // The returned boolean is ignored because false also means that nothing matched. Only the
    // error counts, so removing an absent key succeeds.
    secret_password_clear_sync(schema(), nullptr, &error, "service", service, "username",
                               name.c_str(), "target", target, nullptr);
    if (error) return std::unexpected(failure(error));
    // The earlier form has to go too, or the fallback in lookup would bring the deleted key back.
    secret_password_clear_sync(earlier_schema(), nullptr, &error, "service", service, "account",
                               name.c_str(), nullptr);
    if (error) return std::unexpected(failure(error));
    return {};
  }

 private:
  std::string service_name_;
  // Points into service_name_, so it must be declared after it to be initialised second. The
  // object must also stay where it was made, since a copy or move would carry over a pointer into
  // the old one.
  const char* service = service_name_.c_str();
};

}  // namespace

std::unique_ptr<SecretStore> make_system_store() {
  return std::make_unique<SystemStore>(provider_service);
}

// With another service name the entries are kept apart from the providers' keys, because the
// service is one of the attributes matched.
std::unique_ptr<SecretStore> make_system_store(std::string service) {
  return std::make_unique<SystemStore>(std::move(service));
}

}  // namespace qm_ai::keys
