// Arguments of the rig commands: setting a skeleton, posing a bone (directly or by IK) and
// binding the mesh again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/rig.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::skeleton {

struct ClipSetSkeleton {
  ClipId clip_id{};
  std::optional<model::skeleton::Skeleton> skeleton{};  // none removes the rig
  bool operator==(const ClipSetSkeleton&) const = default;
};

struct BonePose {
  ClipId clip_id{};
  std::uint16_t bone = 0;
  float angle = 0;             // degrees from the rest angle
  std::optional<Time> time{};  // clip-relative key time; none edits the base pose
  bool operator==(const BonePose&) const = default;
};

struct BoneIk {
  ClipId clip_id{};
  std::uint16_t bone = 0;         // the end bone of the chain
  std::array<float, 2> target{};  // layer-local
  float bend = 1;                 // elbow side, +1 or -1
  std::optional<Time> time{};
  bool operator==(const BoneIk&) const = default;
};

struct SkeletonBind {
  ClipId clip_id{};
  std::uint16_t columns = 16;
  std::uint16_t rows = 16;
  bool operator==(const SkeletonBind&) const = default;
};

const rec::RecordDesc& describe(const ClipSetSkeleton*);
const rec::RecordDesc& describe(const BonePose*);
const rec::RecordDesc& describe(const BoneIk*);
const rec::RecordDesc& describe(const SkeletonBind*);

// The body (commands/clip/skeleton_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetSkeleton& args);

// The body (commands/clip/skeleton_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const BonePose& args);

// The body (commands/clip/skeleton_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const BoneIk& args);

// The body (commands/clip/skeleton_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const SkeletonBind& args);

}  // namespace qm_core::commands::clip::skeleton
