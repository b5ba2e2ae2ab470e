/*
 * Decides whether a project effect may be put on a target, and works out where in time and in
 * which lane it goes. check_effect_layer is the main gate: it takes the subject, the version
 * number, the heavy-effect length, the target and then the control values, and stops at the first
 * refusal. The other functions stand alone: one looks an effect up by id, one turns an effect's
 * span into a start and a length on a clip, one adds times without wrapping, and one places a new
 * lane below the text.
 */
#include "qm/core/logic/effect_defs.hpp"

#include <algorithm>
#include <limits>
#include <cmath>

#include <fmt/format.h>

#include "qm/core/time/saturating.hpp"

namespace qm_core::logic {

namespace {

using edit::CoreError;
using model::clip::Clip;
using model::clip::ControlSetting;
using model::clip::EffectSubject;
using model::clip::EffectTarget;
using model::clip_effect::ClipEffectSettings;
using model::clip_effect::EffectSpan;

// An effect without clip settings is judged by one shared set of defaults. The result is a
// reference, not a copy, so it must not outlive the effect it came from.
const ClipEffectSettings& settings_of(const ProjectEffect& effect) {
  static const ClipEffectSettings defaults;
  return effect.clip ? *effect.clip : defaults;
}

// The first alternative of the subject means nothing was chosen, so it passes on any target. The
// others need a target that is one clip: a string must name a cut-out of that clip's media, and a
// mask must have an outline or keys.
std::expected<void, CoreError> check_subject(const model::project::Project& project,
                                             const EffectTarget& target,
                                             const EffectSubject& subject) {
  if (subject.index() == 0) return {};
  const ClipId* target_clip = target.clip_id();
  if (!target_clip)
    return std::unexpected(
        CoreError::invalid("a chosen subject or a tracked shape is in one clip: target that clip"));
  if (const auto* matte = std::get_if<std::string>(&subject)) {
    auto clip = project.timeline.require_clip(*target_clip);
    if (!clip) return std::unexpected(std::move(clip.error()));
    bool held = false;
    // A clip without media leaves `held` false and gets the same refusal as an unknown cut-out.
    if ((*clip)->media_id)
      for (const auto& m : project.media)
        if (m.id == *(*clip)->media_id) {
          held = std::any_of(m.mattes.begin(), m.mattes.end(),
                             [&](const auto& named) { return named.id == *matte; });
          break;
        }
    if (!held)
      return std::unexpected(CoreError::invalid("the clip has no cut-out \"" + *matte +
                                                "\": make it with subject_prepare"));
    return {};
  }
  const auto& shape = std::get<model::mask::LayerMask>(subject);
  // Fewer than 3 resting points is accepted when the shape has keys.
  if (shape.points.size() < 3 && shape.keys.empty())
    return std::unexpected(CoreError::invalid("a tracked shape needs at least 3 points"));
  return {};
}

// A target that isn't one clip is refused just for effects that need a person or a subject. A clip
// target must exist and either have media or be an image.
std::expected<void, CoreError> check_target(const model::project::Project& project,
                                            const ClipEffectSettings& settings,
                                            const EffectTarget& target) {
  using model::clip_effect::EffectNeeds;
  const ClipId* target_clip = target.clip_id();
  if (!target_clip) {
    if (settings.needs == EffectNeeds::person || settings.needs == EffectNeeds::subject)
      return std::unexpected(CoreError::invalid(
          "this effect works on a person: it plays on one clip (target {\"clip\": id})"));
    return {};
  }
  auto clip = project.timeline.require_clip(*target_clip);
  if (!clip) return std::unexpected(std::move(clip.error()));
  if (!(*clip)->media_id && (*clip)->kind != model::clip::ClipKind::Image)
    return std::unexpected(CoreError::invalid("an effect plays on a video or picture clip"));
  return {};
}

std::expected<void, CoreError> check_control(const ClipEffectSettings& settings,
                                             const ControlSetting& setting) {
  using model::clip_effect::ControlKind;
  const auto [found, index] = settings.control_index(setting.id);
  if (!found)
    return std::unexpected(CoreError::invalid("the effect has no control \"" + setting.id + "\""));
  const auto& control = settings.controls[index];
  const bool toggle = control.kind == ControlKind::toggle;
  // A toggle ignores the control's own min and max and is held to 0–1. The same limits then apply
  // to the resting value and to the value of each key.
  const float lo = toggle ? 0.0f : control.min, hi = toggle ? 1.0f : control.max;
  auto inside = [&](float v) { return std::isfinite(v) && v >= lo && v <= hi; };
  bool ok = inside(setting.value);
  for (const auto& k : setting.keys) ok = ok && inside(k.value);
  if (!ok)
    return std::unexpected(CoreError::invalid(control.label + ": values go from " +
                                              edit::number_text(lo) + " to " +
                                              edit::number_text(hi)));
  // Key times must strictly rise, so two keys at one time are refused. The loop starts at 1, which
  // lets no keys or a single key through.
  bool ordered = setting.keys.size() <= model::clip_effect::MAX_CONTROL_KEYS;
  for (std::size_t i = 1; ordered && i < setting.keys.size(); ++i)
    ordered = setting.keys[i].at > setting.keys[i - 1].at;
  if (!ordered)
    return std::unexpected(CoreError::invalid(control.label + ": keys in time order, at most 256"));
  return {};
}

}  // namespace

// Gives the start and length an effect takes on a clip. The length is cut to the clip's, so a 5 s
// effect on a 3 s clip gets 3 s; `at` matters for EffectSpan::Length alone.
std::pair<Time, Time> effect_span_on_clip(const ProjectEffect& effect, const Clip& clip,
                                          std::optional<Time> at) {
  if (!effect.clip) return {clip.start, clip.duration};
  const Time len = std::min(effect.duration, clip.duration);
  const Time end = time::saturating_add(clip.start, clip.duration);
  switch (effect.clip->span) {
    case EffectSpan::Whole:
      return {clip.start, clip.duration};
    case EffectSpan::Length: {
      // A start before the clip, or none, becomes the clip's start, and a late one is pulled back
      // so the effect still fits. On a clip from 10 s to 14 s, a 1 s effect asked for at 13.5 s
      // starts at 13 s.
      const Time from = at && *at >= clip.start ? *at : clip.start;
      return {std::min(time::saturating_sub(end, len), from), len};
    }
    case EffectSpan::Intro:
      return {clip.start, len};
    case EffectSpan::Outro:
      return {time::saturating_sub(end, len), len};
  }
  return {clip.start, clip.duration};
}

std::expected<void, CoreError> check_effect_layer(const model::project::Project& project,
                                                  const ProjectEffect& effect, std::uint8_t version,
                                                  const EffectTarget& target, Time length,
                                                  std::span<const ControlSetting> controls,
                                                  const EffectSubject& subject) {
  if (auto ok = check_subject(project, target, subject); !ok) return ok;
  // The variant count itself is a valid version: with 2 variants, 0, 1 and 2 pass and 3 is
  // refused.
  if (version > effect.variants.size())
    return std::unexpected(CoreError::out_of_range("variant", std::size_t{0},
                                                   effect.variants.size(), unsigned{version}));
  const ClipEffectSettings& settings = settings_of(effect);
  if (settings.cost_class == model::clip_effect::CostClass::heavy &&
      length > model::clip_effect::HEAVY_MAX)
    return std::unexpected(CoreError::invalid(
        "\"" + effect.name + "\" is a heavy effect: it runs at most 3 s (this is " +
        fmt::format("{:.1f}", static_cast<double>(length.us) / 1e6) + " s)"));
  if (auto ok = check_target(project, settings, target); !ok) return ok;
  for (const ControlSetting& s : controls)
    if (auto ok = check_control(settings, s); !ok) return ok;
  return {};
}

// The pointer is borrowed from the project and is good while the effect stays in it. A transition
// with this id gets its own message, since it exists but goes on a cut.
std::expected<const ProjectEffect*, CoreError> find_clip_effect(
    const model::project::Project& project, const EffectId& id) {
  for (const auto& e : project.effects)
    if (e->id == id) {
      if (e->kind == model::clip_effect::EffectKind::transition)
        return std::unexpected(
            CoreError::invalid("that's a transition: put it on a cut with clip_set_transition"));
      return e.get();
    }
  return std::unexpected(CoreError::not_found("effect", id));
}

// The builtin returns true when the sum doesn't fit in 64 bits, so `end` is used just when it is
// exact.
std::expected<Time, CoreError> checked_end(Time start, Time length) {
  std::int64_t end = 0;
  if (!__builtin_add_overflow(start.us, length.us, &end)) return Time{end};
  // Said as it is: the end a wrapped sum would show (a negative time) only misleads.
  return std::unexpected(
      CoreError::invalid("start (" + std::to_string(start.us) + ") + duration (" +
                         std::to_string(length.us) + ") is past the last time a clip can end (" +
                         std::to_string(std::numeric_limits<std::int64_t>::max()) + " µs)"));
}

// Puts the lane right before the first titles or captions lane: with lanes x, Titles, Captions the
// result is x, lane, Titles, Captions. Without a text lane, find_if gives the end and the lane is
// appended.
std::vector<model::timeline::LaneKey> insert_under_text_lanes(
    std::vector<model::timeline::LaneKey> order, model::timeline::LaneKey lane) {
  using model::clip::TrackKind;
  const auto text = std::find_if(order.begin(), order.end(), [](const auto& k) {
    return k.track == TrackKind::Titles || k.track == TrackKind::Captions;
  });
  order.insert(text, lane);
  return order;
}

}  // namespace qm_core::logic
