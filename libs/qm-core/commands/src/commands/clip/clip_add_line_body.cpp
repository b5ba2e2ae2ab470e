/*
 * Adds a line design to the project as a path shape. The design, its box and its colour are worked
 * out here and packed into a ClipAddShape, and the shape command makes the clip. Opacity found in
 * the colour is written into the returned changes afterwards, so it has to be split off before the
 * shape is filled in.
 */
#include "commands/clip/clip_add_line_body.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "commands/text_cleanup.hpp"
#include "logic/film_layers.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace qm_core::commands::clip {

namespace {

struct LineColour {
  std::string text;
  float opacity = 1;
};

// Eight hex digits carry their opacity in the last two; the clip's opacity takes it over.
LineColour split_colour(std::string_view given) {
  const std::string_view trimmed = text::trim_space(given);
  // "#FF000080" becomes "#FF0000" with opacity 128 / 255, about 0.5.
  if (const auto digits = model::hex_colour_digits(
          trimmed, {.hash = model::HashRule::any, .six = false, .eight = true}))
    return {"#" + std::string(digits->substr(0, 6)),
            static_cast<float>(model::hex_pair(*digits, 6)) / 255.0f};
  // Any other text goes on trimmed and fully opaque, without being checked here.
  return {std::string(trimmed), 1};
}
}  // namespace

namespace sticker_layer {

Result run(const Project& project, const ClipAddLine& args) {
  return add_line(project, args, logic::builtin_lines());
}

Result add_line(const Project& project, const ClipAddLine& args,
                std::span<const logic::LineDesign> lines) {
  const std::string_view wanted = text::trim_space(args.line);
  const auto design = std::ranges::find(lines, wanted, &logic::LineDesign::id);
  if (design == lines.end()) {
    std::vector<std::string_view> ids;
    for (const logic::LineDesign& d : lines) ids.push_back(d.id);
    return std::unexpected(logic::name_not_found_error("line", args.line, ids));
  }

  const auto [canvas_w, canvas_h] = project.canvas_size();
  clip_add_content::CanvasRect box;
  if (args.rect) {
    box = *args.rect;
  } else {
    // One and a half times the design's size, as a fraction of the canvas: 400 wide on a 1920
    // canvas gives 600 / 1920 = 0.3125, with x at 0.34375.
    box.width = 1.5f * design->width / canvas_w;
    box.height = 1.5f * design->height / canvas_h;
    box.x = 0.5f - box.width / 2;
    box.y = 0.5f - box.height / 2;
  }
  const float scale_x = box.width * canvas_w / design->width;
  const float scale_y = box.height * canvas_h / design->height;
  // A design of height 0 in its default box gives 0 / 0, so the width alone decides. Otherwise the
  // smaller scale keeps the stroke from thickening when the box is stretched one way.
  const float scale = std::isnan(scale_y) ? scale_x : std::min(scale_x, scale_y);

  std::string colour_text;
  if (args.color)
    colour_text = *args.color;
  else if (design->stroke)
    colour_text = *design->stroke;
  else if (design->fill)
    colour_text = *design->fill;
  const LineColour colour = split_colour(colour_text);

  clip_add_content::ClipAddShape shape;
  shape.shape = model::clip::ShapeKind::path;
  shape.start = args.start;
  shape.duration = args.duration;
  shape.rect = box;
  shape.path = std::string(design->path);
  shape.view_box = design->view_box;
  // A design without a stroke is painted by its fill, and a stroke width given in the call has no
  // effect on it.
  if (!design->stroke) {
    shape.fill = colour.text;
    shape.stroke = std::string();
    shape.stroke_width = 0.0f;
  } else {
    shape.stroke = colour.text;
    shape.fill = std::string();
    // A given width is used unscaled; the design's own grows with the box, so 4 at scale 1.5
    // becomes 6.
    shape.stroke_width = args.stroke_width.value_or(design->stroke_width * scale);
  }
  if (design->cap == "round") {
    model::clip::StrokeStyle style;
    style.cap = model::clip::StrokeCap::round;
    style.join = model::clip::StrokeJoin::round;
    shape.stroke_style = style;
  }

  auto made = clip_add_content::run(project, shape);
  if (!made) return made;
  if (colour.opacity < 1)
    for (edit::Change& c : *made)
      if (auto* added = std::get_if<edit::change::ClipAdded>(&c))
        added->clip.transform.opacity = colour.opacity;
  return made;
}

}  // namespace sticker_layer

}  // namespace qm_core::commands::clip
