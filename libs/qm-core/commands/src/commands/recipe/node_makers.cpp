/*
 * Puts together the buttons, store badges, star rows and text columns of card recipes, and picks
 * their colours. The makers return plain node trees and place nothing themselves. For stores,
 * store_badge_specs reads the options, and the logo name it picks decides which kind of logo
 * store_badge builds.
 */
#include "commands/recipe/node_makers.hpp"

#include <algorithm>
#include <utility>

#include "commands/recipe/list_items.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

// Either source counts only as a sign that the builder's accent was chosen on purpose; the colour
// itself comes from the builder in both cases.
std::string recipe_accent_color(const RecipeBuilder& b, const RecipeAdd& args) {
  const bool brand =
      b.project && b.project->presentation.brand && !b.project->presentation.brand->primary.empty();
  return args.accent || brand ? b.accent : "#2F6BFF";
}

// Tells dark from light by comparing with the exact dark colour contrast_text_color returns, so
// that literal must change in both places.
std::string_view on_accent_text_color(std::string_view color) {
  return contrast_text_color(color) == "#10120C" ? "#14151A" : "#FFFFFF";
}

// Any count above 0 draws all five stars. A count of 0 leaves an empty text, which is blank and
// takes up no room.
RecipeText recipe_stars_node(std::uint32_t count, float size) {
  RecipeText t =
      recipe_text_node(count == 0 ? "" : "\u2605\u2605\u2605\u2605\u2605", 400, "#FFC83D", size);
  t.tracking = 1;
  return t;
}

RecipeStack recipe_text_column(std::string text, const RecipeText& style, float wrap_w,
                               std::uint8_t cross) {
  RecipeText t = style;
  t.text = std::move(text);
  t.max_w = wrap_w;
  // Raises a lower line limit in the template to 5 and keeps a higher one.
  t.max_lines = std::max<std::uint16_t>(t.max_lines, 5);
  RecipeStack column = recipe_box({t}, false);
  column.cross = cross;
  return column;
}

// Nests two boxes: an inner row for label and icon, and an outer one for fill, padding and width.
RecipeStack recipe_button_node(std::string label, const ButtonIcon& icon, std::string fill,
                               float text_size, float icon_size, float pad_v, float pad_h,
                               float radius, float min_w, std::string text_color, bool fixed_w) {
  std::vector<RecipeNode> kids{recipe_text_node(std::move(label), 700, text_color, text_size)};
  if (icon.side != 2) {
    RecipeNode glyph = recipe_icon_node(icon.name, text_color, 0, icon_size, 0);
    if (icon.side == 0)
      kids.push_back(std::move(glyph));
    else
      kids.insert(kids.begin(), std::move(glyph));
  }
  RecipeStack row = recipe_box(std::move(kids), true);
  row.gap = 8;
  row.cross = 1;
  RecipeStack button = recipe_node_with_color(recipe_box({row}, !fixed_w), std::move(fill));
  button.cross = 1;
  button.radius = radius;
  // A fixed button takes its width from min_w and has no side padding; otherwise pad_h sets the
  // width and min_w is ignored. The fixed width is still a least size: at 200, content of 150
  // measures 200 and content of 240 measures 240.
  if (fixed_w) {
    button.pad = {pad_v, 0, pad_v, 0};
    button.w = min_w;
  } else {
    button.pad = {pad_v, pad_h, pad_v, pad_h};
  }
  return button;
}

RecipeStack store_badge(std::string top, std::string name, std::string_view icon,
                        const BadgeSizes& sizes, float pad_v, float pad_h, float gap, float radius,
                        float min_w, bool light, bool use_min_w) {
  const std::string ink = light ? "#000000" : "#FFFFFF";
  RecipeNode logo;
  // The two store logo names become empty media slots. Any other name draws an icon in a holder
  // that carries a slot's name: the second store's for "play", the first store's for the rest.
  if (icon == "store_1_logo" || icon == "store_2_logo") {
    logo = node::Slot{std::string(icon), sizes.icon, sizes.icon, 0};
  } else {
    RecipeStack holder = recipe_box({recipe_icon_node(icon, ink, 0, sizes.icon, 0)}, false);
    holder.name = icon == "play" ? "store_2_logo" : "store_1_logo";
    logo = std::move(holder);
  }
  RecipeText store = recipe_text_node(std::move(name), 600, ink, sizes.name);
  store.tracking = -0.2f;
  RecipeStack words =
      recipe_box({recipe_text_node(std::move(top), 500, ink, sizes.top), store}, false);
  RecipeStack row = recipe_box({std::move(logo), words}, true);
  row.gap = gap;
  row.cross = 1;
  // On a light badge the outline has the fill's own white, so it shows only on the dark one.
  RecipeStack badge = recipe_node_with_outline(
      recipe_node_with_color(recipe_box({row}, false), light ? "#FFFFFF" : "#000000"),
      light ? "#FFFFFF" : "#A6A6A6", 1);
  badge.cross = 1;
  badge.pad = {pad_v, pad_h, pad_v, pad_h};
  badge.radius = radius;
  if (use_min_w) badge.w = min_w;
  return badge;
}

// Gives the stores in order, first then second, and leaves out one whose name is only white space,
// so callers must cope with an empty list.
std::vector<StoreBadgeSpec> store_badge_specs(const RecipeAdd& args) {
  std::vector<StoreBadgeSpec> out;
  const auto add = [&](const char* key, const char* name, const char* top_key, const char* top,
                       const char* logo_key, const char* icon) {
    std::string store = option_text_or(args, key, name);
    if (text::utf8::trim_white_space(store).empty()) return;
    // When the logo option holds something, its key is passed on as the logo name, which makes
    // store_badge build a slot; else the plain icon name goes through.
    const bool logo = !option_list(args, logo_key, {}).empty();
    out.push_back({option_text_or(args, top_key, top), std::move(store), logo ? logo_key : icon});
  };
  add("store_1", "Your store", "store_1_top", "Download on", "store_1_logo", "smartphone");
  add("store_2", "Second store", "store_2_top", "Get it on", "store_2_logo", "play");
  return out;
}

}  // namespace qm_core::commands::recipe
