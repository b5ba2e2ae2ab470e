// End cards: the closing card of a video that asks the viewer to act, in one of many layouts,
// and the button, badge and slot nodes that the promotional cards share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/node.hpp"
#include "commands/recipe/node_makers.hpp"

namespace qm_core::commands::recipe {

// Signed whole seconds of "h:m:s" style text; a field that doesn't read counts 0.
std::int64_t parse_clock_seconds(std::string_view text);

// Where a button's icon goes.
enum class IconSide : std::uint8_t { after, before, none };

struct ButtonLook {
  std::string fill, text_color;
  float text_size = 16, icon_size = 18, pad_v = 12, pad_h = 20, radius = 12;
  float min_w = 0;  // above 0: a fixed-width button
};
RecipeNode recipe_button_node(std::string label, std::string_view icon, IconSide side,
                              const ButtonLook& look);

// The layout names the end card builds (the first, "store_badges", also stands for any other).
const std::vector<std::string_view>& end_card_layouts();

void build_end_cta(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
