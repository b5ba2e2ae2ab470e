// The person's saved caption styles from the page: listed, saved from a caption clip of the
// open project, renamed and deleted. The styles folder and its files are the tool layer's store,
// shared with the tool server.
#pragma once

#include "commands/bodies.hpp"
#include "services/forward.hpp"

namespace qm_desktop::commands {

// What the caption styles' bodies reach: the open project (a style is saved from its clip), the
// kept frame renderers (a style's sample is drawn by one), and the call.
struct CaptionStyleContext : CallArgs {
  state::AppState& state;
  exports::KeptRenderer& frames;
  static CaptionStyleContext from(Context& c);
};

Result caption_styles_list(CaptionStyleContext& c);
Result caption_style_save(CaptionStyleContext& c);
Result caption_style_rename(CaptionStyleContext& c);
Result caption_style_delete(CaptionStyleContext& c);
// A saved style drawn on a sample text: one frame of a throw-away project holding a caption in
// that style, kept in the cache's "caption-style-thumbs" by the style and text; null for a style
// that isn't saved or can't be drawn.
Result caption_style_thumbnail(CaptionStyleContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_CAPTION_STYLE_BODIES                                                        \
  {"caption_style_delete",                                                                     \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::caption_style_delete>},        \
      {"caption_style_rename",                                                                 \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::caption_style_rename>},    \
      {"caption_style_save",                                                                   \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::caption_style_save>},      \
      {"caption_style_thumbnail",                                                              \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::caption_style_thumbnail>}, \
      {"caption_styles_list",                                                                  \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::caption_styles_list>},
