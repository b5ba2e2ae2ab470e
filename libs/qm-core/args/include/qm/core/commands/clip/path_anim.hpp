// Arguments of the path animation commands: motion paths, shape trims, one-click draw-ons and
// text on a path. Settings left as none keep what the layer has.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/clip/motion_path.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/model/clip/text_motion.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::path_anim {

struct MotionPathSet {
  std::vector<ClipId> clip_ids{};
  std::optional<std::vector<model::clip::PathPoint>> points{};
  std::optional<bool> closed{};
  std::optional<bool> smooth{};
  std::optional<float> start{};
  std::optional<float> end{};
  std::optional<Time> duration{};
  std::optional<model::animation::Easing> easing{};
  std::optional<bool> orient{};
  std::optional<model::clip::MotionRepeat> repeat{};
  bool remove = false;
  bool operator==(const MotionPathSet&) const = default;
};

struct ShapeTrimSet {
  std::vector<ClipId> clip_ids{};
  std::optional<float> start{};
  std::optional<float> end{};
  std::optional<float> offset{};
  std::optional<model::clip::TrimOrder> order{};
  bool remove = false;
  bool operator==(const ShapeTrimSet&) const = default;
};

enum class DrawOnStyle : std::uint8_t { draw_on, write_on, draw_on_fade, draw_off };

struct ShapeDrawOnApply {
  std::vector<ClipId> clip_ids{};
  DrawOnStyle style = DrawOnStyle::draw_on;
  std::optional<Time> duration{};
  std::optional<Time> start{};
  bool operator==(const ShapeDrawOnApply&) const = default;
};

struct TextPathSet {
  std::vector<ClipId> clip_ids{};
  std::optional<model::clip::TextPathShape> shape{};
  std::optional<ClipId> from_clip{};
  std::optional<std::string> d{};
  std::optional<std::array<float, 4>> view_box{};
  std::optional<float> sweep{};
  std::optional<float> start{};
  std::optional<model::clip::TextPathAlign> align{};
  std::optional<model::clip::TextPathSide> side{};
  std::optional<bool> upright{};
  std::optional<std::vector<model::clip::PathPoint>> points{};
  std::optional<bool> closed{};
  std::optional<bool> show_path{};
  std::optional<std::string> path_color{};
  std::optional<float> path_width{};
  bool remove = false;
  bool operator==(const TextPathSet&) const = default;
};

const rec::RecordDesc& describe(const MotionPathSet*);
const rec::RecordDesc& describe(const ShapeTrimSet*);
const rec::EnumDesc& describe(const DrawOnStyle*);
const rec::RecordDesc& describe(const ShapeDrawOnApply*);
const rec::RecordDesc& describe(const TextPathSet*);

// The body (commands/clip/path_tools_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MotionPathSet& args);

// The body (commands/clip/shape_trim_set_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShapeTrimSet& args);

// The body (commands/clip/path_tools_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShapeDrawOnApply& args);

// The body (commands/clip/text_path_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const TextPathSet& args);

}  // namespace qm_core::commands::clip::path_anim
