// Arguments of clip_replace_media: a picture or video put into layers, or footage swapped.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_replace_media {

struct ClipReplaceMedia {
  std::vector<ClipId> clip_ids;
  MediaId media_id{};
  std::optional<Time> source_in;  // footage only
  bool operator==(const ClipReplaceMedia&) const = default;
};

const rec::RecordDesc& describe(const ClipReplaceMedia*);

// The body (commands/clip/replace_media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipReplaceMedia& args);

}  // namespace qm_core::commands::clip::clip_replace_media
