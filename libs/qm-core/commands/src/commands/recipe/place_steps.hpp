// The steps every node kind of a placement shares: canvas boxes, the stagger of starts, the
// entrance, alignment in the area and the layout marks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "commands/recipe/place.hpp"

namespace qm_core::commands::recipe::place {

// Canvas px to fractions of the canvas.
CanvasRect canvas_rect(const RecipeBuilder& b, float x, float y, float w, float h);

// The start of the next staggered layer: 35 ms after the one before, at most 0.35 s late.
float stagger(PlaceContext& ctx, float time);

// A rise of 1.2% of the canvas height with a fade in.
void entrance(RecipeBuilder& b, std::size_t layer);

// x moved so the node's measured width sits at the area's start, centre or end.
float aligned_x(const PlaceContext& ctx, const RecipeNode& node, std::uint8_t align, float x,
                float avail);

std::array<float, 4> rect_of(const model::clip::Clip& c);

// Marks the layers from `first` with the slot, the slot's box being the first one's (or
// `fallback` when none was placed).
void mark(RecipeBuilder& b, std::size_t first, std::uint32_t slot, bool is_text,
          std::optional<float> size, const CanvasRect& fallback);

// The node's measured size in canvas px as a fixed kid of the context's slot.
FlexKid fixed(const PlaceContext& ctx, const RecipeNode& node);

// Seconds from `start` to the build's end.
float rest_of_build(const RecipeBuilder& b, float start);

// Pictures, media slots, avatars, sound bars, glyphs, icons, vectors, QR codes, panels,
// tickers and countdowns.
std::optional<FlexKid> place_fixed_kind(PlaceContext& ctx, const RecipeNode& node,
                                        std::uint8_t align, float x, float y, float avail,
                                        float time);

}  // namespace qm_core::commands::recipe::place
