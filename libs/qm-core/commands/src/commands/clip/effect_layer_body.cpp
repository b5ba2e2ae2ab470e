/*
 * Adds Effect layers, which are clips on the Effects track that play one of the project's effects
 * on a target, and changes existing ones. Adding settles target and time span from defaults, then
 * from the clip the layer goes over, then from explicit arguments; after the checks it picks a
 * lane and may link the layer to its clip. Changing lays the given fields over the layer's present
 * content and puts the merged whole through the same check. Both return changes and leave the
 * project as it is.
 */
#include "commands/body.hpp"
#include "qm/core/commands/clip/effect_layer.hpp"

#include <algorithm>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/ids/new_id.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_core::commands::clip::effect_layer {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ClipContent;
using model::clip::ClipKind;
using model::clip::EffectSubject;
using model::clip::EffectTarget;
using model::clip::TrackKind;
using model::clip_effect::EffectSpan;
using model::timeline::LaneKey;

constexpr Time default_layer_length = Time::from_secs(5);

// The person is what a layer without a subject reads; it is kept as no subject, as it is written.
std::optional<EffectSubject> stored_subject(std::optional<EffectSubject> subject) {
  // Index 0 of the variant is the person, so this relies on that alternative staying first.
  if (subject && subject->index() == 0) return std::nullopt;
  return subject;
}

}  // namespace

Result run(const Project& project, const EffectLayerAdd& args) {
  auto found = logic::find_clip_effect(project, args.effect);
  if (!found) return std::unexpected(std::move(found.error()));
  const logic::ProjectEffect& effect = **found;

  // Three sources in rising order: the layers below, the clip in `over`, an explicit target.
  EffectTarget target = args.target.value_or(EffectTarget::below());
  Time start{}, length = default_layer_length;
  const Clip* over = nullptr;
  if (args.over) {
    auto clip = project.timeline.require_clip(*args.over);
    if (!clip) return std::unexpected(std::move(clip.error()));
    over = *clip;
    if (!args.target) target = EffectTarget::clip(over->id);
    // Here the span comes from the effect and the clip together; `at` is read only in this branch.
    std::tie(start, length) = logic::effect_span_on_clip(effect, *over, args.at);
  } else if (effect.clip && effect.clip->span != EffectSpan::Whole) {
    // Without a clip, an effect whose span isn't Whole brings its own duration; the others keep
    // the five seconds.
    length = effect.duration;
  }
  // Start and duration override separately: a span of 2 s from 4 s with a given duration of 3 s
  // becomes 4 s to 7 s.
  if (args.start) start = *args.start;
  if (args.duration) length = *args.duration;
  if (start.us < 0 || length.us <= 0)
    return std::unexpected(CoreError::invalid("start must be ≥ 0 and duration positive"));
  // The end is needed as a checked value before the lane search, which takes the full range.
  auto end = logic::checked_end(start, length);
  if (!end) return std::unexpected(std::move(end.error()));

  const std::uint8_t version = args.variant.value_or(0);
  const std::vector<model::clip::ControlSetting> controls =
      args.controls.value_or(std::vector<model::clip::ControlSetting>{});
  const EffectSubject subject = args.subject.value_or(EffectSubject::person());
  if (auto ok =
          logic::check_effect_layer(project, effect, version, target, length, controls, subject);
      !ok)
    return std::unexpected(std::move(ok.error()));

  auto lane = project.timeline.first_free_lane(TrackKind::Effects, Range{start, *end});
  if (!lane) return std::unexpected(std::move(lane.error()));

  Clip layer = Clip::make(ClipKind::Effect, TrackKind::Effects, start, length);
  layer.lane_index = *lane;
  layer.label = effect.name;
  layer.transform = {};
  model::clip::LabEffectContent content;
  content.effect = effect.id;
  content.variant = version;
  content.target = target;
  content.subject = stored_subject(subject);
  content.controls = controls;
  layer.content = ClipContent(std::move(content));

  edit::ChangeList out;
  // An explicit target may point away from the clip in `over`; the layer then borrows only its
  // time span and gets no link.
  if (over && target.clip_id() && *target.clip_id() == over->id) {
    // A link the clip already has is joined, leaving that clip unchanged. Otherwise a new id goes
    // on both, which takes a change to the clip as well.
    if (over->link) {
      layer.link = over->link;
    } else {
      layer.link = LinkId{ids::new_random_id()};
      Clip linked = *over;
      linked.link = layer.link;
      edit::push_clip_changed(out, *over, std::move(linked));
    }
  }
  // Taken before the layer is moved into the change list.
  const LaneKey key{TrackKind::Effects, layer.lane_index};
  edit::push_clip_added(out, std::move(layer));

  // A lane already in the stack keeps its place. A new one is inserted by the helper, and the
  // change carries the old stack along with the new order.
  std::vector<LaneKey> order = project.timeline.lane_stack();
  if (std::find(order.begin(), order.end(), key) == order.end())
    out.emplace_back(edit::change::StackChanged{
        project.timeline.stack, logic::insert_under_text_lanes(std::move(order), key)});
  return out;
}

Result run(const Project& project, const EffectLayerSet& args) {
  auto found_layer = project.timeline.clip_for_edit(args.clip_id);
  if (!found_layer) return std::unexpected(std::move(found_layer.error()));
  const Clip& layer = **found_layer;
  // Null for a clip without content and for content of another type, so one test covers both.
  const auto* current =
      layer.content ? std::get_if<model::clip::LabEffectContent>(&*layer.content) : nullptr;
  if (!current) return std::unexpected(CoreError::invalid("that clip isn't an Effect layer"));

  // Without a new effect the present one is looked up again, so even a change to the controls
  // alone fails if that effect can't be found.
  auto found = logic::find_clip_effect(project, args.effect.value_or(current->effect));
  if (!found) return std::unexpected(std::move(found.error()));
  const logic::ProjectEffect& effect = **found;
  const bool effect_changed = effect.id != current->effect;

  model::clip::LabEffectContent next = *current;
  next.effect = effect.id;
  // Variant and controls belong to an effect, so a switch resets whichever isn't given: a layer on
  // variant 2 goes to 0 with a new effect but stays on 2 with the same one.
  next.variant = args.variant.value_or(effect_changed ? 0 : current->variant);
  next.target = args.target.value_or(current->target);
  if (args.controls)
    next.controls = *args.controls;
  else if (effect_changed)
    next.controls.clear();
  // No subject given keeps the present one; giving the person clears it to none.
  if (args.subject) next.subject = stored_subject(args.subject);

  if (auto ok =
          logic::check_effect_layer(project, effect, next.variant, next.target, layer.duration,
                                    next.controls, next.subject.value_or(EffectSubject::person()));
      !ok)
    return std::unexpected(std::move(ok.error()));

  Clip after = layer;
  if (effect_changed) after.label = effect.name;
  // The link follows the target only when the target changes. The new target clip's link is copied
  // as it stands, so a clip without one leaves the layer unlinked; unlike adding, no new link is
  // made.
  if (next.target != current->target) {
    if (const ClipId* target_clip = next.target.clip_id()) {
      auto clip = project.timeline.require_clip(*target_clip);
      if (!clip) return std::unexpected(std::move(clip.error()));
      after.link = (*clip)->link;
    } else {
      after.link.reset();
    }
  }
  after.content = ClipContent(std::move(next));

  edit::ChangeList out;
  // A change that ends up equal to the present layer succeeds with an empty list.
  if (after != layer) edit::push_clip_changed(out, layer, std::move(after));
  return out;
}

}  // namespace qm_core::commands::clip::effect_layer
