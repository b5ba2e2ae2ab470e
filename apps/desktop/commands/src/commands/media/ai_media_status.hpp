// Which AI media services have a key (stock media, picture extension, video generation) and the
// facts of each video model, for the window's generate menus. Keys are looked up the way the
// window's Settings page keeps them: the environment first, then the window's key store.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::secrets {
class SecretStore;
}

namespace qm_desktop::commands {

// What the area's bodies reach: its services and the call.
struct AiMediaContext : CallArgs {
  secrets::SecretStore& secrets;
  static AiMediaContext from(Context& c);
};

Result ai_media_status(AiMediaContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_AI_MEDIA_BODIES \
  {"ai_media_status",              \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::ai_media_status>},
