// Arguments of the auto-layout commands: a group's layout, and how layers pin to the canvas
// and size inside their group.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/group.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::group_layout {

struct ClipGroupLayout {
  GroupId group_id{};
  std::optional<model::clip::GroupLayout> layout{};  // none turns it off
  bool operator==(const ClipGroupLayout&) const = default;
};

struct ClipSetPin {
  std::vector<ClipId> clip_ids{};
  std::optional<model::clip::ClipPin> pin{};  // none: keep their place as canvas fractions
  bool operator==(const ClipSetPin&) const = default;
};

struct ClipSetSizing {
  std::vector<ClipId> clip_ids{};
  std::optional<model::clip::LayerSizing> sizing{};  // none leaves them as they are
  bool operator==(const ClipSetSizing&) const = default;
};

const rec::RecordDesc& describe(const ClipGroupLayout*);
const rec::RecordDesc& describe(const ClipSetPin*);
const rec::RecordDesc& describe(const ClipSetSizing*);

// The body (commands/clip/group_layout_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupLayout& args);

// The body (commands/clip/group_layout_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetPin& args);

// The body (commands/clip/group_layout_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetSizing& args);

}  // namespace qm_core::commands::clip::group_layout
