// The live preview's commands: attaching the frame stream, the long poll of its frames, and
// what the page tells the preview to show, where, and when.
#pragma once

#include <span>
#include <vector>

#include "commands/bodies.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/uuid.hpp"

namespace qm_desktop::state {
// Declared only: the context holds a reference, so users of this header don't need the full type.
class AppState;
}
namespace qm_desktop::preview {
class PreviewSlot;
}

namespace qm_desktop::commands {

// What the area's bodies reach: its services and the call.
struct PreviewContext : CallArgs {
  // The open document is reached through this, under the lock that lock_document returns.
  state::AppState& state;
  // Borrowed like the state, so both must outlive the call; what the commands set here lasts from
  // one call to the next.
  preview::PreviewSlot& preview;
  static PreviewContext from(Context& c);
};

// Takes "rect", "timeUs" and an optional "maxSize" of width and height, from which the render size
// is worked out.
Result preview_attach(PreviewContext& c);
// Takes "after", the number of the last frame the page has, and may block its caller for up to 500
// ms.
Result preview_frame(PreviewContext& c);
// Changes what the preview shows, never the open project.
Result preview_caption_sample(PreviewContext& c);
Result preview_detach(PreviewContext& c);
// Takes "on"; switching off leaves existing proxies in place.
Result preview_use_proxies(PreviewContext& c);
Result preview_scrub_sound(PreviewContext& c);
Result preview_phone_check(PreviewContext& c);
// Times are in microseconds, both in "timeUs" and in the answer's "at_us".
Result preview_levels(PreviewContext& c);
// Answers a number, the scale that belongs to the quality now set.
Result preview_scale(PreviewContext& c);
Result preview_set_quality(PreviewContext& c);
Result preview_stats(PreviewContext& c);
// Takes an optional "layout" giving orbit, target, distance, void colour and camera pane.
Result preview_layout(PreviewContext& c);
Result preview_play(PreviewContext& c);
// Takes an optional "clipId"; the id isn't checked against the project here.
Result preview_selection(PreviewContext& c);
// Takes optional "ghosts"; leaving them out hands the slot an empty value.
Result preview_ghosts(PreviewContext& c);
// Takes an optional "project" as a whole JSON tree; the page has to send null or nothing to end
// the live view.
Result preview_live(PreviewContext& c);
// Takes an optional "span"; without it the slot gets an empty one.
Result preview_loop_span(PreviewContext& c);
// Takes an optional "shortId"; without it the slot is set to no short.
Result preview_short(PreviewContext& c);
// Takes "timeUs" and passes it on as given, without clamping it to the project's length.
Result preview_seek(PreviewContext& c);
// Answers an array with one entry per proxy job; fails if the proxies folder can't be made.
Result media_proxies(PreviewContext& c);
// Takes "mediaIds" and answers an array of ids as text; one bad id refuses the whole call before
// anything is remade.
Result media_proxy_remake(PreviewContext& c);
// Answers with what clear_files returns, as JSON.
Result storage_clear_proxies(PreviewContext& c);

// The open project's videos that the ids name, for remaking their proxies: an empty list, an
// id the project doesn't have or media that isn't a video are refused.
std::expected<std::vector<qm_core::model::media::MediaRef>, base::AppError> proxy_media(
    state::AppState& state, std::span<const qm_core::rec::Uuid> ids);

}  // namespace qm_desktop::commands

// Pairs each command's name with its body, wrapped by in_context so that bodies taking different
// contexts fit one table. The entries end in a comma, so the macro can be followed by others
// inside a braced list. A command declared above also needs its entry here to be found by name;
// proxy_media has none because it is a helper, not a command. The names are kept in alphabetical
// order.
#define QM_DESKTOP_PREVIEW_BODIES                                                                 \
  {"media_proxies", &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_proxies>}, \
      {"media_proxy_remake",                                                                      \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_proxy_remake>},         \
      {"preview_attach",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_attach>},             \
      {"preview_caption_sample",                                                                  \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_caption_sample>},     \
      {"preview_detach",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_detach>},             \
      {"preview_frame",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_frame>},              \
      {"preview_ghosts",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_ghosts>},             \
      {"preview_layout",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_layout>},             \
      {"preview_levels",                                                                          \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_levels>},             \
      {"preview_live",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_live>},               \
      {"preview_loop_span",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_loop_span>},          \
      {"preview_phone_check",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_phone_check>},        \
      {"preview_play",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_play>},               \
      {"preview_scale",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_scale>},              \
      {"preview_scrub_sound",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_scrub_sound>},        \
      {"preview_seek",                                                                            \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_seek>},               \
      {"preview_selection",                                                                       \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_selection>},          \
      {"preview_set_quality",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_set_quality>},        \
      {"preview_short",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_short>},              \
      {"preview_stats",                                                                           \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_stats>},              \
      {"preview_use_proxies",                                                                     \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::preview_use_proxies>},        \
      {"storage_clear_proxies",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::storage_clear_proxies>},
