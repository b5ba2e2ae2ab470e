// The copies a repeater lays out round its layer at one moment.
#pragma once

#include <span>
#include <vector>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/repeat.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::motion_tools {

// One copy against its layer: how far its centre moved (px at 1080p, y down), how much it
// turned (degrees) and grew, and its opacity as a share of the layer's.
struct RepeaterCopy {
  float dx = 0, dy = 0;
  float rotation = 0;
  float scale = 1;
  float opacity = 1;
  bool operator==(const RepeaterCopy&) const = default;
};

// The copies at local time `t`, nearest the layer first, each one step on from the one before:
// moved by the offset turned by the copies' turn so far, turned and scaled once more. Every
// number follows its keys in `keys` while keyed. The count is held to 0..36 and a fraction of it
// fades the last copy in; the opacity falls evenly from the layer's to the end opacity at the
// last whole step. Numbers that are not finite count as no step (offsets, turn), 1 (scale) or
// none (count); the scale is held to 0.05..4 and the end opacity to 0..1.
std::vector<RepeaterCopy> copies_at(const Repeater& repeater,
                                    std::span<const animation::Keyframe> keys, Time t);

}  // namespace qm_core::model::motion_tools
