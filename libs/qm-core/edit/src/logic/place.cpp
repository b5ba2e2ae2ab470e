/*
 * Places a new clip on a free lane, checks colour texts and finds a clip's lane in a stack.
 * Nothing here writes to the project: `place_new_clip` returns the addition as a change list.
 */
#include "qm/core/logic/place.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/core/model/hex_colour.hpp"

#include <string>

namespace qm_core::logic {

namespace {}  // namespace

std::expected<edit::ChangeList, edit::CoreError> place_new_clip(
    const model::project::Project& project, model::clip::Clip clip) {
  // Checked first, so that the end and the lane search work on a real range: at least 1 µs long
  // and not before 0.
  if (clip.duration.us < 1 || clip.start.us < 0)
    return std::unexpected(edit::CoreError::invalid("start must be ≥ 0 and duration positive"));
  auto end = checked_end(clip.start, clip.duration);
  if (!end) return std::unexpected(std::move(end.error()));
  auto lane = project.timeline.lane_above_overlaps(clip.track, Range{clip.start, *end});
  if (!lane) return std::unexpected(std::move(lane.error()));
  // Whatever lane the caller had set is overwritten.
  clip.lane_index = *lane;
  edit::ChangeList out;
  edit::push_clip_added(out, std::move(clip));
  return out;
}

// Eight digits are accepted only when `alpha` is set; the leading # may be left out, and letters
// come back in upper case.
std::expected<std::string, edit::CoreError> parse_hex_colour(std::string_view text, bool alpha) {
  if (const auto digits =
          model::hex_colour_digits(text, {.hash = model::HashRule::optional, .eight = alpha}))
    return model::upper_hex_colour(*digits);
  return std::unexpected(edit::CoreError::invalid(
      std::string(text) +
      (alpha ? " isn't a colour like #FF5A36 or #FF5A3680" : " isn't a colour like #FF5A36")));
}

std::expected<std::string, edit::CoreError> recipe_colour(std::optional<std::string_view> text,
                                                          std::string_view fallback) {
  std::string_view t = text::utf8::trim_ascii_space(text.value_or(std::string_view{}));
  // Here a blank text also takes the fallback, unlike in `given_colour`. The fallback goes through
  // the same check, and a valid colour is returned as written, without a change of case.
  if (t.empty()) t = fallback;
  if (model::hex_colour_digits(t, {.eight = true})) return std::string(t);
  return std::unexpected(
      edit::CoreError::invalid("colour " + std::string(t) + " isn't #RRGGBB or #RRGGBBAA"));
}

// The index is the place in `stack`, not the lane number; a clip whose lane isn't listed has none.
std::optional<std::size_t> lane_position(std::span<const model::timeline::LaneKey> stack,
                                         const model::clip::Clip& clip) {
  for (std::size_t i = 0; i < stack.size(); ++i)
    if (stack[i].track == clip.track && stack[i].lane_index == clip.lane_index) return i;
  return std::nullopt;
}

}  // namespace qm_core::logic
