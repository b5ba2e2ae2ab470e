/*
 * Makes picture cards for recipes and sends layers around an ellipse. A card is an edge rectangle
 * with a shadow and, inset in it, a picture or, failing that, a plain palette colour, so there is
 * a second layer to return in each case. The orbit works on a layer that already exists, because
 * it reads the layer's size from b.clips.
 */
#include "commands/recipe/cards.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

#include "commands/recipe/presenter.hpp"

namespace qm_core::commands::recipe {

using build::AnimProp;
using namespace model::animation::easing;

namespace {

constexpr const char* palette[] = {"#6E6BF2", "#FF6F91", "#31B57B",
                                   "#F5A623", "#59D1FF", "#B97CFF"};

}  // namespace

// Shapes and images take the shadow; a layer of another kind, or without content, stays as it is.
void recipe_card_shadow(RecipeBuilder& b, std::size_t layer) {
  auto& c = b.clips.at(layer);
  if (!c.content) return;
  const model::clip::Shadow shadow{"#000000", 0.45f, 36, 0, 12};
  if (auto* s = std::get_if<model::clip::ShapeContent>(&*c.content)) s->shadow = shadow;
  if (auto* i = std::get_if<model::clip::ImageContent>(&*c.content)) i->shadow = shadow;
}

std::size_t recipe_media_or_swatch(RecipeBuilder& b, std::span<const std::string> media,
                                   std::size_t index, const CanvasRect& rect, float start,
                                   float length, float corner) {
  if (!media.empty())
    if (auto i =
            presenter::media_layer(b, media[index % media.size()], rect, start, length, corner))
      return *i;
  return build::shape(b, model::clip::ShapeKind::rectangle, rect, std::string(palette[index % 6]),
                      start, length, corner);
}

std::pair<std::size_t, std::size_t> recipe_picture_card(
    RecipeBuilder& b, std::span<const std::string> media, std::span<const MediaId> stills,
    std::size_t index, const CanvasRect& rect, const CardStyle& style, float start, float length) {
  const float H = b.canvas_h(), a = b.aspect;
  const float outer = std::max(8.0f, style.corner * H * rect.height);
  const std::size_t edge =
      build::shape(b, model::clip::ShapeKind::rectangle, rect, style.edge, start, length, outer);
  recipe_card_shadow(b, edge);
  b.clips[edge].label = "Card edge";
  const float border = style.border * rect.height;
  // Widths are fractions of the canvas width and heights of its height, so the border is divided
  // by the aspect to look equally thick: on a 2000 by 1000 canvas, 0.02 of the height and 0.01 of
  // the width are both 20 px.
  const CanvasRect inset{rect.x + border / a, rect.y + border, rect.width - 2 * border / a,
                         rect.height - 2 * border};
  const float inner = std::max(4.0f, outer - border * H);
  std::optional<std::size_t> picture;
  if (media.empty() && !stills.empty())
    picture = presenter::media_layer(b, stills[index % stills.size()].to_string(), inset, start,
                                     length, inner);
  if (!picture) picture = recipe_media_or_swatch(b, media, index, inset, start, length, inner);
  return {edge, *picture};
}

void recipe_orbit_keys(RecipeBuilder& b, std::size_t layer, bool front, float phase, float turns,
                       float cx, float cy, float rx, float ry) {
  const float D = b.duration;
  const float w = b.clips.at(layer).transform.width, h = b.clips.at(layer).transform.height;
  const double steps = std::isfinite(D) ? std::ceil(D / 0.1) : 8;
  // About one step each 0.1 s, 25 for 2.45 s, but at least 8. The clamp comes before the cast
  // because a double too large for int has no defined result.
  const int n = static_cast<int>(std::clamp(steps, 8.0, 100000.0));
  std::vector<Key> rot, xs, ys, scale, opacity;
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) * D / static_cast<float>(n);
    const float theta = (D > 0 ? t / D : 0) * turns * 2 * std::numbers::pi_v<float> + phase;
    const float p = std::clamp((D - t) / 0.35f, 0.0f, 1.0f);
    const float q = std::min(t / 0.55f, 1.0f);
    // Grows from 0 to 1 in the first 0.55 s and shrinks back in the last 0.35 s, so the layer
    // spirals out of the centre and returns into it.
    const float e = (1 - (1 - p) * (1 - p)) * (1 - (1 - q) * (1 - q) * (1 - q));
    const float s = std::sin(theta), c = std::cos(theta);
    xs.push_back({t, cx + rx * e * c - w / 2, Linear{}});
    ys.push_back({t, cy + ry * e * s - h / 2, Linear{}});
    scale.push_back({t, ((s + 1) * 0.36f * 0.5f + 0.7f) * (e * 0.4f + 0.6f), Linear{}});
    rot.push_back({t, -7 * c, Linear{}});
    // Calls with front true and false show opposite halves of the turn, so two layers on one path
    // can take turns. Hold makes the switch sudden rather than a fade.
    const bool shown = front ? s >= 0 : s < 0;
    opacity.push_back({t, shown ? std::sqrt(std::min(e, 1.0f)) : 0, Hold{}});
  }
  build::keys(b, layer, AnimProp::Rotation, rot);
  build::keys(b, layer, AnimProp::X, xs);
  build::keys(b, layer, AnimProp::Y, ys);
  build::keys(b, layer, AnimProp::Scale, scale);
  build::keys(b, layer, AnimProp::Opacity, opacity);
}

}  // namespace qm_core::commands::recipe
