// A still picture's bone rig: bones with rest segments and joint keys, and the skin mesh that
// bends the picture with them. Coordinates are fractions of the picture's box; angles degrees.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::skeleton {

// A sampled bone angle at a clip-relative time.
struct BoneKeyframe {
  Time time{};
  float angle = 0;           // offset from rest
  animation::Easing easing;  // towards the next key; ease_in_out unless given

  bool operator==(const BoneKeyframe&) const = default;
};

// One rest segment; a parent always comes before its children in the skeleton's list.
struct Bone {
  std::string name;
  std::optional<std::uint16_t> parent;  // index in the skeleton's bones; none for a root
  std::array<float, 2> from{};          // rest head x, y
  std::array<float, 2> to{};            // rest tip x, y
  float angle = 0;                      // base rotation from rest
  std::vector<BoneKeyframe> keys;       // by time, no two at one time

  bool operator==(const Bone&) const = default;
};

// A rest vertex with up to four bone influences; a zero-weight index still names a bone.
struct SkinVertex {
  std::array<float, 2> uv{};  // rest texture coordinate, also the local position
  std::array<std::uint16_t, 4> bones{};
  std::array<float, 4> weights{};

  bool operator==(const SkinVertex&) const = default;
};

struct SkinMesh {
  std::vector<SkinVertex> vertices;
  std::vector<std::uint32_t> triangles;  // three vertex indices per triangle

  bool operator==(const SkinMesh&) const = default;
};

struct Skeleton {
  Time time_offset{};                      // into the source animation, after trims and splits
  std::optional<Time> animation_duration;  // the source animation's whole span
  float aspect = 0;                        // rest box width / height
  std::vector<Bone> bones;
  std::optional<SkinMesh> mesh;  // none: a default grid is bound where the rig is set

  bool operator==(const Skeleton&) const = default;
};

const rec::RecordDesc& describe(const BoneKeyframe*);
const rec::RecordDesc& describe(const Bone*);
const rec::RecordDesc& describe(const SkinVertex*);
const rec::RecordDesc& describe(const SkinMesh*);
const rec::RecordDesc& describe(const Skeleton*);

}  // namespace qm_core::model::skeleton
