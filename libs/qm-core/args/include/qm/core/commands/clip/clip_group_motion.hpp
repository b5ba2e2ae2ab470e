// Arguments of the commands that move, animate, mask and switch groups as one, and of the
// per-layer bloom and material looks set beside them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/clip/keyframes.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/group_motion.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/mask/mask.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_group_motion {

// Every motion value left out keeps the group's current one.
struct ClipGroupSetMotion {
  GroupId group_id{};
  std::optional<float> x;  // shares of the canvas the group moves by
  std::optional<float> y;
  std::optional<float> scale;
  std::optional<float> rotation;
  std::optional<float> opacity;
  std::optional<float> rotate_x;
  std::optional<float> rotate_y;
  std::optional<float> z;
  std::optional<std::array<float, 2>> pivot;  // across, down; 0–1 of the canvas
  bool center_pivot = false;
  bool reset = false;
  bool operator==(const ClipGroupSetMotion&) const = default;
};

struct ClipGroupKeyframes {
  GroupId group_id{};
  model::animation::AnimProp property{};
  std::vector<keyframes::Key> keys;  // replaces the property's keys; empty removes them
  bool operator==(const ClipGroupKeyframes&) const = default;
};

struct ClipGroupInOut {
  GroupId group_id{};
  std::string kind;  // "entrance", "exit" or "emphasis", judged by the command
  std::optional<std::string> name;  // none takes that kind off
  std::optional<Time> length;
  bool operator==(const ClipGroupInOut&) const = default;
};

// The window of a group's mask: shares of the canvas, lengths in px at 1080p.
struct GroupWindow {
  model::clip::GroupMaskShape shape = model::clip::GroupMaskShape::rectangle;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float radius = 0;
  float feather = 0;
  float rotation = 0;
  bool invert = false;
  std::optional<bool> follow;  // none: moves with the group
  bool operator==(const GroupWindow&) const = default;
};

struct ClipGroupSetMask {
  GroupId group_id{};
  std::optional<GroupWindow> mask;  // none takes the mask off
  bool operator==(const ClipGroupSetMask&) const = default;
};

struct ClipGroupSetMasks {
  GroupId group_id{};
  std::vector<model::mask::LayerMask> masks;  // the whole list, top to bottom
  bool operator==(const ClipGroupSetMasks&) const = default;
};

struct MulticamSettings {
  std::optional<std::vector<MediaId>> angles;  // none: every recording, top layer first
  std::vector<model::clip::MulticamCut> cuts;
  std::optional<std::uint32_t> audio;  // none: every angle's sound
  bool operator==(const MulticamSettings&) const = default;
};

struct ClipGroupMulticam {
  GroupId group_id{};
  std::optional<MulticamSettings> multicam;  // none turns multicam off
  bool operator==(const ClipGroupMulticam&) const = default;
};

struct MulticamSwitch {
  GroupId group_id{};
  Time time{};
  std::uint32_t angle = 0;
  bool operator==(const MulticamSwitch&) const = default;
};

struct ClipSetBloom {
  std::vector<ClipId> clip_ids;
  std::optional<model::clip::Bloom> bloom;
  bool operator==(const ClipSetBloom&) const = default;
};

struct ClipSetMaterial {
  std::vector<ClipId> clip_ids;
  std::optional<model::clip::Material> material;  // none: matte again
  bool operator==(const ClipSetMaterial&) const = default;
};

const rec::RecordDesc& describe(const ClipGroupSetMotion*);
const rec::RecordDesc& describe(const ClipGroupKeyframes*);
const rec::RecordDesc& describe(const ClipGroupInOut*);
const rec::RecordDesc& describe(const GroupWindow*);
const rec::RecordDesc& describe(const ClipGroupSetMask*);
const rec::RecordDesc& describe(const ClipGroupSetMasks*);
const rec::RecordDesc& describe(const MulticamSettings*);
const rec::RecordDesc& describe(const ClipGroupMulticam*);
const rec::RecordDesc& describe(const MulticamSwitch*);
const rec::RecordDesc& describe(const ClipSetBloom*);
const rec::RecordDesc& describe(const ClipSetMaterial*);

// The body (commands/clip/group_edit_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupSetMotion& args);

// The body (commands/clip/keyframe_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupKeyframes& args);

// The body (commands/clip/group_in_out_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupInOut& args);

// The body (commands/clip/group_look_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupSetMask& args);

// The body (commands/clip/group_look_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupSetMasks& args);

// The body (commands/clip/multicam_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipGroupMulticam& args);

// The body (commands/clip/multicam_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MulticamSwitch& args);

// The body (commands/clip/group_look_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetBloom& args);

// The body (commands/clip/group_look_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetMaterial& args);

}  // namespace qm_core::commands::clip::clip_group_motion
