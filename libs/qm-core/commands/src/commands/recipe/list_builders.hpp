// List steps the scene recipes share: each turns one list into another, element by element and
// in order (delays, check and cross rows, tab pills, bars and step dots, headline sizes, pulse
// keys, the spacing of boxes, index runs and spans). Pure unless a comment says otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/recipe/builder.hpp"
#include "commands/recipe/node.hpp"

namespace qm_core::commands::recipe {

// 0.8 + index × step seconds for every index in from..to (to left out).
std::vector<std::optional<float>> staggered_delays(std::size_t from, std::size_t to, float step);

// A round badge holding a white tick on green (or a cross on red), beside the item in bold
// white shadowed type; the rows come in `step` apart from `base` + `first` × step.
std::vector<RecipeNode> icon_rows(std::span<const std::string> items, std::size_t first, float base,
                                  float step, bool tick);
// Green ticks, 0.4 s apart, from (first) × 0.4 s.
std::vector<RecipeNode> green_check_rows(std::span<const std::string> items, std::size_t first);
// Red crosses, 0.4 s apart, from `base` + first × 0.4 s.
std::vector<RecipeNode> cross_rows(std::span<const std::string> items, std::size_t first,
                                   float base);

// The look of one tab pill; pill number 1 is the selected one.
struct TabPillLook {
  float width = 0;
  float text_size = 14;
  float pad_v = 8;
  float radius = 8;
};
std::vector<RecipeNode> tab_pills(std::span<const std::string> items, std::size_t first,
                                  std::string_view text_color, std::string_view fill_color,
                                  const TabPillLook& look);
// The wide pills: 214 px, size 15, padding 9, corners 9.
std::vector<RecipeNode> tab_pills_wide(std::span<const std::string> items, std::size_t first,
                                       std::string_view text_color, std::string_view fill_color);

// Full Unicode upper case (a character may become several).
std::vector<std::string> uppercase_all(std::span<const std::string> texts);
std::vector<std::pair<std::string, std::uint32_t>> to_owned_tagged_strings(
    std::span<const std::pair<std::uint32_t, std::string_view>> texts);

// One 24 × 4 bar of `color` per item.
std::vector<RecipeNode> bar_nodes(std::span<const std::string> items, std::string_view color);
// A step indicator over first..=last: the current step a 16 × 5 pill, the others 5 px dots in
// the dot colour at 28 % opacity.
std::vector<RecipeNode> progress_dots(std::size_t first, std::size_t last, std::size_t current,
                                      std::string_view active, std::string_view dot);

// Sizes that make each text fill 98 % of `width` in the font (weight 900), at most 3 × base.
std::vector<float> fit_font_sizes(std::span<const std::string> texts,
                                  const std::optional<std::string>& font, float width, float base);
// Each value clamped into 0..1; NaN stays NaN.
std::vector<float> unit_clamped(std::span<const float> values);

// Sawtooth pulse keys over first..=last: key c at c × step / 8 s, 1.3 × (fract(0.15 c + phase)
// + 0.04)^2.2, linear.
std::vector<Key> pulse_keys(std::int32_t first, std::int32_t last, float step, float phase);

using RectBox = std::array<float, 4>;  // x, y, width, height
// b[axis] − (a[axis] + a[size]) of every neighbouring pair.
std::vector<float> rect_gaps(std::span<const RectBox> boxes, std::size_t axis, std::size_t size);
// The boxes at the listed indices; every index must lie inside `boxes`.
std::vector<RectBox> gather_by_index(std::span<const RectBox> boxes,
                                     std::span<const std::size_t> order);

using Point2 = std::pair<float, float>;
// Appends the points after the first n.
void points_after(std::span<const Point2> points, std::size_t n, std::vector<Point2>& out);

using IndexRange = std::pair<std::size_t, std::size_t>;  // start, end (left out)
// Every position of every present range, then of the trailing range.
std::vector<std::size_t> step_index_runs(std::span<const std::optional<IndexRange>> ranges,
                                         std::optional<IndexRange> trailing);
// The spans lying within lo..hi, the outer span itself left out.
std::vector<IndexRange> spans_inside(std::span<const IndexRange> spans, IndexRange outer);

// The first name that is `name` or `name` + "-" + anything.
std::optional<std::string_view> name_or_variant(std::span<const std::string> names,
                                                std::string_view name);

}  // namespace qm_core::commands::recipe
