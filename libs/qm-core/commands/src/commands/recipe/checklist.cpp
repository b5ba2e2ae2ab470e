/*
 * Builds one list card in any of eight looks, chosen by the "style" option. build_checklist
 * gathers the rows, cuts them to the cap and works out a time step from the build's duration and
 * the row count. The maker of the chosen look then returns a tree of stacks, boxes and texts,
 * whose delays bring the rows in one after another. The builder gets its layers only once that
 * tree is complete: it is placed between opening and closing a group, and the tail fade comes
 * last.
 */
#include "commands/recipe/checklist.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "commands/recipe/list_items.hpp"
#include "commands/recipe/node.hpp"
#include "commands/recipe/node_makers.hpp"
#include "commands/recipe/options.hpp"
#include "commands/recipe/place.hpp"
#include "commands/recipe/ui_mock.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

// A card holds a handful of rows; longer lists are cut so that a huge list can't make a huge
// build.
constexpr std::size_t max_rows = 12;
// Path data for the check mark, shared by the progress badges and the PROS column.
constexpr const char* tick = "M5 13l4 4L19 7";

RecipeText T(std::string text, std::uint16_t weight, std::string color, float size) {
  return recipe_text_node(std::move(text), weight, std::move(color), size);
}

// The cross setting isn't an argument of recipe_stack, so it is set afterwards. The rows and the
// header here pass 1; columns keep 0.
RecipeStack stack(std::vector<RecipeNode> kids, float gap, bool row, std::uint8_t cross = 0) {
  RecipeStack s = recipe_stack(std::move(kids), gap, row);
  s.cross = cross;
  return s;
}

// The badge takes its size from its glyph and padding: pad 4 and size 12 give 20 across, the same
// as the empty ring of a row that isn't done, so the titles of both kinds start at the same x.
RecipeStack check_badge(const std::string& fill, float pad, float size, float delay) {
  RecipeStack s = stack({node::Glyph{"#FFFFFF", tick, size, delay}}, 0, true);
  s.pad = {pad, pad, pad, pad};
  s.fill = fill;
  s.radius = 100;
  return s;
}

// The option as a whole number clamped below, from a JSON number only.
float number_or(const RecipeAdd& args, const char* key, float fallback) {
  // A NaN would pass through the max and floor of whole_clamped and reach a cast to an integer,
  // which is undefined, so it is swapped for the fallback here.
  const float v = option_number(args, key, fallback);
  return std::isnan(v) ? fallback : v;
}

// Rounds down and holds the result to lo..hi; lo must not be negative. The test against hi is made
// in double before the cast, so a huge or infinite value gives hi instead of overflowing. With lo
// 0 and hi 4, 2.7 gives 2, 9 gives 4 and -1 gives 0. When hi is below lo, hi wins.
std::size_t whole_clamped(float v, float lo, std::size_t hi) {
  const double d = std::floor(std::max(static_cast<double>(v), static_cast<double>(lo)));
  return d >= static_cast<double>(hi) ? hi : static_cast<std::size_t>(d);
}

RecipeNode progress_card(const RecipeAdd& args, const std::vector<std::string>& items,
                         const std::string& accent, float per) {
  const std::size_t n = items.size();
  // Held to 0..n so that the "k of n" text, the bar and the ticked rows all agree, whatever number
  // the call gives.
  const std::size_t k = whole_clamped(number_or(args, "done", 2), 0, n);
  RecipeStack header =
      stack({T(option_text_or(args, "title", args.text.value_or("Setup")), 800, "#14151A", 19),
             T(std::to_string(k) + " of " + std::to_string(n), 600, "#5A616E", 14)},
            0, true, 1);
  header.w = 274;
  header.between = true;
  // The bar is the done share of the 274 track: 2 of 4 gives 137. The divisor is at least 1, so an
  // empty list gives a bar of width 0 and no division by zero.
  RecipeStack track = stack(
      {recipe_box_node(
          accent, static_cast<float>(k) * 274 / static_cast<float>(std::max<std::size_t>(n, 1)), 6,
          3)},
      0, false);
  track.w = 274;
  track.h = 6;
  track.fill = "#E5E7EB";
  track.radius = 3;
  std::vector<RecipeNode> kids{std::move(header), std::move(track)};
  for (std::size_t i = 0; i < n; ++i) {
    const bool done = i < k;
    RecipeNode badge;
    if (done) {
      badge = check_badge(accent, 4, 12, 0.15f);
    } else {
      // The ring has no kids to take a size from, so its width and height are set outright.
      RecipeStack ring = stack({}, 0, false);
      ring.w = ring.h = 20;
      ring.border = std::pair{std::string("#B8BDC6"), 2.0f};
      ring.radius = 100;
      badge = std::move(ring);
    }
    RecipeStack row =
        stack({std::move(badge), T(items[i], 600, done ? "#14151A" : "#5A616E", 15)}, 10, true, 1);
    // Rows come in at half the shared step, after 0.1 s: with a step of 1.05 s the fourth row
    // starts at 1.675 s.
    row.delay = 0.5f * per * static_cast<float>(i) + 0.1f;
    kids.push_back(std::move(row));
  }
  RecipeStack card = stack(std::move(kids), 12, false);
  card.pad = {18, 18, 18, 18};
  card.fill = "#FFFFFF";
  card.radius = 14;
  card.shadow = true;
  return card;
}

