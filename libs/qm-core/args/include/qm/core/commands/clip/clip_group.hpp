// Arguments of the commands that make, fill, empty, undo, name and shape clip groups.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_group {

struct ClipGroupCreate {
  std::vector<ClipId> clip_ids;
  std::optional<std::string> name;
  std::optional<GroupId> into;  // none: the innermost group all the clips share
  bool operator==(const ClipGroupCreate&) const = default;
};

struct ClipGroupAdd {
  std::vector<ClipId> clip_ids;
  GroupId group_id{};  // the outermost id
  bool operator==(const ClipGroupAdd&) const = default;
};

struct ClipGroupLeave {
  std::vector<ClipId> clip_ids;
  bool operator==(const ClipGroupLeave&) const = default;
};

struct ClipUngroup {
  GroupId group_id{};
  bool operator==(const ClipUngroup&) const = default;
};

struct ClipGroupRename {
  GroupId group_id{};
  std::string name;
  bool operator==(const ClipGroupRename&) const = default;
};

struct ClipGroupScaleContents {
  GroupId group_id{};
  bool on = false;
  bool operator==(const ClipGroupScaleContents&) const = default;
};

struct ClipGroupDepth {
  GroupId group_id{};
  float spacing = 0;  // px at 1080p; 0 is flat
  bool operator==(const ClipGroupDepth&) const = default;
};

const rec::RecordDesc& describe(const ClipGroupCreate*);
const rec::RecordDesc& describe(const ClipGroupAdd*);
const rec::RecordDesc& describe(const ClipGroupLeave*);
const rec::RecordDesc& describe(const ClipUngroup*);
const rec::RecordDesc& describe(const ClipGroupRename*);
const rec::RecordDesc& describe(const ClipGroupScaleContents*);
const rec::RecordDesc& describe(const ClipGroupDepth*);

// The body (commands/clip/group_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupCreate& args);

// The body (commands/clip/group_edit_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupAdd& args);

// The body (commands/clip/group_look_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupLeave& args);

// The body (commands/clip/group_look_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipUngroup& args);

// The body (commands/clip/group_edit_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupRename& args);

// The body (commands/clip/group_edit_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupScaleContents& args);

// The body (commands/clip/group_edit_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupDepth& args);

}  // namespace qm_core::commands::clip::clip_group
