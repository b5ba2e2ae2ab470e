// Small pieces of user interface that the promotional, end-card and list recipes draw: icon and
// label chips, a phone screen, a play button, pills, a profile header, heading blocks and
// labels, as layout-node trees for the caller to combine and place; with the copy options and
// the floating motion that go with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/node.hpp"

namespace qm_core::commands::recipe {

// Icon (size 14) and label, 10 apart.
RecipeNode mock_icon_label(std::string_view icon, std::string icon_color, std::string label,
                           float size);
// A white car icon and a heavy white label, 8 apart.
RecipeNode mock_car_label(std::string label, float label_size, float tracking, float icon_size);
// A spaced-out header over rows of a glyph and an item, each row popping in `step` (0.25 s)
// after the one before.
RecipeNode mock_check_list(std::string header, const std::string& header_color,
                           const std::string& glyph_path, const std::vector<std::string>& items,
                           float first_delay, float step = 0.25f);
// Five gold stars, or a blank text when not shown.
RecipeNode mock_stars(bool show, float size);
// A dark bezel round the "screen" picture slot.
RecipeNode mock_screen(float w, float h, float outer_radius, float inner_radius);
// A play icon and label in an outlined see-through box; an empty label places nothing.
RecipeNode mock_play_button(std::string label, bool wide, float label_size, float icon_size,
                            float pad_y, float pad_x, float radius);
struct MockButton {
  std::string text, fill, text_color;
};
// Heavy words on a block of the colour, in the colour's contrast ink.
RecipeNode mock_highlight_label(std::string text, std::string background, bool portrait);

// The call's text, else "Would you switch in one click?".
std::string question_or_default(const RecipeAdd& args);
// The options "heading" and "button" read as `option_text_or` reads them.
std::string option_heading(const RecipeAdd& args, std::string_view fallback);
std::string option_button(const RecipeAdd& args, std::string_view fallback);
// `text` when the options hold "subheading" (of any kind), else `fallback`.
std::string subheading_or_default(const RecipeAdd& args, std::string_view text,
                                  std::string_view fallback);

// The call with its blank and non-text options left out (the style kept): a card whose every
// text came out blank is built again from its sample words rather than placing nothing.
RecipeAdd with_sample_words(const RecipeAdd& args);

// Seconds between rows that pop in one after another from `first`: `wanted`, closed up so that
// the last of `rows` still comes in by 60% of the build.
float row_step(float wanted, std::size_t rows, float first, float duration);

// None for none; the fallback when the option is exactly the recipes' default blue; else the
// option.
std::optional<std::string> accent_or(const std::optional<std::string>& option,
                                     std::string_view fallback);

// A float: the layer's y comes in from (t0, y0) and settles at (t1, y1), then bobs by
// 5 × u ÷ v (negated when `flip`) every 1.6 s until `end`.
struct FloatMotion {
  float t0 = 0, y0 = 0, t1 = 0, y1 = 0, u = 0, v = 1;
  bool flip = false;
  float end = 0;
};
void float_keys(RecipeBuilder& b, std::size_t layer, const FloatMotion& m);

}  // namespace qm_core::commands::recipe
