// The person's settings, and the keys of the outside services (kept in the secret store; no
// command answers a key or any part of one, and none logs one).
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::services {
class Host;
}
namespace qm_desktop::secrets {
class SecretStore;
}

namespace qm_desktop::commands {

// What the area's bodies reach: its services and the call.
struct SettingsContext : CallArgs {
  services::Host& host;
  secrets::SecretStore& secrets;
  static SettingsContext from(Context& c);
};

Result settings_get(SettingsContext& c);
Result settings_set(SettingsContext& c);
Result ai_key_set(SettingsContext& c);
Result ai_key_delete(SettingsContext& c);
Result ai_key_status(SettingsContext& c);
Result ai_keys_status(SettingsContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_SETTINGS_BODIES                                                                \
  {"ai_key_delete", &::qm_desktop::commands::in_context<&::qm_desktop::commands::ai_key_delete>}, \
      {"ai_key_set", &::qm_desktop::commands::in_context<&::qm_desktop::commands::ai_key_set>},   \
      {"ai_key_status",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::ai_key_status>},              \
      {"ai_keys_status",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::ai_keys_status>},             \
      {"settings_get",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::settings_get>},               \
      {"settings_set",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::settings_set>},
