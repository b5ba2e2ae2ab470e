// Arguments of the commands that add a layer of built-in content at a time: text, shapes,
// generators, the project camera and scene lights, and the canvas box they are placed in.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/privacy.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/model/clip/text_motion.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_add_content {

// A box on the canvas in shares of its width and height, origin top left.
struct CanvasRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  bool operator==(const CanvasRect&) const = default;
};

struct ClipAddText {
  std::string text;
  Time start{};
  Time duration = Time::from_us(3000000);
  bool caption = false;
  std::optional<CanvasRect> rect;
  std::optional<float> size;
  std::optional<std::uint16_t> weight;
  std::optional<std::string> color;
  std::optional<std::string> font;
  bool italic = false;
  float tracking = 0;
  std::optional<model::clip::TextAlign> align;
  std::vector<model::clip::TextSpan> spans;
  std::optional<model::clip::TextAnimator> animator;
  std::optional<model::clip::TextEffect> effect;
  std::optional<float> line_height;
  std::optional<model::clip::Shadow> shadow;
  std::optional<std::string> box_color;
  std::optional<std::string> stroke;
  std::optional<float> stroke_width;
  std::optional<bool> fill;
  bool operator==(const ClipAddText&) const = default;
};

struct ClipAddShape {
  model::clip::ShapeKind shape{};
  Time start{};
  Time duration = Time::from_us(3000000);
  std::optional<CanvasRect> rect;
  std::optional<float> corner_radius;
  std::optional<std::array<float, 4>> corners;
  std::optional<std::string> fill;  // empty: no fill
  std::optional<std::string> stroke;  // empty: no stroke
  std::optional<float> stroke_width;
  std::optional<std::array<float, 4>> stroke_sides;
  std::optional<model::clip::StrokeStyle> stroke_style;
  std::optional<std::uint8_t> sides;
  std::optional<float> inner_ratio;
  std::optional<model::clip::Gradient> gradient;
  std::optional<model::clip::Shadow> shadow;
  std::optional<std::string> path;
  std::optional<std::array<float, 4>> view_box;
  std::optional<model::clip::Privacy> privacy;
  bool operator==(const ClipAddShape&) const = default;
};

struct ClipAddGenerator {
  model::clip::GeneratorKind generator{};
  Time start{};
  Time duration = Time::from_us(3000000);
  std::optional<CanvasRect> rect;
  std::optional<std::string> color;
  std::optional<std::string> accent;
  std::optional<float> density;
  std::optional<float> speed;
  std::uint32_t seed = 0;
  std::vector<float> values;
  bool operator==(const ClipAddGenerator&) const = default;
};

struct ClipAddCamera {
  Time start{};
  Time duration = Time::from_us(3000000);
  bool include_video = true;
  std::optional<float> lens;  // full-frame mm
  bool sort_by_depth = false;
  bool operator==(const ClipAddCamera&) const = default;
};

struct ClipAddLight {
  Time start{};
  Time duration = Time::from_us(3000000);
  model::clip::LightKind kind = model::clip::LightKind::point;
  std::optional<float> x;
  std::optional<float> y;
  std::optional<float> z;
  std::optional<std::string> color;
  std::optional<float> strength;
  std::optional<float> range;
  std::optional<float> cone;
  std::optional<float> softness;
  std::optional<float> ambient;
  std::optional<float> shadow;
  bool operator==(const ClipAddLight&) const = default;
};

const rec::RecordDesc& describe(const CanvasRect*);
const rec::RecordDesc& describe(const ClipAddText*);
const rec::RecordDesc& describe(const ClipAddShape*);
const rec::RecordDesc& describe(const ClipAddGenerator*);
const rec::RecordDesc& describe(const ClipAddCamera*);
const rec::RecordDesc& describe(const ClipAddLight*);

// The body (commands/clip/text_clip.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipAddText& args);

// The body (commands/clip/add_content_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipAddShape& args);

// The body (commands/clip/add_content_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipAddGenerator& args);

// The body (commands/clip/add_content_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipAddCamera& args);

// The body (commands/clip/add_content_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipAddLight& args);

}  // namespace qm_core::commands::clip::clip_add_content
