// The person's keys for outside services: an environment variable first, else the system's
// secret store (the freedesktop Secret Service, through libsecret). Nothing is cached: every
// call reads both anew. No key is ever written to a file, a log line or a message here.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm_ai::keys {

enum class ProviderId : std::uint8_t {
  ElevenLabs = 0,
  Groq = 1,
  Anthropic = 2,
  OpenAi = 3,
  Stability = 4,
  Figma = 5,
  Gemini = 6,
  Higgsfield = 7,
  Runway = 8,
  Pexels = 9,
  Compatible = 10,
};
inline constexpr std::size_t provider_count = 11;

// Exactly one of the eleven names ("elevenlabs" ... "compatible"): case counts, nothing trimmed.
std::optional<ProviderId> provider_from_name(std::string_view name);
std::optional<ProviderId> provider_from_index(unsigned index);
std::string_view provider_name(ProviderId id);
std::string_view provider_env(ProviderId id);

// The store's failure; shown as "keychain: " and the store's text.
struct KeyStoreError {
  std::string text;
  std::string shown() const { return "keychain: " + text; }
  bool operator==(const KeyStoreError&) const = default;
};

// One secret-store entry per provider, under the service "Quillmont" with the provider's name
// as the account.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // None when there is no entry or the store can't be read.
  virtual std::optional<std::string> lookup(std::string_view account) = 0;
  virtual std::expected<void, KeyStoreError> store(std::string_view account,
                                                   std::string_view secret) = 0;
  // An entry that isn't there counts as removed.
  virtual std::expected<void, KeyStoreError> remove(std::string_view account) = 0;
};

// The Secret Service of the session bus.
std::unique_ptr<SecretStore> make_system_store();
// The same under another service name (the accounts then belong to that service alone).
std::unique_ptr<SecretStore> make_system_store(std::string service);
// A map in memory, for tests and for a program with the store switched off.
std::unique_ptr<SecretStore> make_memory_store();

// The store in use: the system's unless a test has put another in place.
SecretStore& current_store();
// Puts `store` in place of the system's until it is called again with null.
void use_store_for_tests(SecretStore* store);

// QM_NO_KEYCHAIN is exactly "1", or the program lies in a folder named "deps".
bool keychain_disabled();

// The trimmed key of the environment variable, else of the store; none when blank or absent.
std::optional<std::string> provider_key(ProviderId id);
bool has_provider_key(ProviderId id);
// Where the key would come from, for a status line that names no key: "environment",
// "keychain" or "none"; `note` says why the store wasn't asked when it wasn't.
struct KeySource {
  std::string_view from;
  std::string note;
};
KeySource provider_key_source(ProviderId id);

// Saves the trimmed key. A key holding a line break, a NUL or another control character (it
// would become a header line of its own) is refused and nothing is stored.
std::expected<void, KeyStoreError> store_provider_key(ProviderId id, std::string_view key);
std::expected<void, KeyStoreError> delete_provider_key(ProviderId id);

}  // namespace qm_ai::keys
