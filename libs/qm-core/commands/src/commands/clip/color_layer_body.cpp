/*
 * Adds colour layers and changes the colour key of existing ones. Adding checks its arguments
 * first, then takes an unused effects lane, builds the layer and returns two changes: the clip,
 * and a lane stack with the new lane placed by insert_under_text_lanes. Both commands run the key
 * through check_key before stored_key, so a key that fails validation is refused even if it would
 * select everything.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_lut.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "logic/film_layers.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::commands::clip::clip_set_lut {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipColorKey;
using model::clip::ClipContent;
using model::clip::TrackKind;
using model::timeline::LaneKey;

constexpr Time default_layer_length = Time::from_secs(3);

bool selects_everything(const ClipColorKey& key) {
  // The bounds are inclusive and hue has a little slack, so a width of 359.5 counts as full. An
  // inverted key is kept, since it selects the reverse.
  return key.hue_width >= 359.5f && key.sat_min <= 0 && key.luma_min <= 0 && key.sat_max >= 100 &&
         key.luma_max >= 100 && !key.invert;
}

// A key that selects everything grades like no key, and is kept as none.
std::optional<ClipColorKey> stored_key(const std::optional<ClipColorKey>& key) {
  if (key && selects_everything(*key)) return std::nullopt;
  return key;
}

std::expected<void, CoreError> check_key(const std::optional<ClipColorKey>& key) {
  if (key)
    if (auto problem = key->validate()) return std::unexpected(CoreError::invalid(*problem));
  return {};
}

}  // namespace

Result run(const Project& project, const ColorLayerAdd& args) {
  const Time start = args.start.value_or(Time{});
  Time duration = default_layer_length;
  // With no duration given, the layer runs to the end of the timeline: on a 10 s timeline a start
  // at 4 s gives 6 s. A start at 10 s or later leaves nothing, and the 3 s default stands.
  if (args.duration) {
    duration = *args.duration;
  } else if (const Time rest = time::saturating_sub(project.timeline.duration(), start);
             rest.us > 0) {
    duration = rest;
  }
  if (start.us < 0 || duration.us < 1)
    return std::unexpected(CoreError::invalid("start must be ≥ 0 and duration positive"));
  if (auto end = logic::checked_end(start, duration); !end)
    return std::unexpected(std::move(end.error()));
  if (args.lut)
    if (auto ok = args.lut->check(); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = check_key(args.key); !ok) return std::unexpected(std::move(ok.error()));

  auto lane = logic::unused_effects_lane(project.timeline);  // a lane of its own
  if (!lane) return std::unexpected(std::move(lane.error()));

  Clip layer = Clip::make(model::clip::ClipKind::Effect, TrackKind::Effects, start, duration);
  layer.lane_index = *lane;
  layer.content = ClipContent(ClipContent::ColorLayer{});
  // A separate lut replaces the one inside the given grade, and has to be in place before the
  // neutral test that decides whether a grade is stored at all.
  model::clip::ColorGrade grade = args.grade.value_or(model::clip::ColorGrade{});
  if (args.lut) grade.lut = args.lut;
  if (!grade.is_neutral()) layer.grade = std::move(grade);
  layer.color_key = stored_key(args.key);

  const LaneKey key{TrackKind::Effects, *lane};
  std::vector<LaneKey> order = project.timeline.lane_stack();
  // If the stack already names this lane, it is taken out first so that it can't appear twice.
  std::erase(order, key);
  edit::ChangeList out;
  edit::push_clip_added(out, std::move(layer));
  out.emplace_back(edit::change::StackChanged{
      project.timeline.stack, logic::insert_under_text_lanes(std::move(order), key)});
  return out;
}

Result run(const Project& project, const ClipSetColorKey& args) {
  auto found = project.timeline.clip_for_edit(args.clip_id);
  if (!found) return std::unexpected(std::move(found.error()));
  const Clip& clip = **found;
  if (!clip.content || !std::holds_alternative<ClipContent::ColorLayer>(*clip.content))
    return std::unexpected(CoreError::invalid(
        "a colour key goes on a color layer. To grade one colour of a clip, add a color layer "
        "over it (color_layer_add with `key`, or color_key_pick on the clip)"));
  if (auto ok = check_key(args.key); !ok) return std::unexpected(std::move(ok.error()));

  Clip after = clip;
  after.color_key = stored_key(args.key);
  edit::ChangeList out;
  // Setting the key a layer already has gives an empty list and no error.
  if (after != clip) edit::push_clip_changed(out, clip, std::move(after));
  return out;
}

}  // namespace qm_core::commands::clip::clip_set_lut
