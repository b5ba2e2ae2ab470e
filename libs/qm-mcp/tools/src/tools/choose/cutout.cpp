/*
 * Limits how much of a timeline may use items that need the person, by turning clips into merged
 * time ranges and comparing their sum with a budget. The ranges are the base for the sum, the
 * overlap test and the time left, so a change to the merging shifts them all. The guard tests a
 * placement before it is made, while the note reports on clips already there. Nothing is kept
 * between calls, and times are whole microseconds.
 */
#include "tools/choose/cutout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/edit/document.hpp"

namespace qm_mcp::choose {

using qm_core::model::clip::Clip;

namespace {

constexpr std::int64_t budget_floor = 8'000'000;

// A null item counts as not needing the person, so a lookup result can be passed in unchecked;
// once this returns true the item is known to be non-null.
bool needs_person(const qm_core::catalog::presets::PresetEntry* item) {
  return item && item->needs && *item->needs == "person";
}

// Truncated toward zero, saturating at both ends; not-a-number gives 0.
std::int64_t saturating_us(double v) {
  if (std::isnan(v)) return 0;
  // The bound is 2^63, because the largest 64-bit integer has no exact double. Casting a double
  // outside the range is undefined, so both ends are caught before the cast.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::string seconds_text(std::int64_t us) {
  return fmt::format("{:.1f}", static_cast<double>(us) / 1e6);
}

std::int64_t clip_end(const Clip& c) { return c.start.us + c.duration.us; }

// Overlapping clips count once: 0 to 4 s and 2 to 6 s cover 6 s, not 8 s.
std::int64_t covered(std::span<const Clip> clips) {
  std::int64_t sum = 0;
  for (const auto& [s, e] : cutout_ranges(clips)) sum += e - s;
  return sum;
}

// The end is the latest clip end, whatever the order of the list. An end of 30 s gives 15 s; an
// end of 10 s would give 5 s, so the floor of 8 s applies.
std::int64_t budget(std::span<const Clip> clips) {
  if (clips.empty()) return budget_floor;
  std::int64_t end = std::numeric_limits<std::int64_t>::min();
  for (const Clip& c : clips) end = std::max(end, clip_end(c));
  const std::int64_t half = saturating_us(static_cast<double>(end) * 0.5);
  return half <= budget_floor ? budget_floor : half;
}

}  // namespace

std::vector<std::pair<std::int64_t, std::int64_t>> cutout_ranges(std::span<const Clip> clips) {
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (const Clip& c : clips) {
    if (!c.preset_ref) continue;
    if (!needs_person(qm_core::catalog::presets::find(c.preset_ref->id))) continue;
    ranges.emplace_back(c.start.us, clip_end(c));
  }
  // The merge below looks only at the last range kept, which works only when the starts ascend.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::pair<std::int64_t, std::int64_t>> merged;
  for (const auto& r : ranges) {
    if (!merged.empty() && r.first <= merged.back().second) {
      // The larger end is kept because a range can lie inside the one before: 0 to 10 s followed
      // by 2 to 4 s must stay 0 to 10 s.
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

std::int64_t cutout_budget_left(std::span<const Clip> clips) {
  return budget(clips) - covered(clips);
}

std::optional<std::string> cutout_budget_note(const qm_core::model::project::Project& project) {
  const auto& clips = project.timeline.clips;
  const std::int64_t used = covered(clips);
  const std::int64_t limit = budget(clips);
  if (used <= limit) return std::nullopt;
  return fmt::format("Cut-out effects cover {} s; the limit for this video is {} s.",
                     seconds_text(used), seconds_text(limit));
}

std::optional<std::string> person_cutout_guard(const qm_core::model::project::Project& project,
                                               const nlohmann::json& args) {
  std::string id;
  if (args.is_object()) {
    auto it = args.find("preset_id");
    if (it != args.end() && it->is_string()) id = it->get<std::string>();
  }
  const auto* item = qm_core::catalog::presets::find(id);
  if (!needs_person(item)) return std::nullopt;

  std::int64_t start = 0;
  if (auto it = args.find("start"); it != args.end()) {
    if (it->is_number_unsigned()) {
      const auto v = it->get<std::uint64_t>();
      start = v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                  ? 0
                  : static_cast<std::int64_t>(v);
    } else if (it->is_number_integer()) {
      start = it->get<std::int64_t>();
    }
  }
  // The item's own length applies unless the arguments carry a numeric "length" under "values".
  double seconds = item->seconds;
  if (auto values = args.find("values"); values != args.end() && values->is_object()) {
    if (auto length = values->find("length"); length != values->end() && length->is_number())
      seconds = length->get<double>();
  }
  const std::int64_t length = saturating_us(seconds * 1'000'000.0);
  std::int64_t stop = 0;
  // On overflow the stop is pinned to the largest value, so the overlap test below never sees a
  // wrapped number.
  if (__builtin_add_overflow(start, length, &stop)) stop = std::numeric_limits<std::int64_t>::max();

  const auto& clips = project.timeline.clips;
  for (const auto& [s, e] : cutout_ranges(clips)) {
    // Both ranges are half-open, so a placement starting at 5 s passes beside one that ends at 5
    // s.
    if (e > start && s < stop)
      return fmt::format(
          "{} would overlap another cut-out effect and slow the export. Start it after the other "
          "ends, or use presets_choose for a lighter one.",
          item->name);
  }
  // The budget comes from the clips before the placement, so the new clip does not raise its own
  // limit. With an end at 20 s and 7 s covered, 3 s are left and a 4 s placement is refused.
  const std::int64_t left = cutout_budget_left(clips);
  if (length > left)
    return fmt::format(
        "{} would put too much of the video on cut-out effects and slow the export ({} s left). "
        "Make it shorter, or use a lighter one.",
        item->name, seconds_text(std::max<std::int64_t>(left, 0)));
  return std::nullopt;
}

}  // namespace qm_mcp::choose
