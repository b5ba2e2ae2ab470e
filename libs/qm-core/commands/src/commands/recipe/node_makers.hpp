// Node makers of the card and end-card recipes: stars, wrapping text columns, buttons and app
// store badges, and the accent colours they are drawn in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/node.hpp"

namespace qm_core::commands::recipe {

// The builder's accent when the call or the brand kit gives one, else a plain blue.
std::string recipe_accent_color(const RecipeBuilder& b, const RecipeAdd& args);

// "#14151A" on light colours (luma above 0.62), else "#FFFFFF".
std::string_view on_accent_text_color(std::string_view color);

// Five gold stars (none for a count of 0).
RecipeText recipe_stars_node(std::uint32_t count, float size);

// A column holding a copy of the template with this text, wrapping at `wrap_w`.
RecipeStack recipe_text_column(std::string text, const RecipeText& style, float wrap_w,
                               std::uint8_t cross);

// A button: the label with an icon after it (side 0), before it (any side but 0 and 2) or none
// (side 2), in a filled box.
struct ButtonIcon {
  std::string name;
  std::uint8_t side = 2;
};
RecipeStack recipe_button_node(std::string label, const ButtonIcon& icon, std::string fill,
                               float text_size, float icon_size, float pad_v, float pad_h,
                               float radius, float min_w, std::string text_color, bool fixed_w);

struct BadgeSizes {
  float icon = 0, top = 0, name = 0;
};
// An app store badge: the logo (a media slot for the store logos, else the named icon) beside
// the top line and the store's name; dark unless `light`.
RecipeStack store_badge(std::string top, std::string name, std::string_view icon,
                        const BadgeSizes& sizes, float pad_v, float pad_h, float gap, float radius,
                        float min_w, bool light, bool use_min_w);

struct StoreBadgeSpec {
  std::string top, name, logo;
  bool operator==(const StoreBadgeSpec&) const = default;
};
// The call's one or two stores, from the options "store_1" … "store_2_logo".
std::vector<StoreBadgeSpec> store_badge_specs(const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
