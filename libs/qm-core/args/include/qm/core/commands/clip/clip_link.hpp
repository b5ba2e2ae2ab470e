// Arguments of clip_link and clip_unlink: clips that move together, each on its own row.
#pragma once

#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_link {

struct ClipLink {
  std::vector<ClipId> clip_ids;
  bool operator==(const ClipLink&) const = default;
};

struct ClipUnlink {
  std::vector<ClipId> clip_ids;
  bool operator==(const ClipUnlink&) const = default;
};

const rec::RecordDesc& describe(const ClipLink*);
const rec::RecordDesc& describe(const ClipUnlink*);

// The body (commands/clip/links.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipLink& args);

// The body (commands/clip/path_tools_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipUnlink& args);

}  // namespace qm_core::commands::clip::clip_link
