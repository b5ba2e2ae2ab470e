/*
 * Finds providers by id and reads their keys, from the environment first and the given store
 * second, treating blank text as no key at either place.
 */
#include "secrets/providers.hpp"

#include <array>
#include <cstdlib>

#include "qm/ai/keys.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_desktop::secrets {

namespace {

// The providers of the AI library's key table, by the same index.
const std::array<Provider, qm_ai::keys::provider_count>& providers() {
  // Built once, on the first call; the pointers provider_from_id hands out point into it and stay
  // good until the program ends.
  static const auto table = [] {
    std::array<Provider, qm_ai::keys::provider_count> t{};
    for (unsigned i = 0; i < t.size(); ++i) {
      const auto id = *qm_ai::keys::provider_from_index(i);
      t[i] = {qm_ai::keys::provider_name(id), qm_ai::keys::provider_env(id)};
    }
    return t;
  }();
  return table;
}

std::optional<std::string> not_blank(std::string_view text) {
  const auto t = qm_core::text::utf8::trim_white_space(text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

}  // namespace

const Provider* provider_from_id(std::string_view id) {
  const auto found = qm_ai::keys::provider_from_name(id);
  if (!found) return nullptr;
  return &providers()[static_cast<std::size_t>(*found)];
}

std::optional<std::string> provider_key(const Provider& provider, SecretStore& store) {
  // The copy gives getenv the terminating zero that a string_view doesn't promise. A blank
  // variable falls through to the store.
  if (const char* v = std::getenv(std::string(provider.env).c_str()))
    if (auto key = not_blank(v)) return key;
  if (qm_ai::keys::keychain_disabled()) return std::nullopt;
  auto stored = store.lookup(std::string(provider.id));
  if (!stored || !*stored) return std::nullopt;
  return not_blank(**stored);
}

bool has_provider_key(const Provider& provider, SecretStore& store) {
  return provider_key(provider, store).has_value();
}

}  // namespace qm_desktop::secrets
