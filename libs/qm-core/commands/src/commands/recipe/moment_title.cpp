/*
 * Builds one short title card in the look picked by the "style" option. Three explainer styles and
 * the photo-filled word draw their own layers and return early. The other branches only fill a
 * node tree and perhaps a placement number, which the shared end of build_moment_title places
 * inside a "Moment" group. On each path the tail fade is the last call, made once the layers
 * exist.
 */
#include "commands/recipe/moment_title.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/recipe/explainer.hpp"
#include "commands/recipe/list_builders.hpp"
#include "commands/recipe/list_items.hpp"
#include "commands/recipe/node.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "commands/recipe/presenter.hpp"
#include "commands/recipe/ui_mock.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

using namespace model::animation::easing;
using build::AnimProp;

// A moment has room for a few rows; longer lists are cut so the build stays small.
constexpr std::size_t max_rows = 12;

RecipeText T(std::string text, std::uint16_t weight, std::string color, float size) {
  return recipe_text_node(std::move(text), weight, std::move(color), size);
}
RecipeText shadowed(RecipeText t) {
  t.shadow = true;
  return t;
}
// Sets the cross value that recipe_stack would leave at its default of 1.
RecipeStack stack(std::vector<RecipeNode> kids, float gap, bool row, std::uint8_t cross) {
  RecipeStack s = recipe_stack(std::move(kids), gap, row);
  s.cross = cross;
  return s;
}
// The cut comes after the fallback and counts per list, so pros and cons together can still reach
// 24 rows.
std::vector<std::string> list(const RecipeAdd& args, const char* key,
                              std::vector<std::string> fallback) {
  auto out = option_list(args, key, fallback);
  if (out.size() > max_rows) out.resize(max_rows);
  return out;
}

// Draws one upper-case word as large as the canvas allows, masking the first media item when a
// layer could be made from it, else in the accent colour.
void photo_filled(RecipeBuilder& b, const RecipeAdd& args, const std::string& accent) {
  const std::string word =
      model::clip::apply_case(args.text ? *args.text : "WILD", model::clip::TextCase::upper);
  // Counts characters, not bytes, and at least 1, so an empty word can't divide by zero below.
  const float n = static_cast<float>(std::max<std::size_t>(text::utf8::char_count(word), 1));
  const float W = b.canvas_w(), H = b.canvas_h();
  // Each letter is taken as 0.52 of the font size wide, and the word may fill 92% of the width.
  // "WILD" on 1920 × 1080 gives 849 by width and 324 by height, so 324 wins; on 1080 × 1920 it
  // gives 478 and 576, so the width decides.
  const float wide = W * 0.92f / (n * 0.52f), high = 0.3f * H;
  const float s = std::isnan(high) ? wide : std::min(wide, high);
  build::open_group(b, "Moment");
  // Stays false without media or when no layer comes back; the word then keeps the accent colour
  // and is not made a mask.
  bool photo = false;
  if (!args.media.empty())
    photo =
        presenter::media_layer(b, args.media.front(), {0, 0, 1, 1}, 0, b.duration, 0).has_value();
  // The box height is a fraction of the canvas: a size of 324 on 1080 gives 0.36, so the box runs
  // from 0.32 to 0.68, centred.
  const float h = 1.2f * s / H;
  const std::size_t title = build::title(b, word, {0.04f, 0.5f - h / 2, 0.92f, h}, 400,
                                         photo ? "#FFFFFF" : accent, 0, b.duration, s);
  build::set_anton_font(b, title);
  // The photo beneath shows only through the letters.
  if (photo) b.clips[title].mask = true;
  // The scale runs on to 0.3 while the opacity is full at 0.1, so the later part of the growth
  // shows at full strength.
  build::keys(b, title, AnimProp::Scale, {{0, 0.6f, BackOut{}}, {0.3f, 1, Linear{}}});
  build::keys(b, title, AnimProp::Opacity, {{0, 0, EaseOut{}}, {0.1f, 1, Linear{}}});
  build::close_group(b);
}

}  // namespace

