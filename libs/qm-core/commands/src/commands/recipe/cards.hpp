// Picture cards and orbits that several recipes share: a card is an edge rectangle with a
// picture (or a palette swatch) inset in it; an orbit keys a layer round an ellipse.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

struct CardStyle {
  std::string edge;  // colour
  float border = 0;  // share of the card's height
  float corner = 0;  // share of the card's height
};

// The card shadow on a shape or picture layer.
void recipe_card_shadow(RecipeBuilder& b, std::size_t layer);

// Media entry `index` (wrapping) as a picture, else a rectangle in the palette colour of
// that index.
std::size_t recipe_media_or_swatch(RecipeBuilder& b, std::span<const std::string> media,
                                   std::size_t index, const CanvasRect& rect, float start,
                                   float length, float corner);

// A card: its edge, then the picture inset by the border (a still of the footage when the call
// names no media). Gives (edge, picture).
std::pair<std::size_t, std::size_t> recipe_picture_card(
    RecipeBuilder& b, std::span<const std::string> media, std::span<const MediaId> stills,
    std::size_t index, const CanvasRect& rect, const CardStyle& style, float start, float length);

// Keys the layer round the ellipse over the whole build, `turns` times, growing out of the
// centre over 0.55 s and back over the last 0.35 s; it shows only on its half of the orbit
// (the front half when `front`).
void recipe_orbit_keys(RecipeBuilder& b, std::size_t layer, bool front, float phase, float turns,
                       float cx, float cy, float rx, float ry);

}  // namespace qm_core::commands::recipe
