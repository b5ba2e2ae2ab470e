// One placed clip of the timeline turned into what the compositor draws: quads, sprite
// layers and privacy shapes appended to the frame's scene in drawing order.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/layers/frame_project.hpp"
#include "qm/core/time.hpp"
#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/layers/text_layer.hpp"

namespace qm_engine::layers {

struct FrameSize {
  float width = 1920, height = 1080;
  float unit = 1;  // output px per px of a 1080-line frame
};

// What the scene applies to everything one clip draws.
struct LayerAdjust {
  bool tint_on = false;
  std::array<float, 3> tint{};
  float tint_alpha = 1;
  bool lit = false;
  float light_depth = 0, light_span = 0, material = 0;
  std::array<float, 2> offset{};
  std::array<float, 4> mask_box{};
  std::array<float, 4> mask{};  // kind 0: no reveal
  std::array<float, 2> focus_point{0.5f, 0.5f};
  float lens_focus = 0;

  void apply_to_quad(draw_list::Shape&) const;
  void apply_to_sprite(TextLayer&) const;
};

struct ShadowStyle {
  std::array<float, 3> rgb{};
  float opacity = 0;
  std::array<float, 2> offset{};
  float blur = 0;
};
// None when the colour is unreadable; a colour's alpha pair is ignored.
std::optional<ShadowStyle> shadow_style(const qm_core::model::clip::Shadow&, float unit);

// The placed transform: the clip's transform at this frame after the scene camera.
using Placed = qm_core::model::clip::AnimatedTransform;

void clip_layers(const FrameProject& project, const qm_core::model::clip::Clip& clip,
                 const Placed& placed, qm_core::Time local_time, const FrameSize& frame,
                 const LayerAdjust& adjust, draw_list::Scene& scene,
                 std::vector<draw_list::PrivacyShape>& privacy);
// The same for a clip of the project as it stands.
void clip_layers(const qm_core::model::project::Project& project,
                 const qm_core::model::clip::Clip& clip, const Placed& placed,
                 qm_core::Time local_time, const FrameSize& frame, const LayerAdjust& adjust,
                 draw_list::Scene& scene, std::vector<draw_list::PrivacyShape>& privacy);

}  // namespace qm_engine::layers
