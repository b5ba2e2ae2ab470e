// The title styles: one headline in a distinct typographic look (chrome, foil, poster, lower
// thirds, a stat counter ...), some with a kicker, a subtitle, bars or a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

bool is_title_style(Recipe recipe);

// Adds the style's layers; any other recipe adds nothing.
void title_style(Recipe recipe, RecipeBuilder& b, const RecipeAdd& args);

namespace build {

// A left-aligned title at (fx, fy) of the frame, fw of its width wide, 1.35 × size per line
// high (at most the frame).
std::size_t fitted_title(RecipeBuilder& b, std::string_view text, float fx, float fy, float fw,
                         std::uint16_t weight, std::string_view color, float start, float length,
                         float size);

// The band across the frame's middle (or `middle` of its height) for a title of that size.
CanvasRect centred_rect(const RecipeBuilder& b, float size, float middle);

// A light (weight 300) title in that band from 0.3 s.
std::size_t centred_title(RecipeBuilder& b, std::string_view text, std::string_view color,
                          float length, float size);

void set_text_paint(RecipeBuilder& b, std::size_t layer, model::clip::TextPaint paint);

// Stacks the layers around `anchor` (share of the canvas height), every gap counted, shrinking
// texts (at most 8 rounds) while the stack is taller than 92% of the canvas.
void stack_fit(RecipeBuilder& b, std::span<const std::size_t> layers, std::span<const float> gaps,
               float anchor);

}  // namespace build

}  // namespace qm_core::commands::recipe
