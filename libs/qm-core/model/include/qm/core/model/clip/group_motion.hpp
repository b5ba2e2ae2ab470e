// What a group does as one thing on the canvas: its own motion, a window that clips it, drawn
// masks over it, and multicam angles; and the shape keys of a path clip. Each record names
// its group or sub-group by id, and every member of a group carries the same lists; times
// count from the group's start, the earliest start among its layers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/mask/mask.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

// One In & Out picked for a group; its keys are among the group motion's keyframes, inside
// [from, to].
struct GroupInOut {
  std::string kind{};  // "entrance", "exit" or "emphasis"; not checked on reading
  std::string name{};  // as the motion catalogue lists it
  Time from{};
  Time to{};
  bool operator==(const GroupInOut&) const = default;
};

// A group's own motion, on top of each layer's own. Positions are shares of the canvas.
struct GroupMotion {
  GroupId group{};
  std::optional<std::array<float, 2>> pivot{};  // 0–1 of the canvas; none: the layers' middle
  float x = 0;
  float y = 0;
  float scale = 1;
  float rotation = 0;  // degrees clockwise
  float opacity = 1;
  float rotate_x = 0;  // degrees, 3-D about the pivot
  float rotate_y = 0;
  float z = 0;  // px at 1080p, + is farther
  std::vector<animation::Keyframe> keyframes{};  // time from the group's start
  std::vector<GroupInOut> in_out{};              // at most one of each kind

  // Whether the group turns or moves in depth, now or through a key: the renderer then draws
  // the group in 3-D. NaN counts as not 0.
  bool is_3d() const;

  bool operator==(const GroupMotion&) const = default;
};

// One key of a path clip's outline; the outline morphs from key to key.
struct PathKey {
  Time time{};       // from the clip's start
  std::string path{};  // SVG path data in the shape's view box units
  animation::Easing easing{};
  bool operator==(const PathKey&) const = default;
};

enum class GroupMaskShape : std::uint8_t { rectangle, ellipse };

// A window on the canvas that clips everything in a group. `x` and `y` place its top-left
// corner; all four are shares of the canvas.
struct GroupMask {
  GroupId group{};
  GroupMaskShape shape = GroupMaskShape::rectangle;
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float radius = 0;    // px at 1080p, rectangles only
  float feather = 0;   // px at 1080p
  float rotation = 0;  // degrees clockwise about the window's middle
  bool invert = false;
  bool follow = true;  // moves with the group's own motion
  bool operator==(const GroupMask&) const = default;
};

// Drawn masks over a whole group: points are 0–1 of the canvas, key times from the group's
// start.
struct GroupDrawnMasks {
  GroupId group{};
  std::vector<mask::LayerMask> masks{};  // top to bottom
  bool operator==(const GroupDrawnMasks&) const = default;
};

// A switch to another angle, from `time` on.
struct MulticamCut {
  Time time{};              // from the group's start
  std::uint32_t angle = 0;  // index into the group's angles
  bool operator==(const MulticamCut&) const = default;
};

// A multicam group: its recordings are angles of one moment, one shown at a time (angle 0
// before the first cut). Indexes are not checked against `angles` on reading.
struct GroupMulticam {
  GroupId group{};
  std::vector<MediaId> angles{};
  std::vector<MulticamCut> cuts{};       // in time order
  std::optional<std::uint32_t> audio{};  // the one angle heard; none: every angle
  bool operator==(const GroupMulticam&) const = default;
};

// What `multicam_group_starts` needs of one clip.
struct MulticamHolder {
  Time start{};
  std::span<const GroupMulticam> multicams{};
};

// The start of every multicam group that the clips carry: the earliest start among the clips
// that carry it, in the order in which the groups first appear.
std::vector<std::pair<GroupId, Time>> multicam_group_starts(std::span<const MulticamHolder> clips);

const rec::RecordDesc& describe(const GroupInOut*);
const rec::RecordDesc& describe(const GroupMotion*);
const rec::RecordDesc& describe(const PathKey*);
const rec::EnumDesc& describe(const GroupMaskShape*);
const rec::RecordDesc& describe(const GroupMask*);
const rec::RecordDesc& describe(const GroupDrawnMasks*);
const rec::RecordDesc& describe(const MulticamCut*);
const rec::RecordDesc& describe(const GroupMulticam*);

}  // namespace qm_core::model::clip
