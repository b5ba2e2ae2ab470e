// Arguments of clip_link and clip_unlink: clips that move together, each on its own row.
#pragma once

#include <vector>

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

}  // namespace qm_core::commands::clip::clip_link
