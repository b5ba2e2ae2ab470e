// Small rules several commands, the renderer and the tools share: animated picture files and
// the caption font. The canvas size is `Project::canvas_size`.
#pragma once

#include <string_view>

#include "qm/core/commands/captions/captions_generate.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::logic {

// Whether the file's extension (case aside) names a picture format that can animate: gif, png,
// apng, webp.
bool may_be_animated_image(std::string_view path);

// A copy of the caption look whose missing font is the brand kit's body font (when set and
// not blank).
commands::captions::captions_generate::CaptionLook caption_settings_with_brand_font(
    const commands::captions::captions_generate::CaptionLook& settings,
    const model::project::Project& project);

}  // namespace qm_core::logic