RecipeNode side_panel(const RecipeBuilder& b, const RecipeAdd& args,
                      const std::vector<std::string>& items, const std::string& accent) {
  const std::size_t n = items.size();
  // "active" counts from 1. A number past the end picks the last row, so the default of 3 on a
  // two-row list marks row 2. The outer max matters for an empty list, where the upper bound of 0
  // would win.
  const std::size_t a = std::max<std::size_t>(whole_clamped(number_or(args, "active", 3), 1, n), 1);
  const float W = b.canvas_w(), H = b.canvas_h();
  // Scale that fits the 436 by 300 design box, the same box given to place_recipe_block, into the
  // canvas. Dividing H by it gives the canvas height in design units: 300 on 1920 by 1080, about
  // 775 on 1080 by 1920.
  const float s0 = std::min(W / 436, H / 300);
  // The panel is filled with the accent: its words take the ink that reads on it (white on a
  // dark accent, near-black on a light one), the rows that aren't active a little fainter.
  const std::string ink(on_accent_text_color(accent));
  RecipeText heading = recipe_text_upper(
      T(option_text_or(args, "title", args.text.value_or("IN THIS VIDEO")), 800, ink, 11));
  heading.tracking = 2;
  std::vector<RecipeNode> kids{std::move(heading)};
  for (std::size_t i = 0; i < n; ++i) {
    const bool on = i + 1 == a;
    // The two digits are appended as alpha, about 75 per cent, which relies on the ink being a
    // plain six-digit colour.
    const std::string colour = on ? ink : ink + "BF";
    char number[24];
    std::snprintf(number, sizeof number, "%02zu", i + 1);
    RecipeStack row =
        stack({T(number, 600, colour, 13), T(items[i], on ? 800 : 500, colour, on ? 22.0f : 18.0f)},
              10, true, 1);
    row.delay = 0.12f * static_cast<float>(i) + 0.15f;
    kids.push_back(std::move(row));
  }
  RecipeStack panel = stack(std::move(kids), 14, false);
  panel.w = 190;
  panel.h = H / s0;
  // A portrait canvas keeps 12.1875 per cent of its height clear above the heading, about 94 units
  // on 1080 by 1920, and never less than the 24 used otherwise.
  const float top = W < H ? std::max(0.121875f * H / s0, 24.0f) : 24.0f;
  panel.pad = {top, 20, 24, 20};
  panel.fill = accent;
  return panel;
}

// Applied to each list on its own, so pros and cons may hold up to max_rows each.
std::vector<std::string> capped(std::vector<std::string> list) {
  if (list.size() > max_rows) list.resize(max_rows);
  return list;
}

}  // namespace

// Leaves 0.8 s of the build out of the sharing. The 0.4 floor applies to the shared time before it
// is divided, the 1.2 ceiling to each row. A 5 s build with 4 rows gives 1.05 s; 10 s with 3 rows
// gives 1.2 s. A NaN duration counts as 0, since max would let it through.
float checklist_row_step(float duration, std::size_t rows) {
  const float d = std::isnan(duration) ? 0 : duration;
  return std::min(std::max(d - 0.8f, 0.4f) / static_cast<float>(std::max<std::size_t>(rows, 1)),
                  1.2f);
}

void build_checklist(RecipeBuilder& b, const RecipeAdd& args) {
  std::string look = option_text_or(args, "style", "ticking");
  // An unknown style becomes "ticking", which is handled by the final else branches and so isn't
  // listed. A new look needs an entry here as well as a branch below, or it is replaced before it
  // gets there.
  constexpr std::string_view looks[] = {"side_panel", "countdown", "pros_cons", "staggered",
                                        "numbered",   "timeline",  "progress"};
  if (std::find(std::begin(looks), std::end(looks), look) == std::end(looks)) look = "ticking";
  std::vector<std::string> fallback;
  if (look == "staggered")
    fallback = {"Mirrorless body: Main camera", "Shotgun mic: Clean sound",
                "LED panel: Soft key light"};
  else if (look == "numbered")
    fallback = {"Plan the shot: Know your ending first", "Light your subject: Window light works",
                "Record clean audio: Viewers forgive bad video"};
  else if (look == "countdown")
    fallback = {"Design", "Sound", "Battery life", "Price", "Build quality"};
  else if (look == "timeline")
    fallback = {"0:00: Intro", "1:20: Unboxing", "3:45: Hands-on test", "7:10: Final verdict"};
  else if (look == "progress")
    fallback = {"Create account", "Connect camera", "Import footage", "Export video"};
  else if (look == "side_panel")
    fallback = {"Setup", "First test", "Results", "Verdict"};
  else
    fallback = {"Charge your batteries", "Clean the lens", "Check the audio", "Frame the shot"};
  // `options.items` first, then `words`: both are the items, the sample rows only when neither
  // is given.
  const std::vector<std::string> items =
      capped(option_list(args, "items", args.words.empty() ? fallback : args.words));
  const float per = checklist_row_step(b.duration, items.size());
  const std::string accent = recipe_accent_color(b, args);

  RecipeNode root;
  std::uint8_t placement = 3;
  if (look == "staggered") {
    const std::array<std::string, 3> icons{
        "M14.5 4h-5L7 7H4a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2h16a2 2 0 0 0 2-2V9a2 2 0 0 "
        "0-2-2h-3l-2.5-3z M15 13a3 3 0 1 1-6 0 3 3 0 0 1 6 0",
        "M12 2a3 3 0 0 0-3 3v7a3 3 0 0 0 6 0V5a3 3 0 0 0-3-3Z M19 10v2a7 7 0 0 1-14 0v-2 M12 19v3",
        "M9 18h6 M10 22h4 M12 2a7 7 0 0 0-4 12.7V16h8v-1.3A7 7 0 0 0 12 2Z"};
    root = stack(staggered_cards(items, icons, accent, per), 10, false);
  } else if (look == "numbered") {
    root = stack(numbered_rows(items, accent, per), 14, false);
  } else if (look == "countdown") {
    root = stack(countdown_rows(items, accent, per), 4, false);
    placement = 2;
  } else if (look == "timeline") {
    // Times such as "1:20" hold colons of their own: the title follows the last one.
    std::vector<RecipeNode> rows = timeline_rows(items, accent, per);
    // Rewrites the rows in place. Row i is read against items[i], so timeline_rows must keep the
    // order of the items and give no more rows than there are items.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::string& item = items[i];
      // "1:20: Unboxing" splits into "1:20" and "Unboxing"; the first colon would give "1" and
      // "20: Unboxing".
      const auto colon = item.rfind(':');
      auto* row = std::get_if<RecipeStack>(&rows[i]);
      // The time is expected in a box at kid 0 and the title at kid 2. A row of another form, or
      // an item without a colon, keeps the text that timeline_rows gave it.
      if (colon == std::string::npos || !row || row->kids.size() != 3) continue;
      auto* time_box = std::get_if<RecipeStack>(&row->kids[0]);
      auto* title = std::get_if<RecipeText>(&row->kids[2]);
      if (!time_box || time_box->kids.empty() || !title) continue;
      if (auto* time = std::get_if<RecipeText>(&time_box->kids[0]))
        time->text =
            std::string(text::utf8::trim_white_space(std::string_view(item).substr(0, colon)));
      title->text =
          std::string(text::utf8::trim_white_space(std::string_view(item).substr(colon + 1)));
    }
    root = stack(std::move(rows), 0, false);
  } else if (look == "progress") {
    root = progress_card(args, items, accent, per);
    placement = 2;
  } else if (look == "side_panel") {
    root = side_panel(b, args, items, accent);
    placement = 5;
  } else if (look == "pros_cons") {
    const auto pros =
        capped(option_list(args, "pros", {"Long battery", "Great sound", "Light build"}));
    const auto cons = capped(option_list(args, "cons", {"No charger", "Pricey", "Weak bass"}));
    // Rows pop in 0.25 s apart, closer on a long list so that the last still comes in.
    const float step = row_step(0.25f, pros.size() + cons.size(), 0.2f, b.duration);
    // The CONS rows start where the PROS rows end, so the two columns read as one sequence: with
    // three pros and a step of 0.25 s the first con comes in at 0.95 s.
    RecipeStack card = stack({mock_check_list("PROS", "#4ADE80", tick, pros, 0.2f, step),
                              mock_check_list("CONS", "#F87171", "M6 6l12 12M18 6L6 18", cons,
                                              0.2f + step * static_cast<float>(pros.size()), step)},
                             28, true);
    card.pad = {18, 18, 18, 18};
    card.fill = "#0F1115EB";
    card.radius = 12;
    card.shadow = true;
    root = std::move(card);
    placement = 2;
  } else {
    root = stack(check_rows(items, accent, per), 12, false);
  }
  build::open_group(b, "Checklist");
  place_recipe_block(b, args, "", std::move(root), placement, 436, 300, 24);
  build::close_group(b);
  build::fade_out_recipe_tail(b);
}

}  // namespace qm_core::commands::recipe
