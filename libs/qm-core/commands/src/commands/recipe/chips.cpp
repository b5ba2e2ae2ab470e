/*
 * Puts one chip on the canvas. The "look" and "chip_size" options pick a catalogue record holding
 * its measures and colours, "style" picks what goes inside and "shape" the corners. The chip is
 * built as a node tree in design units and measured, because its place is set by its bottom edge
 * and its top can only be found from its height. It is then placed, pinned and given the tail
 * fade. When the catalogue is absent or empty, or has no record for the key, the builder is left
 * as it was.
 */
#include "commands/recipe/chips.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "commands/recipe/design_nodes.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "qm/core/catalog/pills.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

using model::flex::LayoutAlign;
using ::qm_core::catalog::Look;

// The catalogue's "#2F6BFF" stands for the accent; the match is exact, so other spellings of that
// colour stay as they are. An absent colour gives an empty string, and the callers here test for a
// value before they ask.
std::string accent_swap(const std::optional<std::string>& colour, const std::string& accent) {
  if (!colour) return {};
  return *colour == "#2F6BFF" ? accent : *colour;
}

// "size" straight from the options: any JSON number, as a float held to 0.5..1.8.
float chip_size(const RecipeAdd& args) {
  const nlohmann::json* given = option_value(args, "size");
  if (!given || !given->is_number()) return 1;
  const double v = given->get<double>();
  // clamp hands a NaN back unchanged, so it is caught first.
  if (std::isnan(v)) return 1;
  return static_cast<float>(std::clamp(v, 0.5, 1.8));
}

// Holds the arguments and the look by reference, so it must not outlive them; recipe_chip_set
// makes it and uses it within one call.
struct Chip {
  const RecipeAdd& args;
  const Look& look;
  std::string ink;

  RecipeText text(std::string words, float size, float tracking = 0) const {
    RecipeText t = recipe_text_node(std::move(words), look.wt, ink, size);
    t.font = "Inter";
    t.max_lines = 1;
    t.tracking = tracking;
    return t;
  }
  std::optional<RecipeNode> icon(std::string_view fallback) const {
    return fixed_icon(option_text_or(args, "icon", fallback), ink);
  }
  // Gives nothing for a name that icon_node_exact doesn't find. The 1.15 ratio is repeated in the
  // icon_only padding of recipe_chip_set and must change together with it.
  std::optional<RecipeNode> fixed_icon(std::string_view name, std::string colour) const {
    auto found = icon_node_exact(name, std::move(colour), 1.15f * look.sz);
    if (!found) return std::nullopt;
    return RecipeNode{std::move(*found)};
  }
};

// The kids are laid out in the order they are added. The default "single" and any unknown style
// end in the last branch, an icon and the words.
std::vector<RecipeNode> chip_kids(const Chip& c, const std::string& style,
                                  const std::string& words) {
  std::vector<RecipeNode> kids;
  // Takes an optional so that an icon that wasn't found is dropped and the chip closes up around
  // the rest.
  const auto add = [&](std::optional<RecipeNode> n) {
    if (n) kids.push_back(std::move(*n));
  };
  const Look& look = c.look;
  if (style == "label") {
    add(c.text(words, look.sz));
  } else if (style == "icon_only") {
    add(c.icon("star"));
  } else if (style == "dot") {
    add(recipe_box_node(c.ink, 7, 7, 3.5f));
    add(c.text(words, look.sz, 1.0f));
  } else if (style == "tag") {
    RecipeText hash = c.text("#", look.sz);
    hash.color = chip_tint(c.ink, 0x99);
    add(hash);
    // Leading hashes are dropped because the chip draws its own: "##new" becomes "new". For words
    // made only of hashes the search gives npos, on which substr would throw; min turns it into
    // the length, giving an empty text.
    add(c.text(words.substr(std::min(words.find_first_not_of('#'), words.size())), look.sz));
  } else if (style == "menu") {
    add(c.icon(""));
    add(c.text(words, look.sz));
    add(c.fixed_icon("chevron-down", c.ink));
  } else if (style == "selected") {
    add(c.fixed_icon("check", c.ink));
    add(c.text(words, look.sz));
  } else if (style == "remove") {
    add(c.text(words, look.sz));
    add(c.fixed_icon("x", chip_tint(c.ink, 0xB2)));
  } else if (style == "button") {
    add(c.text(words, look.sz));
    add(c.icon("arrow-right"));
  } else if (style == "count") {
    add(c.icon("message-circle"));
    add(c.text(words, look.sz));
    const float bh = 0.68f * look.h;
    RecipeStack bubble =
        recipe_stack({c.text(option_text_or(c.args, "value", "12"), 0.9f * look.sz)}, 0, true);
    bubble.h = bh;
    bubble.pad = {0, 0.3f * bh, 0, 0.3f * bh};
    bubble.radius = 0.5f * bh;
    bubble.fill = chip_tint(c.ink, 0x33);
    bubble.cross = 1;
    add(bubble);
  } else if (style == "split") {
    add(c.text(words, look.sz));
    RecipeStack divider = recipe_box_node(chip_tint(c.ink, 0x4D), 1, 0.5f * look.h, 0);
    add(divider);
    add(c.text(option_text_or(c.args, "value", "$12"), look.sz));
  } else if (style == "person") {
    // The disc is 8 less than the chip's height, which matches the left padding of 4 set for
    // "person" in recipe_chip_set. The icon takes 0.6 of the diameter and the side padding 0.2
    // twice, so with an icon the disc is as wide as it is high.
    const float d = look.h - 8;
    std::vector<RecipeNode> inside;
    if (auto face = icon_node_exact(option_text_or(c.args, "icon", "user"), c.ink, 0.6f * d))
      inside.push_back(std::move(*face));
    RecipeStack disc = recipe_stack(std::move(inside), 0, true);
    disc.h = d;
    disc.pad = {0, 0.2f * d, 0, 0.2f * d};
    disc.radius = 0.5f * d;
    disc.fill = chip_tint(c.ink, 0x33);
    disc.cross = 1;
    add(disc);
    add(c.text(words, look.sz));
  } else {
    add(c.icon("sparkles"));
    add(c.text(words, look.sz));
  }
  return kids;
}

}  // namespace

