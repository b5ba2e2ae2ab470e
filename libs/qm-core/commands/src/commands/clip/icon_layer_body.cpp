/*
 * Adds a catalogue icon to the timeline as a path shape. The icon is looked up by name, its
 * defaults are filled in, and the finished shape command is handed to the shared code for adding
 * content. An unknown name ends in an error that suggests close ones.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/icon_layer.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "qm/core/catalog/icons.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::icon_layer {

namespace {

using clip_add_content::CanvasRect;
using clip_add_content::ClipAddShape;

// The icon set draws on a 24-unit grid with lines 2 units wide.
constexpr float kGrid = 24;
constexpr float kGridStroke = 2;
constexpr float kDefaultSide = 160;  // px of the 1080-short-side canvas

edit::CoreError unknown_icon(std::string_view asked) {
  // At most five names are suggested; with none, the message points to the search instead.
  const std::vector<std::string> close = catalog::icons_search(asked, 5);
  std::string reason = "no icon called \"" + std::string(asked) + "\"";
  if (close.empty()) return edit::CoreError::invalid(reason + "; icons_search finds them by word");
  reason += "; close: ";
  for (std::size_t i = 0; i < close.size(); ++i) reason += (i ? ", " : "") + close[i];
  return edit::CoreError::invalid(std::move(reason));
}

}  // namespace

Result run(const Project& project, const ClipAddIcon& args) {
  const catalog::Icon* icon = catalog::icon_by_name(args.icon);
  if (!icon) return std::unexpected(unknown_icon(args.icon));

  const auto [w, h] = project.canvas_size();
  // Centers a 160 px square, in fractions of the canvas. On 1080 x 1920 the width is 160 / 1080 =
  // 0.148 and x is 0.5 - 80 / 1080 = 0.426.
  const CanvasRect rect =
      args.rect.value_or(CanvasRect{0.5f - kDefaultSide / 2 / w, 0.5f - kDefaultSide / 2 / h,
                                    kDefaultSide / w, kDefaultSide / h});
  ClipAddShape shape;
  shape.shape = model::clip::ShapeKind::path;
  shape.start = args.start;
  shape.duration = args.duration;
  shape.rect = rect;
  shape.fill = args.fill.value_or("");
  shape.stroke = args.color.value_or("#FFFFFF");
  // Scales the grid's line width with the shorter side: 160 px gives 160 * 2 / 24 = 13.3 px.
  shape.stroke_width =
      args.stroke_width.value_or(std::min(w * rect.width, h * rect.height) * kGridStroke / kGrid);
  model::clip::StrokeStyle round;
  round.join = model::clip::StrokeJoin::round;
  round.cap = model::clip::StrokeCap::round;
  shape.stroke_style = round;
  shape.path = icon->d;
  shape.view_box = std::array<float, 4>{0, 0, kGrid, kGrid};
  shape.corner_radius = 0;
  return clip_add_content::run(project, shape);
}

}  // namespace qm_core::commands::clip::icon_layer
