// The branches of clip layer assembly and what they share.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "qm/engine/layers/clip_layers.hpp"
#include "qm/engine/layers/colors.hpp"
#include "qm/engine/layers/text_layer.hpp"

namespace qm_engine::layers {

// The clip's rectangle scaled about its centre, in output px.
struct LayerBox {
  float x = 0, y = 0, w = 0, h = 0;
  float rotation = 0;  // radians
  std::array<float, 2> tilt{};
};

struct Ctx {
  const FrameProject& project;
  const qm_core::model::clip::Clip& clip;
  const Placed& placed;
  qm_core::Time local;
  double seconds;
  const FrameSize& frame;
  const LayerAdjust& adjust;
  LayerBox box;
  draw_list::Scene& scene;
  std::vector<draw_list::PrivacyShape>& privacy;
};

// A sprite in the unscaled box centred on the layer box, with the placed pose.
TextLayer placed_sprite(const Ctx&);
void push_layer(draw_list::Scene&, TextLayer, bool matte);

// SVG path data of a stamp-edged rectangle and of asterisk spokes, in box px.
std::string perforated_rect_path(float w, float h, float notch, float spacing);
std::string scallop_path(int bumps, float w, float h, float depth, float outward);
std::string asterisk_path(int spokes, float w, float h, float inner_ratio, float shorter);

void text_layers(const Ctx&, const qm_core::model::clip::TextContent&);
// The visible line under a text on a path: the path stroked in the line colour, in a box about
// the text layer's centre, posed as the text is.
TextLayer text_path_line(const TextLayer& text, const text::TextPathGeometry& geometry,
                         const Rgba& color, float width);
// The text's paint for the text system: gradient, stacked outlines and extrusion, lengths at
// the output's scale; unreadable colours leave their part out.
text::TextPaint text_paint(const qm_core::model::clip::TextPaint&, float unit);
// The sprite pass's warp of a text (kind code, amount, waves, phase) at `seconds` into the clip.
std::array<float, 4> text_warp(const qm_core::model::clip::TextWarp&, double seconds);
void shape_layers(const Ctx&, const qm_core::model::clip::ShapeContent&);
// The picture of a code layer's page at the clip's time, once its frames are rendered.
void code_layer(const Ctx&);

}  // namespace qm_engine::layers
