// The person's saved caption styles from the page: listed, saved from a caption clip of the
// open project, renamed and deleted. The styles folder and its files are the tool layer's store,
// shared with the tool server.
#pragma once

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

Result caption_styles_list(Context& c);
Result caption_style_save(Context& c);
Result caption_style_rename(Context& c);
Result caption_style_delete(Context& c);
// A saved style drawn on a sample text: one frame of a throw-away project holding a caption in
// that style, kept in the cache's "caption-style-thumbs" by the style and text; null for a style
// that isn't saved or can't be drawn.
Result caption_style_thumbnail(Context& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_CAPTION_STYLE_BODIES                                              \
  {"caption_style_delete", &::qm_desktop::commands::caption_style_delete},           \
      {"caption_style_rename", &::qm_desktop::commands::caption_style_rename},       \
      {"caption_style_save", &::qm_desktop::commands::caption_style_save},           \
      {"caption_style_thumbnail", &::qm_desktop::commands::caption_style_thumbnail}, \
      {"caption_styles_list", &::qm_desktop::commands::caption_styles_list},
