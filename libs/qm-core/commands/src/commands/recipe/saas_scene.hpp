// The promotional scene: one of several short product-marketing scenes (a task checklist by
// default, a stepper, a comment wall, a money-back seal, a directions route, a chapter bar),
// each a card designed on a fixed frame and scaled to the canvas, animated once placed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe::saas {

// When each of n items is checked (seconds from the build's start), none for never: from the
// comma-separated times, else evenly from 0.8 s on.
std::vector<std::optional<float>> check_schedule(std::string_view checks, std::size_t n,
                                                 float duration);

// When each of n chapters starts: from the comma-separated times, else evenly; never going back.
std::vector<float> chapter_starts(std::string_view starts, std::size_t n, float duration);

// The wall of placeholder comments behind the comment card: the bars' path and the dots' path
// over a square of side `d`.
std::pair<std::string, std::string> comment_wall_paths(float d);

// The map art's city blocks and parks: rectangles in columns filling a square of side `a`.
std::pair<std::string, std::string> city_block_paths(float a, bool portrait);

void build(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe::saas