void build_moment_title(RecipeBuilder& b, const RecipeAdd& args) {
  const std::string style = option_text_or(args, "style", "big_quote");
  const std::string accent = recipe_accent_color(b, args);
  const std::string on_accent(contrast_text_color(accent));
  // Only a missing text takes the fallback. A text given as empty is kept, and its node then
  // counts as blank.
  const auto text = [&](std::string_view fallback) {
    return args.text ? *args.text : std::string(fallback);
  };
  const auto subtitle = [&](std::string_view fallback) {
    return args.subtitle ? *args.subtitle : std::string(fallback);
  };
  RecipeNode root;
  // Holds for the styles that don't set their own: the question uses 4, pros and cons and the
  // numbered steps use 3.
  std::uint8_t placement = 2;

  // Returning here matters: the shared end would otherwise place the still empty root.
  if (style == "icon_step" || style == "recap_row" || style == "how_it_works") {
    explainer::build(b, args, style);
    build::fade_out_recipe_tail(b);
    return;
  }
  if (style == "photo_filled_text") {
    photo_filled(b, args, accent);
    build::fade_out_recipe_tail(b);
    return;
  }
  if (style == "big_stat") {
    RecipeText number = shadowed(T(option_text_or(args, "number", "48"), 700, "#FFFFFF", 104));
    // As tall as the font size, where the default of 1.21 × size would give about 126.
    number.line_height = 104;
    number.tracking = -4;
    RecipeStack unit = stack(
        {shadowed(recipe_text_upper(T(option_text_or(args, "unit", "HRS"), 700, accent, 30)))}, 0,
        false, 0);
    // Padding runs top, right, bottom, left, so the 16 lies under the unit. A one-line unit then
    // measures 36.3 + 16 = 52.3 high beside the number's 104.
    unit.pad = {0, 0, 16, 0};
    root = stack({stack({std::move(number), std::move(unit)}, 14, true, 2),
                  shadowed(T(text("saved on every launch"), 500, "#FFFFFF", 19))},
                 0, false, 1);
  } else if (style == "hook_question") {
    // Weight 400 still looks heavy, as Archivo Black is a single, bold cut.
    RecipeText q = shadowed(T(text("Would you switch in one click?"), 400, "#FFFFFF", 28));
    q.font = "Archivo Black";
    RecipeStack chips =
        stack(option_pills(list(args, "options", {"Yes", "No"}), accent), 8, true, 0);
    chips.pad = {10, 0, 0, 0};
    root = stack({std::move(q), std::move(chips)}, 2, false, 1);
    placement = 4;
  } else if (style == "pros_and_cons") {
    const auto pros = list(args, "pros", {"Incredible battery life"});
    const auto cons = list(args, "cons", {"No headphone jack"});
    // Ticks then crosses on one cadence, closed up when the list is long for the build.
    const float step = row_step(0.4f, pros.size() + cons.size(), 0, b.duration);
    std::vector<RecipeNode> rows = icon_rows(pros, 0, 0, step, true);
    // The crosses are numbered on from the ticks: after two pros the first cross is row 2.
    for (RecipeNode& r : icon_rows(cons, pros.size(), 0, step, false)) rows.push_back(std::move(r));
    root = stack(std::move(rows), 10, false, 0);
    placement = 3;
  } else if (style == "numbered_steps") {
    const auto lines =
        list(args, "lines", {"Record your screen", "Cut with one prompt", "Export and share"});
    // Drawn on a tag filled with the accent, hence the contrast colour and not plain white.
    RecipeText steps = T("STEPS", 800, on_accent, 12);
    steps.tracking = 1;
    RecipeStack tag = stack({std::move(steps)}, 0, false, 0);
    tag.fill = accent;
    tag.pad = {3, 9, 3, 9};
    tag.radius = 4;
    // The header row, tag and bars, must be the first kid; the step texts are added under it.
    std::vector<RecipeNode> kids{
        stack({std::move(tag), stack(bar_nodes(lines, accent), 4, true, 0)}, 10, true, 1)};
    for (RecipeNode& l : shadowed_white_texts(lines)) kids.push_back(std::move(l));
    root = stack(std::move(kids), 8, false, 0);
    placement = 3;
  } else if (style == "full_bleed_bands") {
    const float W = b.canvas_w(), H = b.canvas_h();
    // Finds the canvas width in the units of the 436 × 300 block that is placed below, so both
    // pairs of numbers must change together. On 1920 × 1080 the fit is 3.6 and the bands are 533
    // wide; on 1080 × 1920 the width limits and they are 436.
    const float fit = std::min(W / 436, H / 300);
    root =
        stack(band_lines(list(args, "lines", {"LIMITED RUN", "ONLY 100 SEATS"}), accent, W / fit),
              0, false, 0);
  } else if (style == "strikethrough_correction") {
    RecipeText old = shadowed(T(subtitle("$1,299"), 600, "#FFFFFFB3", 30));
    old.max_lines = 1;
    RecipeText bare = old;
    bare.shadow = false;
    // Measured here because the old price is moved into the root further down.
    const float w = recipe_node_size(RecipeNode(bare)).w;
    // The line is 12 longer than the price but never over 374.96: a price 80 wide gets 92, one 370
    // wide gets the cap.
    RecipeStack strike =
        stack({recipe_box_node("#FF4D4D", std::min(w + 12, 374.96f), 3, 0)}, 0, false, 0);
    // The paddings cancel the line's own height, -22 + 3 + 19 = 0, so the strike lies over the
    // price and adds nothing to the column. Changing the thickness means changing one of them too.
    strike.pad = {-22, 0, 19, 0};
    strike.delay = 0.45f;
    RecipeText now = T(text("NOW $899"), 900, accent, 56);
    now.tracking = -2;
    RecipeStack fresh = stack({std::move(now)}, 0, false, 0);
    // Later than the strike's 0.45, so the old price is crossed out before the new one comes in.
    fresh.delay = 0.7f;
    root = stack({std::move(old), std::move(strike), std::move(fresh)}, 0, false, 1);
  } else {
    // The quote is also what an unknown style name ends up with.
    RecipeText mark = T("\u201C", 400, accent, 80);
    mark.font = "Playfair Display";
    // Less than the size of 80, which pulls the first line of the quote up towards the mark.
    mark.line_height = 60;
    const auto line = [](std::string t) {
      RecipeText r = shadowed(T(std::move(t), 500, "#FFFFFF", 30));
      r.font = "Instrument Serif";
      r.italic = true;
      return r;
    };
    root = stack(
        {std::move(mark), line(text("Make it simple.")), line(subtitle("Then make it beautiful."))},
        0, false, 1);
  }
  build::open_group(b, "Moment");
  place_recipe_block(b, args, "", std::move(root), placement, 436, 300, 24);
  build::close_group(b);
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe
