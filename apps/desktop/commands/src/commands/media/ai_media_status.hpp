// Which AI media services have a key (stock media, picture extension, video generation) and the
// facts of each video model, for the window's generate menus. Keys are looked up the way the
// window's Settings page keeps them: the environment first, then the window's key store.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result ai_media_status(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_AI_MEDIA_BODIES {"ai_media_status", &::qm_desktop::commands::ai_media_status},
