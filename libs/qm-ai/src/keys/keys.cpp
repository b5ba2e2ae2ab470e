/*
 * Finds, stores and deletes the API keys of the providers. A key in the environment wins over one
 * in the secret store, and the store isn't asked at all while the keychain is disabled. Both
 * sources are trimmed and must be valid UTF-8, and a blank value counts as no key. Store access
 * goes through current_store, which returns either the store set for tests or one system store
 * made on first use.
 */
#include "qm/ai/keys.hpp"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "qm/ai/http.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_ai::keys {

namespace utf8 = qm_core::text::utf8;

namespace {

struct Row {
  std::string_view name;
  std::string_view env;
};

// The order must match ProviderId: row uses the enumerator as an index, and provider_from_name
// casts an index back. The first column is also the account name in the secret store, so changing
// one would hide the keys saved under it.
constexpr std::array<Row, provider_count> rows{{
    {"elevenlabs", "ELEVENLABS_API_KEY"},
    {"groq", "GROQ_API_KEY"},
    {"anthropic", "ANTHROPIC_API_KEY"},
    {"openai", "OPENAI_API_KEY"},
    {"stability", "STABILITY_API_KEY"},
    {"figma", "FIGMA_TOKEN"},
    {"gemini", "GEMINI_API_KEY"},
    {"higgsfield", "HIGGSFIELD_API_KEY"},
    {"runway", "RUNWAYML_API_SECRET"},
    {"pexels", "PEXELS_API_KEY"},
    {"compatible", "QUILLMONT_COMPATIBLE_API_KEY"},
}};

const Row& row(ProviderId id) { return rows[static_cast<std::size_t>(id)]; }

// Keeps secrets in this process only, so they are gone when it is destroyed. The mutex lets
// several threads share one store, and lookup copies the secret out before the lock is released.
class MemoryStore : public SecretStore {
 public:
  std::optional<std::string> lookup(std::string_view account) override {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(std::string(account));
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  std::expected<void, KeyStoreError> store(std::string_view account,
                                           std::string_view secret) override {
    std::lock_guard lock(mutex_);
    entries_[std::string(account)] = std::string(secret);
    return {};
  }
  std::expected<void, KeyStoreError> remove(std::string_view account) override {
    std::lock_guard lock(mutex_);
    entries_.erase(std::string(account));
    return {};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

// Not owned. Null means that the system store is used.
std::atomic<SecretStore*> test_store{nullptr};

std::optional<std::string> env_key(ProviderId id) {
  // The view is copied into a string because getenv needs a terminated name.
  const char* v = std::getenv(std::string(row(id).env).c_str());
  if (!v || !utf8::valid(v)) return std::nullopt;
  const std::string_view trimmed = utf8::trim_white_space(v);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Tells whether the folder directly holding the running program is named "deps". If the link can't
// be read, the answer is false.
bool program_in_deps_folder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  return self.parent_path().filename() == "deps";
}

}  // namespace

std::optional<ProviderId> provider_from_name(std::string_view name) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == name) return static_cast<ProviderId>(i);
  return std::nullopt;
}

std::optional<ProviderId> provider_from_index(unsigned index) {
  // Keeps an outside number from becoming an enumerator with no row, which would index past the
  // table.
  if (index >= provider_count) return std::nullopt;
  return static_cast<ProviderId>(index);
}

std::string_view provider_name(ProviderId id) { return row(id).name; }
std::string_view provider_env(ProviderId id) { return row(id).env; }

std::unique_ptr<SecretStore> make_memory_store() { return std::make_unique<MemoryStore>(); }

SecretStore& current_store() {
  if (SecretStore* s = test_store.load()) return *s;
  // A static local is initialised once even if several threads arrive together, and not at all
  // while a test store is set.
  static const std::unique_ptr<SecretStore> system = make_system_store();
  return *system;
}

// The caller keeps ownership and must pass null before destroying the store.
void use_store_for_tests(SecretStore* store) { test_store.store(store); }

bool keychain_disabled() {
  // Only the exact value "1" counts; "true" or "yes" leaves the keychain on.
  if (const char* v = std::getenv("QM_NO_KEYCHAIN"); v && std::string_view(v) == "1") return true;
  return program_in_deps_folder();
}

std::optional<std::string> provider_key(ProviderId id) {
  if (auto k = env_key(id)) return k;
  if (keychain_disabled()) return std::nullopt;
  auto stored = current_store().lookup(provider_name(id));
  if (!stored || !utf8::valid(*stored)) return std::nullopt;
  const std::string_view trimmed = utf8::trim_white_space(*stored);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool has_provider_key(ProviderId id) { return provider_key(id).has_value(); }

// Asks in the same order as provider_key, so the source named is the one the key comes from. A
// store that fails to answer looks the same as one without the key.
KeySource provider_key_source(ProviderId id) {
  if (env_key(id)) return {"environment", {}};
  if (keychain_disabled())
    return {"none", "the keychain is switched off (QM_NO_KEYCHAIN=1); set " +
                        std::string(provider_env(id)) + " instead"};
  if (provider_key(id)) return {"keychain", {}};
  return {"none", {}};
}

std::expected<void, KeyStoreError> store_provider_key(ProviderId id, std::string_view key) {
  // Trimming comes before the check, so a key pasted with a line feed at its end is accepted,
  // while one with a line break inside is refused.
  const std::string_view trimmed = utf8::trim_white_space(key);
  if (!http::header_value_is_safe(trimmed))
    return std::unexpected(KeyStoreError{
        "the key holds a line break or another control character; nothing was stored"});
  if (!utf8::valid(trimmed)) return std::unexpected(KeyStoreError{"Data is not UTF-8 encoded"});
  return current_store().store(provider_name(id), trimmed);
}

// Affects the store only: a key set in the environment is still returned by provider_key
// afterwards.
std::expected<void, KeyStoreError> delete_provider_key(ProviderId id) {
  return current_store().remove(provider_name(id));
}

}  // namespace qm_ai::keys
