/*
 * Turns lists of strings into styled layout nodes, one node per string and in the same order, plus
 * the word sizes of a headline. The node makers hand `each` a lambda that receives an index and
 * its text, builds boxes from the small helpers at the top and returns the outermost one. The
 * index drives whatever differs between rows: the entry delay, the number shown, the offset, and
 * the special look of the first or last row. Helpers take nodes by value and return the changed
 * copy, so calls nest from the inside out. No state is kept between calls.
 */
#include "commands/recipe/list_items.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "commands/recipe/place.hpp"
#include "qm/core/model/clip/text.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::commands::recipe {

namespace {

RecipeText text(std::string words, std::uint16_t weight, std::string_view color, float size) {
  return recipe_text_node(std::move(words), weight, std::string(color), size);
}

RecipeText shadowed(RecipeText t) {
  t.shadow = true;
  return t;
}

RecipeText with_font(RecipeText t, const char* font) {
  t.font = font;
  return t;
}

// The radius is set last, on the stack that recipe_node_with_color hands back, so the value passed
// here is the one that holds.
RecipeStack filled(RecipeStack s, std::string_view fill, float radius) {
  s = recipe_node_with_color(std::move(s), std::string(fill));
  s.radius = radius;
  return s;
}

// A round or square dot of that side.
RecipeNode dot(float side, std::string_view fill, float radius) {
  // The box has no kids to give it a size, so `w` and `h` alone decide it. A radius of half the
  // side makes a circle, as with side 9 and radius 4.5.
  RecipeStack s = filled(recipe_box({}, false), fill, radius);
  s.w = side;
  s.h = side;
  return s;
}

// A stroked path drawn in a 24 × 24 box; `stroke` is its weight against the size.
RecipeNode path_icon(std::string path, std::string_view color, float size) {
  return node::Glyph{std::string(color), std::move(path), size, 0};
}

std::string upper(std::string_view t) {
  return model::clip::apply_case(t, model::clip::TextCase::upper);
}

template <class F>
std::vector<RecipeNode> each(std::span<const std::string> items, F&& make) {
  // `make` runs once per item with indices from 0; an empty list never calls it and gives an empty
  // result, so makers may rely on at least one item being there.
  std::vector<RecipeNode> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) out.push_back(make(i, items[i]));
  return out;
}

float at(std::size_t i) { return static_cast<float>(i); }

}  // namespace

RecipeStack recipe_box(std::vector<RecipeNode> kids, bool row) {
  RecipeStack s = recipe_stack(std::move(kids), 0, row);
  // Written after the stack is made, so start alignment holds whatever recipe_stack chose. Makers
  // that want another alignment set `cross` again on the result.
  s.cross = 0;
  return s;
}

// Only the first colon splits: "Plan: 9:30 start" gives "Plan" and "9:30 start", while "9:30
// start" gives "9" and "30 start". Trimming applies only to split halves; an item without a colon
// is passed on with its outer spaces intact.
std::pair<std::string, std::string> split_item(std::string_view item, bool whole_is_second) {
  const auto colon = item.find(':');
  if (colon == std::string_view::npos)
    return whole_is_second ? std::pair{std::string(), std::string(item)}
                           : std::pair{std::string(item), std::string()};
  return {std::string(text::utf8::trim_white_space(item.substr(0, colon))),
          std::string(text::utf8::trim_white_space(item.substr(colon + 1)))};
}

std::vector<RecipeNode> dot_pill_items(std::span<const std::string> items, std::string_view accent,
                                       float step) {
  return each(items, [&](std::size_t i, const std::string& item) -> RecipeNode {
    RecipeStack pill = filled(
        recipe_box({dot(9, accent, 4.5f), with_font(text(item, 500, "#FFFFFF", 12.5f), "Inter")},
                   true),
        "#14171DE5", 14);
    // Height 28 with the corner radius of 14 gives fully rounded ends. The values set from here on
    // replace the plain defaults of recipe_box.
    pill.cross = 1;
    pill.h = 28;
    pill.pad = {0, 12, 0, 10};
    pill.gap = 7;
    pill.delay = at(i) * step;
    return pill;
  });
}

std::vector<RecipeNode> band_lines(std::span<const std::string> items, std::string_view accent,
                                   float band_w) {
  // The first item is the headline band: accent fill, contrasting text, size 40. The rest swap the
  // roles, with accent text at size 20 on a dark fill.
  return each(items, [&](std::size_t i, const std::string& item) -> RecipeNode {
    const bool first = i == 0;
    RecipeText t = with_font(
        text(upper(item), 400, first ? contrast_text_color(accent) : accent, first ? 40.0f : 20.0f),
        "Anton");
    t.tracking = first ? 1.0f : 3.0f;
    RecipeStack band = filled(recipe_box({t}, false), first ? accent : "#111111", 0);
    band.cross = 1;
    band.w = band_w;
    band.pad = {6, 0, 6, 0};
    band.delay = at(i) * 0.1f;
    return band;
  });
}

std::vector<RecipeNode> option_pills(std::span<const std::string> items, std::string_view accent) {
  return each(items, [&](std::size_t i, const std::string& item) -> RecipeNode {
    const bool first = i == 0;
    RecipeStack pill = filled(
        recipe_box({text(upper(item), 800, first ? contrast_text_color(accent) : "#FFFFFF", 15)},
                   false),
        first ? accent : "#0E0F14D9", 100);
    pill.pad = {5, 22, 5, 22};
    // The first pill waits 0.4 s and each later one 0.1 s more, so the third starts at 0.6 s.
    pill.delay = 0.4f + at(i) * 0.1f;
    return pill;
  });
}

std::vector<RecipeNode> numbered_rows(std::span<const std::string> items, std::string_view accent,
                                      float step) {
  return each(items, [&](std::size_t i, const std::string& item) -> RecipeNode {
    // An item without a colon becomes the title and leaves `detail` empty; the detail text node is
    // still added, so every row has the same structure.
    const auto [title, detail] = split_item(item, false);
    RecipeStack badge =
        filled(recipe_box({text(std::to_string(i + 1), 700, "#FFFFFF", 20)}, false), accent, 8);
    badge.cross = 1;
    badge.w = 40;
    badge.h = 40;
    badge.pad = {8, 0, 8, 0};
    RecipeStack words = recipe_box(
        {shadowed(text(title, 700, "#FFFFFF", 20)), shadowed(text(detail, 400, "#FFFFFFBF", 14))},
        false);
    words.gap = 1;
    RecipeStack row = recipe_box({badge, words}, true);
    row.cross = 1;
    row.gap = 12;
    row.delay = at(i) * step;
    return row;
  });
}

std::vector<RecipeNode> countdown_rows(std::span<const std::string> items, std::string_view accent,
                                       float step) {
  const std::size_t n = items.size();
  return each(items, [&](std::size_t i, const std::string& item) -> RecipeNode {
    // Numbers run down to 1: three items show 3, 2, 1. `i` stays below `n`, so the unsigned
    // subtraction can't wrap. The accent fill marks the last row, the one numbered 1.
    RecipeStack row =
        filled(recipe_box({with_font(text(std::to_string(n - i), 400, "#FFFFFF", 22), "Anton"),
                           text(item, 700, "#FFFFFF", 17)},
                          true),
               i + 1 == n ? accent : "#0E0F14C4", 6);
    row.cross = 1;
    row.w = 320;
    row.h = 38;
    row.pad = {4, 12, 4, 12};
    row.gap = 14;
    row.delay = at(i) * step;
    return row;
  });
}

std::vector<RecipeNode> timeline_rows(std::span<const std::string> items, std::string_view accent,
                                      float step) {
  const std::size_t n = items.size();
  return each(items, [&](std::size_t i, const std::string& item) -> RecipeNode {
    // Here an item without a colon is the label, not the time, so plain text still lands in the
    // wide right-hand part.
    const auto [time, label] = split_item(item, true);
    RecipeStack time_box = recipe_box(
        {shadowed(with_font(text(time, 500, "#FFFFFFBF", 13), "JetBrains Mono"))}, false);
    // The fixed width keeps the dots of all rows in one vertical line, however long or empty the
    // time is.
    time_box.w = 36;
    time_box.pad = {2, 0, 0, 0};
    const bool last = i + 1 == n;
    // The last dot takes the accent and gets no connector, as no row follows it. A single item is
    // both first and last, so it shows just the accent dot.
    std::vector<RecipeNode> marks{dot(10, last ? accent : "#FFFFFF", 100)};
    if (!last) {
      RecipeStack connector = filled(recipe_box({}, false), "#FFFFFF59", 0);
      connector.w = 2;
      // Dot 10 plus connector 36 equals the row height of 46, so in rows stacked without a gap the
      // line runs on to the next dot. Change these three numbers together.
      connector.h = 36;
      marks.push_back(connector);
    }
    RecipeStack dots = recipe_box(std::move(marks), false);
    dots.cross = 1;
    dots.w = 16;
    RecipeStack row = recipe_box({time_box, dots, shadowed(text(label, 600, "#FFFFFF", 18))}, true);
    row.h = 46;
    row.gap = 12;
    row.delay = at(i) * step;
    return row;
  });
}

std::vector<RecipeNode> staggered_cards(std::span<const std::string> items,
                                        const std::array<std::string, 3>& icon_paths,
                                        std::string_view accent, float step) {
  return each(items, [&](std::size_t i, const std::string& item) -> RecipeNode {
    const auto [title, detail] = split_item(item, false);
    // The three icons repeat in turn, so the fourth card reuses the first path. Icon 21 plus 9.5
    // of padding on both sides makes a badge of 40.
    RecipeStack badge =
        filled(recipe_box({path_icon(icon_paths[i % 3], "#FFFFFF", 21)}, false), accent, 10);
    badge.pad = {9.5f, 9.5f, 9.5f, 9.5f};
    RecipeStack words =
        recipe_box({text(title, 700, "#14151A", 16), text(detail, 400, "#5A616E", 13)}, false);
    RecipeStack card = filled(recipe_box({badge, words}, true), "#FFFFFF", 12);
    card.cross = 1;
    card.pad = {9, 18, 9, 10};
    card.gap = 12;
    card.shadow = true;
    // The offset goes on an unfilled wrapper: 0, 28, 56 and so on. Put on the card itself, that
    // padding would widen the white fill instead of moving the card.
    RecipeStack stepped = recipe_box({card}, false);
    stepped.pad = {0, 0, 0, at(i) * 28};
    stepped.delay = at(i) * step;
    return stepped;
  });
}

std::vector<RecipeNode> shadowed_white_texts(std::span<const std::string> texts) {
  return each(texts, [](std::size_t, const std::string& t) -> RecipeNode {
    return shadowed(text(t, 700, "#FFFFFF", 28));
  });
}

std::vector<float> word_sizes(std::span<const std::string> words, std::size_t first,
                              std::size_t highlighted, float base, float width) {
  std::vector<float> out;
  out.reserve(words.size());
  for (std::size_t k = 0; k < words.size(); ++k) {
    // `j` is the word's place in the whole headline, so a headline handled in several parts keeps
    // its alternation when `first` carries on from the part before. `highlighted` counts on the
    // same scale.
    const std::size_t j = first + k;
    // The highlight is tested first, so it wins on odd places too. With base 100 and word 2
    // highlighted, words 0, 1 and 2 want 95, 60 and 150.
    const float wanted = j == highlighted ? base * 1.5f : j % 2 == 1 ? base * 0.6f : base * 0.95f;
    const auto chars =
        static_cast<float>(std::max<std::size_t>(text::utf8::char_count(words[k]), 1));
    // Five characters in a width of 300 allow 300 / 3.3, about 90.9, so a wanted 150 shrinks to
    // that while a wanted 60 stays.
    const float fits = width / (chars * 0.66f);
    // A NaN width sets no limit, and the wanted size is used.
    out.push_back(std::isnan(fits) ? wanted : std::min(wanted, fits));
  }
  return out;
}

std::vector<RecipeNode> check_rows(std::span<const std::string> items, std::string_view accent,
                                   float step) {
  return each(items, [&](std::size_t i, const std::string& item) -> RecipeNode {
    RecipeStack badge =
        filled(recipe_box({path_icon("M5 13l4 4L19 7", "#FFFFFF", 17)}, false), accent, 100);
    // Icon 17 plus 5.5 on both sides makes a badge of 28.
    badge.pad = {5.5f, 5.5f, 5.5f, 5.5f};
    RecipeStack row = recipe_box({badge, shadowed(text(item, 600, "#FFFFFF", 21))}, true);
    row.cross = 1;
    row.gap = 12;
    row.delay = at(i) * step;
    return row;
  });
}

}  // namespace qm_core::commands::recipe
