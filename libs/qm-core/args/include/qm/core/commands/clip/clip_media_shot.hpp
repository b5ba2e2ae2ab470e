// Arguments of clip_media_shot: begins replacing a picture or video layer's media shot.
#pragma once

#include <optional>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_media_shot {

struct ClipMediaShot {
  ClipId clip_id{};
  std::optional<std::string> kind;  // preset id; none restores the original settings
  float strength = 1;
  bool operator==(const ClipMediaShot&) const = default;
};

const rec::RecordDesc& describe(const ClipMediaShot*);

// The body (commands/clip/clip_media_shot_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipMediaShot& args);

}  // namespace qm_core::commands::clip::clip_media_shot
