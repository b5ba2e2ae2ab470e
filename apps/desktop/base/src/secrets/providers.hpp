// The outside services whose keys the person enters, each by the id the page sends, with the
// environment variable that may hold its key instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "secrets/secret_store.hpp"

namespace qm_desktop::secrets {

struct Provider {
  std::string_view id;
  std::string_view env;
};

// Ids match exactly: case counts and no white space is trimmed.
const Provider* provider_from_id(std::string_view id);

// The provider's key: its environment variable when set and not blank, else (unless reading
// the store is switched off by QM_NO_KEYCHAIN=1) the store's entry when not blank. An
// unreadable store counts as no key.
std::optional<std::string> provider_key(const Provider& provider, SecretStore& store);
bool has_provider_key(const Provider& provider, SecretStore& store);

}  // namespace qm_desktop::secrets
