/*
 * Builds a callout as one group of layers around a target spot. The spot and a scale come from the
 * options; labels are laid out and measured in design units, and their sizes are multiplied by
 * that scale when placed, so the same numbers serve wide and tall canvases. The `style` option
 * picks a single branch, which adds its marks and hands its label to the node placer. The tail
 * fade comes last because it works on layers already added.
 */
#include "commands/recipe/callout.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "commands/recipe/node.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"

namespace qm_core::commands::recipe {

namespace {

using namespace model::animation::easing;
using build::AnimProp;
using model::clip::ShapeContent;

RecipeText T(std::string text, std::uint16_t weight, std::string color, float size) {
  return recipe_text_node(std::move(text), weight, std::move(color), size);
}

RecipeStack stack(std::vector<RecipeNode> kids, float gap, bool row, std::array<float, 4> pad,
                  std::optional<std::string> fill, float radius) {
  RecipeStack s = recipe_stack(std::move(kids), gap, row);
  s.cross = 0;
  s.pad = pad;
  s.fill = std::move(fill);
  s.radius = radius;
  return s;
}

// NaN is tested first because `std::clamp` would hand it straight through. The fallback is
// returned unclamped, so callers must give one that lies within lo to hi.
float clamped_number(const RecipeAdd& args, const char* key, float fallback, float lo, float hi) {
  const float v = option_number(args, key, fallback);
  return std::isnan(v) ? fallback : std::clamp(v, lo, hi);
}

void draw_in(RecipeBuilder& b, std::size_t layer) {
  build::keys(b, layer, AnimProp::Progress, {{0, 0, EaseInOut{}}, {0.5f, 1, Linear{}}});
}

// Null when the layer holds no content or content of another kind; an index past the end throws.
// The pointer goes into `b.clips`, so it must not be kept across a call that adds a layer.
ShapeContent* shape_of(RecipeBuilder& b, std::size_t layer) {
  auto& c = b.clips.at(layer);
  return c.content ? std::get_if<ShapeContent>(&*c.content) : nullptr;
}

}  // namespace

CalloutFrame callout_frame(const RecipeBuilder& b, const RecipeAdd& args) {
  const float W = b.canvas_w(), H = b.canvas_h();
  // The layout is drawn for 436 by 245 units and the tighter side decides: 1920 by 1080 px gives
  // min(4.404, 4.408) = 4.404 px per unit, 1080 by 1920 px gives 2.477.
  const float down = H / 245;
  const float fit = std::isnan(down) ? W / 436 : std::min(W / 436, down);
  CalloutFrame f;
  f.s = fit * clamped_number(args, "size", 1, 0.5f, 1.8f);
  f.x = clamped_number(args, "x", 0.5f, 0, 1) * W;
  f.y = clamped_number(args, "y", 0.42f, 0, 1) * H;
  return f;
}

void build_callout(RecipeBuilder& b, const RecipeAdd& args) {
  const std::string accent = recipe_accent_color(b, args);
  const std::string text = args.text ? *args.text : "This part";
  const std::string subtitle = args.subtitle ? *args.subtitle : "";
  const RecipeNode pill =
      stack({T(text, 700, "#FFFFFF", 14)}, 0, false, {6, 12, 6, 12}, accent, 100);
  const NodeSize pz = recipe_node_size(pill);
  build::open_group(b, "Callout");
  // Unpacked by position, so the field order of `CalloutFrame` matters: the scale, then the spot
  // in px.
  const auto [s, px, py] = callout_frame(b, args);
  const float W = b.canvas_w(), H = b.canvas_h(), D = b.duration;
  const auto rect = [&](float x, float y, float w, float h) {
    return CanvasRect{x / W, y / H, w / W, h / H};
  };
  const std::string style = option_text_or(args, "style", "arrow_label");

  if (style == "circle") {
    const std::size_t ring = build::stroked_shape(
        b, build::ShapeKind::ellipse, rect(px - 65 * s, py - 62.5f * s, 130 * s, 125 * s),
        std::nullopt, accent, 0, D, 5 * s, 0);
    draw_in(b, ring);
    place_recipe_node_at(b, args, pill, s, px - 0.5f * pz.w * s, py + 62.5f * s + 11 * s, 0.4f);
  } else if (style == "spotlight") {
    // Twice the canvas each way and centred on the spot, so the gradient's clear middle sits there
    // and the dark still reaches the edges: a spot at x = 0 spans -1 to 1, one at x = 1 spans 0 to
    // 2.
    const std::size_t dim = build::shape(b, build::ShapeKind::rectangle,
                                         {px / W - 1, py / H - 1, 2, 2}, "#000000", 0, D, 0);
    if (ShapeContent* sh = shape_of(b, dim)) {
      model::clip::Gradient g;
      g.kind = model::clip::GradientKind::radial;
      g.from = "#00000000";
      g.to = "#000000E6";
      sh->gradient = std::move(g);
    }
    build::keys(b, dim, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.35f, 1, Linear{}}});
    place_recipe_node_at(b, args, pill, s, (W - pz.w * s) / 2, 0.83f * H - pz.h * s, 0.25f);
  } else if (style == "pins") {
    constexpr std::pair<float, float> offsets[5] = {
        {-0.2f, -0.1f}, {0.05f, 0.08f}, {0.27f, -0.16f}, {-0.12f, 0.2f}, {0.18f, 0.22f}};
    std::vector<std::string> items = option_list(args, "items", {"Timeline", "Preview", "Export"});
    // `offsets` has five entries and is indexed by item, so a sixth item would read past its end.
    if (items.size() > 5) items.resize(5);
    std::vector<RecipeNode> legend;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string number = std::to_string(i + 1);
      RecipeStack badge =
          stack({T(number, 800, "#FFFFFF", 14)}, 0, true, {5, 11, 5, 11}, accent, 100);
      badge.w = badge.h = 30;
      badge = recipe_node_with_outline(std::move(badge), "#FFFFFF", 2);
      const auto [dx, dy] = offsets[i];
      place_recipe_node_at(b, args, badge, s, px + dx * W - 15 * s, py + dy * H - 15 * s,
                           0.25f * static_cast<float>(i) + 0.1f);
      RecipeStack entry = stack({T(number, 800, "#FFFFFF", 13), T(items[i], 400, "#FFFFFFD9", 13)},
                                6, true, {}, std::nullopt, 0);
      entry.cross = 1;
      legend.push_back(std::move(entry));
    }
    const RecipeNode box = stack(std::move(legend), 18, true, {8, 14, 8, 14}, "#000000CC", 8);
    const NodeSize lz = recipe_node_size(box);
    const float y = b.aspect < 1 ? 0.635f * H - lz.h * s : H - 18 * s - lz.h * s;
    place_recipe_node_at(b, args, box, s, (W - lz.w * s) / 2, y, 0.8f);
  } else if (style == "tooltip") {
    RecipeStack card = stack({T(text, 700, "#14151A", 16), T(subtitle, 400, "#5A616E", 12)}, 2,
                             false, {9, 14, 9, 14}, "#FFFFFF", 10);
    card.shadow = true;
    const NodeSize z = recipe_node_size(card);
    recipe_target_dot(b, accent, px, py, s);
    place_recipe_node_at(b, args, card, s, px - 0.65f * z.w * s, py - (z.h + 26) * s, 0.2f);
  } else if (style == "pointer") {
    const RecipeNode card = stack({T(text, 700, "#FFFFFF", 17), T(subtitle, 400, "#FFFFFFCC", 12)},
                                  2, false, {8, 12, 8, 12}, "#000000CC", 6);
    const NodeSize z = recipe_node_size(card);
    recipe_target_dot(b, accent, px, py, s);
    // Height of the bend, 50 units above the spot but low enough to leave 8 units over the card
    // centred on it: with s = 4, py = 200 and a card 60 units high, max(0, 32 + 120) = 152.
    const float e = std::max(py - 50 * s, 8 * s + z.h * s / 2);
    const auto line = [&](const CanvasRect& r, float start) {
      const float from = std::min(start, D);
      const std::size_t i = build::shape(b, build::ShapeKind::rectangle, r, "#FFFFFF", from,
                                         std::max(D - from, 0.05f), 0);
      build::fade(b, i, 0.1f, 0.2f);
    };
    line(rect(px - s, e, 2 * s, std::max(py - e, 0.0f)), 0.15f);
    const bool right = px < 0.55f * W;
    line(rect(right ? px : px - 90 * s, e - s, 90 * s, 2 * s), 0.25f);
    place_recipe_node_at(b, args, card, s, right ? px + 90 * s : px - 90 * s - z.w * s,
                         e - z.h * s / 2, 0.35f);
  } else {
    // Unknown style names end up here too. The view box matches the frame's 96 by 68 units, so
    // path numbers are design units: the tip at (90, 6) lands 26 units right of the spot and 6
    // below it.
    const std::size_t arrow =
        build::path_shape(b, rect(px - 64 * s, py, 96 * s, 68 * s),
                          "M4 64 C 14 26, 42 8, 90 6 M 90 6 L 74 -2 M 90 6 L 76 16", {0, 0, 96, 68},
                          std::nullopt, accent, 3 * s);
    draw_in(b, arrow);
    place_recipe_node_at(b, args, pill, s, px - 120 * s, py + 70 * s, 0.3f);
  }
  build::close_group(b);
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe
