/*
 * Small helpers that turn lists of texts, boxes, points or index ranges into the nodes, keys and
 * numbers a recipe needs. They share no state and can be called in any order. The row and pill
 * builders take the index of their first item, so a list built in several pieces keeps one
 * continuous run of delays. Results are new vectors, except that points_after appends to the
 * caller's vector and name_or_variant returns a view into the caller's names.
 */
#include "commands/recipe/list_builders.hpp"

#include <algorithm>
#include <cmath>

#include "commands/recipe/list_items.hpp"
#include "commands/recipe/place.hpp"
#include "qm/core/flex/measure.hpp"
#include "qm/core/model/clip/text.hpp"

namespace qm_core::commands::recipe {

namespace {

using model::animation::easing::Linear;

constexpr const char* tick_path = "M5 13l4 4L19 7";
constexpr const char* cross_path = "M6 6l12 12M18 6L6 18";

float at(std::size_t i) { return static_cast<float>(i); }

// The "#RRGGBB" part of a colour: its first seven bytes.
std::string rgb_of(std::string_view color) { return std::string(color.substr(0, 7)); }

}  // namespace

// Delays for the indices from `from` up to but not including `to`, measured from index 0: from 2
// to 4 with a step of 0.1 gives 1.0 and 1.1. An empty or reversed range gives none.
std::vector<std::optional<float>> staggered_delays(std::size_t from, std::size_t to, float step) {
  std::vector<std::optional<float>> out;
  for (std::size_t i = from; i < to; ++i) out.emplace_back(0.8f + at(i) * step);
  return out;
}

std::vector<RecipeNode> icon_rows(std::span<const std::string> items, std::size_t first, float base,
                                  float step, bool tick) {
  std::vector<RecipeNode> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    RecipeStack badge =
        recipe_box({node::Glyph{"#FFFFFF", tick ? tick_path : cross_path, 17, 0.1f}}, false);
    // With the glyph's 17 this makes a square of 28, which the large radius rounds to a circle.
    badge.pad = {5.5f, 5.5f, 5.5f, 5.5f};
    badge.radius = 100;
    badge.fill = tick ? "#16A34A" : "#DC2626";
    RecipeText t = recipe_text_node(items[i], 700, "#FFFFFF", 23);
    t.shadow = true;
    RecipeStack row = recipe_stack({std::move(badge), std::move(t)}, 10, true);
    row.cross = 1;
    // Counts from the whole list's start, not this piece's: base 1, first 2, step 0.4 puts the
    // second row here at 1 + 3 × 0.4 = 2.2 s.
    row.delay = base + at(first + i) * step;
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<RecipeNode> green_check_rows(std::span<const std::string> items, std::size_t first) {
  return icon_rows(items, first, 0, 0.4f, true);
}

std::vector<RecipeNode> cross_rows(std::span<const std::string> items, std::size_t first,
                                   float base) {
  return icon_rows(items, first, base, 0.4f, false);
}

std::vector<RecipeNode> tab_pills(std::span<const std::string> items, std::size_t first,
                                  std::string_view text_color, std::string_view fill_color,
                                  const TabPillLook& look) {
  std::vector<RecipeNode> out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::size_t n = first + i;
    // The selected pill is the second of the whole list. A piece that starts at index 2 or later
    // therefore has none.
    const bool selected = n == 1;
    RecipeText t = recipe_text_node(items[i], 700, std::string(selected ? text_color : "#14151A"),
                                    look.text_size);
    RecipeStack pill = recipe_node_with_color(recipe_stack({std::move(t)}, 0, false),
                                              std::string(selected ? fill_color : "#EEF1F5"));
    pill.cross = 1;
    pill.w = look.width;
    pill.pad = {look.pad_v, 0, look.pad_v, 0};
    pill.radius = look.radius;
    pill.delay = 0.15f + at(n) * 0.08f;
    out.push_back(std::move(pill));
  }
  return out;
}

std::vector<RecipeNode> tab_pills_wide(std::span<const std::string> items, std::size_t first,
                                       std::string_view text_color, std::string_view fill_color) {
  return tab_pills(items, first, text_color, fill_color, TabPillLook{214, 15, 9, 9});
}

std::vector<std::string> uppercase_all(std::span<const std::string> texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& t : texts)
    out.push_back(model::clip::apply_case(t, model::clip::TextCase::upper));
  return out;
}

// Copies the views into strings of their own, so the result may outlive the source texts, and
// swaps each pair to text first, tag second.
std::vector<std::pair<std::string, std::uint32_t>> to_owned_tagged_strings(
    std::span<const std::pair<std::uint32_t, std::string_view>> texts) {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  out.reserve(texts.size());
  for (const auto& [tag, t] : texts) out.emplace_back(std::string(t), tag);
  return out;
}

// Only the number of items counts; their texts aren't read.
std::vector<RecipeNode> bar_nodes(std::span<const std::string> items, std::string_view color) {
  return std::vector<RecipeNode>(items.size(),
                                 RecipeNode{recipe_box_node(std::string(color), 24, 4, 2)});
}

std::vector<RecipeNode> progress_dots(std::size_t first, std::size_t last, std::size_t current,
                                      std::string_view active, std::string_view dot) {
  std::vector<RecipeNode> out;
  // `last` is included, so a single dot has first equal to last, and only a reversed range is
  // empty.
  if (first > last) return out;
  // Cutting to seven bytes first drops any alpha the colour already has: "#FFFFFFCC" becomes
  // "#FFFFFF47", about 28 % opaque.
  const std::string faint = rgb_of(dot) + "47";
  // The end is tested after the dot is added, not in the loop head: `i <= last` would never turn
  // false if `last` were the largest index.
  for (std::size_t i = first;; ++i) {
    out.emplace_back(i == current ? recipe_box_node(std::string(active), 16, 5, 2.5f)
                                  : recipe_box_node(faint, 5, 5, 2.5f));
    if (i == last) break;
  }
  return out;
}

std::vector<float> fit_font_sizes(std::span<const std::string> texts,
                                  const std::optional<std::string>& font, float width, float base) {
  std::vector<float> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) {
    flex::measure::TextRun run;
    run.text = t;
    run.font = font;
    run.size = 100;
    run.weight = 900;
    run.line_height = 1;
    const float m = flex::measure::measure_text(run, false, 0).width;
    // The text is measured at size 100 and scaled to fill 98 % of the width: measured 600 for a
    // width of 300 gives size 49. The floor of 1 stops an empty text from dividing by zero.
    const float s = width * 0.98f / std::max(m, 1.0f) * 100;
    // Short texts would grow huge, so three times the base is the limit; a NaN base means no
    // limit.
    const float most = 3 * base;
    out.push_back(std::isnan(most) ? s : std::min(s, most));
  }
  return out;
}

std::vector<float> unit_clamped(std::span<const float> values) {
  std::vector<float> out;
  out.reserve(values.size());
  // NaN is passed through as it is, so a caller can still recognise it.
  for (const float v : values) out.push_back(std::isnan(v) ? v : std::clamp(v, 0.0f, 1.0f));
  return out;
}

std::vector<Key> pulse_keys(std::int32_t first, std::int32_t last, float step, float phase) {
  std::vector<Key> out;
  // The counter is wider than the bounds, so the loop also ends when `last` is the largest 32-bit
  // value.
  for (std::int64_t c = first; c <= last; ++c) {
    const float u = 0.15f * static_cast<float>(c) + phase;
    // The part above the next lower whole number, which also works below zero: -0.15 gives 0.85.
    // The value thus climbs as a sawtooth and drops back each time u passes a whole number.
    const float f = u - std::floor(u);
    // Keys lie an eighth of a step apart. The 0.04 keeps the bottom just above zero, and the power
    // makes the rise slow at first and steep at the end; f = 0.96 gives 1.3.
    out.push_back(
        {static_cast<float>(c) * step * 0.125f, 1.3f * std::pow(f + 0.04f, 2.2f), Linear{}});
  }
  return out;
}

// `axis` and `size` are positions within a box, such as its x and its width. A box at 10 that is
// 20 wide, followed by one at 35, gives a gap of 5; overlapping boxes give a negative one.
std::vector<float> rect_gaps(std::span<const RectBox> boxes, std::size_t axis, std::size_t size) {
  std::vector<float> out;
  // Written as i + 1 < size, because size - 1 would wrap round for an empty list. Fewer than two
  // boxes give no gaps.
  for (std::size_t i = 0; i + 1 < boxes.size(); ++i)
    out.push_back(boxes[i + 1][axis] - (boxes[i][axis] + boxes[i][size]));
  return out;
}

std::vector<RectBox> gather_by_index(std::span<const RectBox> boxes,
                                     std::span<const std::size_t> order) {
  std::vector<RectBox> out;
  out.reserve(order.size());
  // Every index must lie within `boxes`; an index may come twice and then repeats its box.
  for (const std::size_t i : order) out.push_back(boxes[i]);
  return out;
}

// Adds the points from index n on and keeps what `out` already holds; with n at or past the end
// nothing is added. `points` must not be a view of `out` itself, as the insertion may move its
// storage.
void points_after(std::span<const Point2> points, std::size_t n, std::vector<Point2>& out) {
  if (points.size() > n)
    out.insert(out.end(), points.begin() + static_cast<std::ptrdiff_t>(n), points.end());
}

std::vector<std::size_t> step_index_runs(std::span<const std::optional<IndexRange>> ranges,
                                         std::optional<IndexRange> trailing) {
  std::vector<std::size_t> out;
  // Ranges are half-open: (2, 5) adds 2, 3 and 4, and one whose ends are equal or reversed adds
  // nothing. Overlapping ranges repeat their indices.
  const auto run = [&](const IndexRange& r) {
    for (std::size_t i = r.first; i < r.second; ++i) out.push_back(i);
  };
  for (const auto& r : ranges)
    if (r) run(*r);
  if (trailing) run(*trailing);
  return out;
}

std::vector<IndexRange> spans_inside(std::span<const IndexRange> spans, IndexRange outer) {
  std::vector<IndexRange> out;
  // A span may share one edge with the outer one but not both: inside (2, 8), (2, 5) stays while
  // (2, 8) and (1, 4) go.
  for (const IndexRange& s : spans)
    if (s.first >= outer.first && s.second <= outer.second && s != outer) out.push_back(s);
  return out;
}

std::optional<std::string_view> name_or_variant(std::span<const std::string> names,
                                                std::string_view name) {
  for (const std::string& n : names) {
    // The first match in list order wins, even if an exact name comes later. "arrow" matches
    // "arrow-left" but not "arrows". The view points into `names`, which has to outlive it.
    const std::string_view v = n;
    if (v == name || (v.size() > name.size() && v.starts_with(name) && v[name.size()] == '-'))
      return v;
  }
  return std::nullopt;
}

}  // namespace qm_core::commands::recipe
