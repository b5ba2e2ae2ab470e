// The live preview's commands: attaching the frame stream, the long poll of its frames, and
// what the page tells the preview to show, where, and when.
#pragma once

#include <span>
#include <vector>

#include "commands/bodies.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/uuid.hpp"

namespace qm_desktop::commands {

Result preview_attach(Context& c);
Result preview_frame(Context& c);
Result preview_caption_sample(Context& c);
Result preview_detach(Context& c);
Result preview_use_proxies(Context& c);
Result preview_scrub_sound(Context& c);
Result preview_phone_check(Context& c);
Result preview_levels(Context& c);
Result preview_scale(Context& c);
Result preview_set_quality(Context& c);
Result preview_stats(Context& c);
Result preview_layout(Context& c);
Result preview_play(Context& c);
Result preview_selection(Context& c);
Result preview_ghosts(Context& c);
Result preview_live(Context& c);
Result preview_loop_span(Context& c);
Result preview_short(Context& c);
Result preview_seek(Context& c);
Result media_proxies(Context& c);
Result media_proxy_remake(Context& c);
Result storage_clear_proxies(Context& c);

// The open project's videos that the ids name, for remaking their proxies: an empty list, an
// id the project doesn't have or media that isn't a video are refused.
std::expected<std::vector<qm_core::model::media::MediaRef>, app::AppError> proxy_media(
    app::App& app, std::span<const qm_core::rec::Uuid> ids);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_PREVIEW_BODIES                                                  \
  {"media_proxies", &::qm_desktop::commands::media_proxies},                       \
      {"media_proxy_remake", &::qm_desktop::commands::media_proxy_remake},         \
      {"preview_attach", &::qm_desktop::commands::preview_attach},                 \
      {"preview_caption_sample", &::qm_desktop::commands::preview_caption_sample}, \
      {"preview_detach", &::qm_desktop::commands::preview_detach},                 \
      {"preview_frame", &::qm_desktop::commands::preview_frame},                   \
      {"preview_ghosts", &::qm_desktop::commands::preview_ghosts},                 \
      {"preview_layout", &::qm_desktop::commands::preview_layout},                 \
      {"preview_levels", &::qm_desktop::commands::preview_levels},                 \
      {"preview_live", &::qm_desktop::commands::preview_live},                     \
      {"preview_loop_span", &::qm_desktop::commands::preview_loop_span},           \
      {"preview_phone_check", &::qm_desktop::commands::preview_phone_check},       \
      {"preview_play", &::qm_desktop::commands::preview_play},                     \
      {"preview_scale", &::qm_desktop::commands::preview_scale},                   \
      {"preview_scrub_sound", &::qm_desktop::commands::preview_scrub_sound},       \
      {"preview_seek", &::qm_desktop::commands::preview_seek},                     \
      {"preview_selection", &::qm_desktop::commands::preview_selection},           \
      {"preview_set_quality", &::qm_desktop::commands::preview_set_quality},       \
      {"preview_short", &::qm_desktop::commands::preview_short},                   \
      {"preview_stats", &::qm_desktop::commands::preview_stats},                   \
      {"preview_use_proxies", &::qm_desktop::commands::preview_use_proxies},       \
      {"storage_clear_proxies", &::qm_desktop::commands::storage_clear_proxies},