std::string chip_tint(std::string_view colour, std::uint8_t alpha) {
  // A colour that already has an alpha loses it: "#112233FF" with 0x33 becomes "#11223333". Where
  // the cut would fall inside a multi-byte character the text is kept whole.
  const bool cut = colour.size() > 7 && !qm_core::text::utf8::is_continuation(colour[7]);
  return std::string(cut ? colour.substr(0, 7) : colour) + fmt::format("{:02X}", alpha);
}

void recipe_chip_set(RecipeBuilder& b, const RecipeAdd& args) {
  const ::qm_core::catalog::LookMap* table = ::qm_core::catalog::pill_styles();
  if (!table || table->empty()) return;
  // A project with exactly this title gets a fixed size of 2.4, beyond the 1.8 that the option
  // allows, and a centred chip.
  const bool poster = b.project && b.project->metadata.title == "Preset poster";
  const float size = poster ? 2.4f : chip_size(args);
  const float W = b.canvas_w(), H = b.canvas_h();
  const bool portrait = b.aspect < 1;
  // Canvas pixels per design unit, for a design 360 wide in portrait and 472 wide otherwise: a
  // portrait canvas 1080 wide gives 3 at size 1.
  const float k = (portrait ? W / 360 : W / 472) * size;
  const std::string accent = recipe_accent_color(b, args);
  const std::string key =
      option_text_or(args, "look", "solid") + "/" + option_text_or(args, "chip_size", "medium");
  const Look* look = ::qm_core::catalog::find_pill_look(key);
  if (!look) return;

  const std::string shape = option_text_or(args, "shape", "pill");
  // The corner as a share of the height; 0.5 makes the ends half circles and also serves unknown
  // shapes.
  const float factor = shape == "square" ? 0.1f : shape == "rounded" ? 0.28f : 0.5f;
  const std::string style = option_text_or(args, "style", "single");
  const Chip c{args, *look, look->c ? accent_swap(look->c, accent) : std::string("#FFFFFF")};

  RecipeStack chip = recipe_stack(chip_kids(c, style, args.text.value_or("New")), look->gap, true);
  chip.h = look->h;
  chip.radius = factor * look->h;
  chip.cross = 1;
  float pl = look->px, pr = look->px;
  // The count bubble is 0.68 of the height, which leaves 0.16 above and below; the same 0.16 on
  // the right makes the gap even.
  if (style == "count") pr = 0.16f * look->h;
  if (style == "person") pl = 4;
  // Pads the lone icon to the chip's full height in width, so a pill shape becomes a circle.
  if (style == "icon_only") pl = pr = (look->h - 1.15f * look->sz) / 2;
  chip.pad = {0, pr, 0, pl};
  if (look->glass) {
    chip.glass = true;
  } else {
    if (look->f) chip.fill = accent_swap(look->f, accent);
    if (look->o) chip.border = std::pair{accent_swap(look->o, accent), look->ow};
  }
  RecipeStack root = recipe_stack({std::move(chip)}, 0, false);
  const NodeSize z = recipe_node_size(RecipeNode{root});
  const float w = z.w * k, h0 = z.h * k;

  float left = 24 * k, bottom = H - 24 * k;
  if (poster) {
    left = (W - w) / 2, bottom = (H + h0) / 2;
  } else if (portrait) {
    // On the 360 by 640 portrait design the chip starts 16 from the left and ends at 485, which is
    // also the lower bound of the portrait room below (0.7578125).
    left = W * 16 / 360, bottom = H * 485 / 640;
  }
  PlaceContext ctx;
  ctx.builder = &b;
  ctx.args = &args;
  ctx.scale = k;
  ctx.slot = static_cast<std::uint32_t>(b.roots.size() + 1) * 1000003u;
  const auto placed = place_recipe_node(ctx, root, 0, left, bottom - h0, w, 0.05f);
  std::array<float, 4> room{left / W, 0.02f, 0.98f, bottom / H};
  if (poster)
    room = {0.02f, 0.02f, 0.98f, 0.98f};
  else if (portrait)
    room = {left / W, 0.121875f, 0.8416667f, 0.7578125f};
  pin_recipe_block(b, placed, LayoutAlign::start, LayoutAlign::end, room, left, bottom, 0);
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe
