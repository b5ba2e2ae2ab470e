/*
 * Adds a layer that applies a Focus to the picture below it. The run function settles the time
 * range and refuses a shape or blur the layer can't take, then builds the clip on an unused
 * effects lane. It returns the added clip together with a new stacking order, which is where the
 * wish to sit above a certain clip takes effect. The project itself is const and stays as it was.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/focus_layer.hpp"

#include <optional>
#include <utility>

#include "commands/clip/share_checks.hpp"
#include "logic/film_layers.hpp"
#include "qm/core/logic/clip_queries.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::TrackKind;
using model::timeline::LaneKey;

constexpr Time kFocusLayerLength = Time::from_secs(5);

}  // namespace

namespace focus_layer {

Result run(const Project& project, const FocusLayerAdd& args) {
  const model::timeline::Timeline& timeline = project.timeline;
  const Time start = args.start.value_or(Time{});
  Time duration = kFocusLayerLength;
  if (args.duration) {
    duration = *args.duration;
  } else if (const Time rest = time::saturating_sub(timeline.duration(), start);
             rest.us >= 1 && rest < kFocusLayerLength) {
    duration = rest;
  }
  if (duration.us < 1 || start.us < 0)
    return std::unexpected(CoreError::invalid("start must be ≥ 0 and duration positive"));
  auto end = logic::checked_end(start, duration);
  if (!end) return std::unexpected(std::move(end.error()));

  const model::focus::Focus focus = args.focus.value_or(model::focus::Focus{});
  if (focus.shape == model::focus::FocusShape::Lens)
    return std::unexpected(CoreError::invalid(
        "a focus layer blurs the flat picture below it: Band, Spot or Fade (Lens needs a tilted "
        "layer)"));
  if (!within(focus.blur, 0, 120))
    return std::unexpected(CoreError::out_of_range("focus.blur", 0, 120, focus.blur));

  // Stays empty when the call names no clip, and order_with_lane then gets no lane to go above.
  std::optional<LaneKey> above;
  if (args.above) {
    const Clip* under = timeline.find_clip(*args.above);
    if (!under) return std::unexpected(CoreError::not_found("clip", *args.above));
    above = LaneKey{under->track, under->lane_index};
  }

  auto lane = logic::unused_effects_lane(timeline);
  if (!lane) return std::unexpected(std::move(lane.error()));

  Clip layer = Clip::make(model::clip::ClipKind::Effect, TrackKind::Effects, start, duration);
  layer.lane_index = *lane;
  layer.transform = {};
  layer.content = ClipContent(ClipContent::FocusLayer{});
  // The Focus goes on before the recording check, which is given this finished layer although the
  // project doesn't hold it yet.
  layer.focus = focus;
  if (focus.follow != model::focus::FocusFollow::Off && !logic::clip_has_recording(project, layer))
    return std::unexpected(
        CoreError::invalid("Follow needs a recording made in Quillmont under the layer, which "
                           "keeps where the pointer went"));

  const LaneKey key{TrackKind::Effects, *lane};
  edit::ChangeList out;
  edit::push_clip_added(out, std::move(layer));
  // The order is recorded on each add, since the lane was unused until now and needs a place in
  // the stack.
  out.emplace_back(
      edit::change::StackChanged{timeline.stack, logic::order_with_lane(timeline, key, above)});
  return out;
}

}  // namespace focus_layer

}  // namespace qm_core::commands::clip
