#pragma once

// Soft shadows that pictures and videos standing in front of the canvas (or of another layer)
// cast when the frame's lights have shadows on.

#include <optional>
#include <span>
#include <vector>

#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

// One picture or video that can cast a shadow. Positions and sizes in canvas heights about the
// canvas centre (x across times the aspect, y down), the full size of its scaled box.
struct ShadowCaster {
  ClipId clip;
  float width = 0, height = 0;
  float x = 0, y = 0;
  float depth = 0;  // canvas heights, negative toward the viewer
  float turn = 0;   // degrees
  bool operator==(const ShadowCaster&) const = default;
};

// One scene light that casts shadows, in the casters' space.
struct ShadowLight {
  float x = 0, y = 0, depth = 0, reach = 0.01f, strength = 0;
  bool operator==(const ShadowLight&) const = default;
};

// Where shadows may fall: centre and half size in output pixels.
struct ReceiverWindow {
  float x = 0, y = 0, half_width = 0, half_height = 0;
};

// Shadow quads on a receiver at `receiver_depth`; each one drawn takes one from `budget`, which
// one frame shares among all its receivers.
std::vector<draw_list::Shape> light_shadow_quads(const SceneCamera& camera, float aspect,
                                                 std::uint32_t width, std::uint32_t height,
                                                 std::optional<ClipId> skipped,
                                                 std::span<const ShadowCaster> casters,
                                                 std::span<const ShadowLight> lights,
                                                 float receiver_depth,
                                                 std::optional<ReceiverWindow> window, int& budget);

// The frame's casters among its layers: camera clips, videos of the project and plain picture
// clips, with a normal blend and not used as a mask.
std::vector<ShadowCaster> shadow_casters(const FrameProject& project,
                                         std::span<const qm_core::model::clip::Clip* const> layers,
                                         Time time, const FrameConstants& k);

inline constexpr int kShadowBudget = 24;

}  // namespace qm_engine::scene
