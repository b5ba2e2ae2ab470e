// The look of a caption clip from a caption style and the user's tweaks, the style and tweaks
// an existing caption was most likely made with, and a caption's fit into a platform's safe
// zone. The builder and the inference read nothing from the project but what they are given.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "qm/core/commands/captions/captions_generate.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

using commands::captions::captions_generate::CaptionLook;
using commands::captions::captions_generate::CaptionPosition;
using model::project::CaptionStyle;

// One word of a caption and when it is said, from the start of the caption clip.
struct CaptionWord {
  std::string text{};
  Time start{};
  bool operator==(const CaptionWord&) const = default;
};

// Where a caption's box sits and what it shows (always a text content).
struct BuiltCaption {
  model::clip::Transform transform{};
  model::clip::ClipContent content{};
  bool operator==(const BuiltCaption&) const = default;
};

// The caption of `words` (in order) in `style` with `look`'s tweaks, for a caption clip lasting
// `duration` on a canvas of `canvas_width` × `canvas_height` px (1080 on the short side). The
// look's `overrides` are not laid over the content here, except its "emoji".
BuiltCaption build_caption(CaptionStyle style, const CaptionLook& look,
                           std::span<const CaptionWord> words, Time duration, float canvas_width,
                           float canvas_height);

// `build_caption` with the look's `overrides` laid over the content; overrides that would make
// the content unreadable are dropped as a whole.
BuiltCaption build_caption_with_overrides(CaptionStyle style, const CaptionLook& look,
                                          std::span<const CaptionWord> words, Time duration,
                                          float canvas_width, float canvas_height);

// The style a caption clip was most likely made with, and the tweaks (`accent`, `color`,
// `scale`, `overrides`) that reproduce the rest of its look; none for a clip that is not text
// or holds no words.
std::optional<std::pair<CaptionStyle, CaptionLook>> infer_caption_look(
    const model::project::Project& project, const model::clip::Clip& clip);

// Moves (and if need be narrows and shrinks) a text clip into the area the project's safe zone
// leaves clear; only on a 9:16 project with a safe zone.
void fit_caption_to_safe_zone(const model::project::Project& project, model::clip::Clip& clip);

}  // namespace qm_core::logic
