// Arguments of `media_remove`: unused media only; files on disk are not touched.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::media::media_remove {

struct MediaRemove {
  std::vector<MediaId> media_ids{};
  bool operator==(const MediaRemove&) const = default;
};

const rec::RecordDesc& describe(const MediaRemove*);

// The body (commands/media/media_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MediaRemove& args);

}  // namespace qm_core::commands::media::media_remove
