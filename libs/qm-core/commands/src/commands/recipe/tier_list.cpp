/*
 * Builds a tier chart: rows of a name badge and chips on one dark card. The tiers come from the
 * call's options, its words or a built-in sample, become nodes in design px, and are measured as a
 * whole before the card is scaled, placed and pinned on the canvas. One chip counter runs through
 * the rows, so they have to be made from top to bottom for the chips to come in in reading order.
 */
#include "commands/recipe/tier_list.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "commands/recipe/ui_mock.hpp"
#include "qm/core/catalog/icons.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe::tier_list {

namespace {

// A chart has room for a few tiers of a few chips; longer inputs are cut so that the build
// stays small whatever the options hold.
constexpr std::size_t max_tiers = 8;
constexpr std::size_t max_items = 16;
// Limits the plain word list as a whole, while the limit above holds for each tier given in the
// options.
constexpr std::size_t max_words = 32;

bool blank(std::string_view s) { return text::utf8::trim_white_space(s).empty(); }

// A missing key or a value that isn't a string reads as empty, so a malformed option doesn't
// throw.
std::string text_member(const nlohmann::json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A tier's card: its name in a box as tall as the chip rows beside it, the chips flowing into
// rows of at most `wrap` px.
RecipeStack tier_card(const Tier& tier, std::size_t& counter, float step, float wrap, bool first,
                      const std::string& accent) {
  std::vector<RecipeNode> lines;
  std::vector<RecipeNode> line;
  float used = 0;  // every chip in the row and the gap after it
  for (const Item& item : tier.items) {
    // The counter belongs to the caller and goes on from tier to tier. With a step of 0.12, the
    // third chip of the chart has count 2 and comes in at 0.25 + 0.24 = 0.49 s.
    RecipeNode chip = pill_node(item.text, item.icon, 0.25f + step * static_cast<float>(counter++));
    const float w = recipe_node_size(chip).w;
    // The check for an empty row lets a chip wider than `wrap` take a row to itself without
    // leaving an empty row before it.
    if (used > 0 && used + 6 + w > wrap) {
      lines.push_back(recipe_stack(std::move(line), 6, true));
      line.clear();
      used = 0;
    }
    used += w + 6;
    line.push_back(std::move(chip));
  }
  // Runs even without chips, so an empty tier still counts one row and its badge keeps a height of
  // 28.
  lines.push_back(recipe_stack(std::move(line), 6, true));
  const float rows = static_cast<float>(lines.size());
  // Matches the 28 px chip height set in `pill_node` and the 6 px gap between rows: two rows give
  // 2 × 28 + 6 = 62.
  const float high = rows * 28 + (rows - 1) * 6;

  RecipeText name = recipe_text_node(tier.name, 800, "#FFFFFF", 15);
  name.font = "Inter";
  RecipeStack badge = recipe_stack({std::move(name)}, 0, false);
  badge.cross = 1;
  badge.w = 40;
  badge.h = high;
  // Brings the name to the middle of the badge by padding the top with half of what is left beyond
  // 18 px: 5 for one row of chips, 22 for two.
  badge.pad[0] = std::max(high - 18, 0.0f) / 2;
  badge.radius = 6;
  badge.fill = first ? accent : "#FFFFFF26";

  RecipeStack chips = recipe_stack(std::move(lines), 6, false);
  chips.cross = 0;
  RecipeStack card = recipe_stack({std::move(badge), std::move(chips)}, 6, true);
  card.cross = 0;
  return card;
}

RecipeNode row_node(const Tier& tier, std::size_t& counter, float step, float wrap, float width,
                    bool first, const std::string& accent) {
  RecipeStack row = tier_card(tier, counter, step, wrap, first, accent);
  row.w = width;
  row.pad = {5, 5, 5, 5};
  return row;
}

}  // namespace

// Also lends its names to charts made from plain words; `read_tiers` indexes up to 3, so at least
// four tiers must stay here.
std::vector<Tier> sample_tiers() {
  return {{"S", {{"Quillmont", "sparkles"}, {"Timeline", "film"}}},
          {"A", {{"Spreadsheets", "table"}, {"Email", "mail"}}},
          {"B", {{"Sticky notes", "sticky-note"}}},
          {"C", {{"Meetings", "users"}}}};
}

// Entries that aren't objects, or have neither text nor icon, are dropped.
std::vector<Item> tier_item(const nlohmann::json& list) {
  std::vector<Item> out;
  for (const auto& e : list) {
    Item item = e.is_object() ? Item{text_member(e, "text"), text_member(e, "icon")} : Item{};
    if (!blank(item.text) || !blank(item.icon)) out.push_back(std::move(item));
  }
  return out;
}

// Unlike items, a malformed entry is kept as a tier without name or items, so the tiers after it
// hold their places.
std::vector<Tier> tier_rows(const nlohmann::json& list) {
  std::vector<Tier> out;
  for (const auto& e : list) {
    Tier tier;
    if (e.is_object()) {
      tier.name = text_member(e, "name");
      if (const auto items = e.find("items"); items != e.end() && items->is_array())
        tier.items = tier_item(*items);
    }
    out.push_back(std::move(tier));
  }
  return out;
}

// Cards without the fixed width and padding of `row_node`. The step stays at 0.12 s however many
// chips there are, and the caller's counter moves on by the number of chips made.
std::vector<RecipeNode> tier_cards(std::span<const Tier> tiers, float max_row_w,
                                   const std::string& accent, std::size_t& counter) {
  std::vector<RecipeNode> out;
  out.reserve(tiers.size());
  for (std::size_t i = 0; i < tiers.size(); ++i)
    out.emplace_back(tier_card(tiers[i], counter, 0.12f, max_row_w, i == 0, accent));
  return out;
}

std::vector<Tier> read_tiers(const RecipeAdd& args) {
  // An array counts as given even when empty, which yields no tiers instead of the sample.
  if (const nlohmann::json* given = option_value(args, "tiers"); given && given->is_array()) {
    std::vector<Tier> out = tier_rows(*given);
    if (out.size() > max_tiers) out.resize(max_tiers);
    for (Tier& t : out)
      if (t.items.size() > max_items) t.items.resize(max_items);
    return out;
  }
  // The items: `options.words`, else the call's own `words`.
  std::vector<std::string> words = option_list(args, "words", args.words);
  std::vector<Tier> out = sample_tiers();
  if (words.empty()) return out;
  if (words.size() > max_words) words.resize(max_words);
  for (Tier& t : out) t.items.clear();
  // The first three words get a tier each and the rest share the fourth: of five words, the last
  // two land in C.
  for (std::size_t i = 0; i < words.size(); ++i)
    out[std::min<std::size_t>(i, 3)].items.push_back({words[i], ""});
  return out;
}

RecipeNode pill_node(const std::string& label, const std::string& icon, float delay) {
  std::vector<RecipeNode> kids;
  // An icon name the catalog doesn't know adds nothing, leaving the label alone.
  if (::qm_core::catalog::icon_by_name(icon))
    kids.push_back(recipe_icon_node(icon, "#0E0F14", 0, 15, 0));
  const bool has_label = !blank(label);
  if (has_label) {
    RecipeText t = recipe_text_node(label, 600, "#0E0F14", 12.5f);
    t.font = "Inter";
    t.max_lines = 1;
    kids.emplace_back(std::move(t));
  }
  RecipeStack chip = recipe_stack(std::move(kids), 5, true);
  chip.h = 28;
  const float side = has_label ? 9 : 6.5f;
  chip.pad = {0, side, 0, side};
  chip.radius = 6;
  chip.fill = "#F6F3EC";
  chip.cross = 1;
  chip.delay = delay;
  return chip;
}

void build(RecipeBuilder& b, const RecipeAdd& args) {
  const std::string& accent = b.accent;
  const bool portrait = b.aspect < 1;
  // Chips wrap at 58 px less than this, which covers the 40 px badge, the 6 px gap and 5 px of
  // padding on both sides, with 2 px over.
  const float width = portrait ? 324 : 300;
  std::vector<RecipeNode> rows;
  std::size_t counter = 0;
  const auto tiers = read_tiers(args);
  // Chips follow each other 0.12 s apart; a long chart closes the gaps so that its last chip
  // still comes in by 60% of the build.
  std::size_t chips = 0;
  // The total must be known before the first row is made, since the step goes into each chip's
  // delay.
  for (const Tier& t : tiers) chips += t.items.size();
  const float step = row_step(0.12f, chips, 0.25f, b.duration);
  for (std::size_t i = 0; i < tiers.size(); ++i)
    rows.push_back(row_node(tiers[i], counter, step, width - 58, width, i == 0, accent));
  RecipeStack card = recipe_stack(std::move(rows), 4, false);
  card.cross = 0;
  card.pad = {4, 4, 4, 4};
  card.radius = 10;
  card.shadow = true;
  card.fill = "#121318F2";
  card.border = std::pair{std::string("#FFFFFF26"), 1.0f};
  // Measured before the card is moved into the placing call; scale and position both rest on this
  // size.
  const NodeSize z = recipe_node_size(card);

  const float W = b.canvas_w(), H = b.canvas_h();
  float scale = portrait ? W / 360 : W / 640;
  const float most = portrait ? 0.72f * H : 0.86f * H;
  // A tall chart is scaled by height instead: on a 1920 by 1080 canvas, a card 400 px high would
  // be 1200 px at scale 3, so the scale drops to 928.8 / 400 = 2.32.
  if (z.h * scale > most && z.h > 0) scale = most / z.h;
  const float x = portrait ? (W - z.w * scale) / 2 : 0.03f * W;
  const float y = portrait ? 0.08f * H : (H - z.h * scale) / 2;

  PlaceContext ctx;
  ctx.builder = &b;
  ctx.args = &args;
  ctx.scale = scale;
  // Taken from the clip count at this point, so blocks started at different counts get different
  // slots: two clips give 3 × 1000003 = 3000009. The unsigned product wraps if it grows too large.
  ctx.slot = static_cast<std::uint32_t>(b.clips.size() + 1) * 1000003u;
  const auto placed = place_recipe_node(ctx, RecipeNode(std::move(card)), 0, x, y, z.w * scale, 0);
  // The first entry is the card's own left edge as a share of the canvas width, 0.03 in landscape.
  std::array<float, 4> room{x / W, 0.02f, 0.98f, 0.98f};
  pin_recipe_block(b, placed, model::flex::LayoutAlign::start, model::flex::LayoutAlign::start,
                   room, x, y, 0);
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe::tier_list
