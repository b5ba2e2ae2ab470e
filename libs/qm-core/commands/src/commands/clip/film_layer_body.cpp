/*
 * Builds the edits that put a Film effect layer on the timeline and that change the settings of
 * one already there. Both run functions take a const project, so nothing is altered here: they
 * return either an error or a ChangeList that describes the edit. Adding settles the time range,
 * checks the numbers, finds an effects lane and then builds the clip. Setting starts from the
 * stored content and overwrites the fields that the call gives.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/film_layer.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::TrackKind;
using model::timeline::LaneKey;

constexpr Time kFilmLayerLength = Time::from_secs(5);

// Both bounds count as valid; NaN and the infinities fail.
bool is_share(float v) { return std::isfinite(v) && v >= 0 && v <= 1; }
}  // namespace

namespace film_layer {

Result run(const Project& project, const FilmLayerAdd& args) {
  Time start = args.start.value_or(Time{});
  Time duration = args.duration.value_or(kFilmLayerLength);
  if (args.over) {
    const Clip* over = project.timeline.find_clip(*args.over);
    if (!over) return std::unexpected(CoreError::not_found("clip", *args.over));
    // An explicit start or duration still wins, each on its own: over a clip at 2 s lasting 3 s, a
    // call that gives a duration of 1 s gets 2 s to 3 s.
    start = args.start.value_or(over->start);
    duration = args.duration.value_or(over->duration);
  }
  if (duration.us < 1 || start.us < 0)
    return std::unexpected(CoreError::invalid("start must be ≥ 0 and duration positive"));
  const std::uint8_t variant = args.variant.value_or(0);
  if (variant >= 4) return std::unexpected(CoreError::out_of_range("variant", 0, 3, variant));
  const float amount = args.amount.value_or(1.0f);
  if (!is_share(amount)) return std::unexpected(CoreError::out_of_range("amount", 0, 1, amount));
  auto end = logic::checked_end(start, duration);
  if (!end) return std::unexpected(std::move(end.error()));

  // The lane is sought for the whole range, which is why the end has to be worked out first.
  auto lane = project.timeline.first_free_lane(TrackKind::Effects, Range{start, *end});
  if (!lane) return std::unexpected(std::move(lane.error()));

  Clip layer = Clip::make(model::clip::ClipKind::Effect, TrackKind::Effects, start, duration);
  layer.lane_index = *lane;
  layer.transform = {};
  layer.content = ClipContent(ClipContent::Film{args.look, variant, amount});

  const LaneKey key{TrackKind::Effects, *lane};
  edit::ChangeList out;
  edit::push_clip_added(out, std::move(layer));
  // The stack changes only when this lane isn't in it yet; a lane already listed keeps its place.
  std::vector<LaneKey> order = project.timeline.lane_stack();
  if (std::ranges::find(order, key) == order.end())
    out.emplace_back(edit::change::StackChanged{
        project.timeline.stack, logic::insert_under_text_lanes(std::move(order), key)});
  return out;
}

Result run(const Project& project, const FilmLayerSet& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  const auto* film = clip.content ? std::get_if<ClipContent::Film>(&*clip.content) : nullptr;
  if (!film) return std::unexpected(CoreError::invalid("that clip isn't a Film layer"));

  model::clip::FilmContent next = *film;
  if (args.variant) {
    if (*args.variant > 3)
      return std::unexpected(CoreError::out_of_range("variant", 0, 3, *args.variant));
    next.variant = *args.variant;
  } else if (next.variant > 3) {
    next.variant = 0;
  }
  if (args.amount) {
    if (!is_share(*args.amount))
      return std::unexpected(CoreError::out_of_range("amount", 0, 1, *args.amount));
    next.amount = *args.amount;
  }
  if (args.look) next.look = *args.look;

  Clip after = clip;
  after.content = ClipContent(next);
  edit::ChangeList out;
  // A call that alters nothing succeeds with an empty list.
  if (after != clip) edit::push_clip_changed(out, clip, std::move(after));
  return out;
}

}  // namespace film_layer

}  // namespace qm_core::commands::clip
