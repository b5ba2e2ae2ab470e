/*
 * Describes a clip effect's placement and settings, checks its values and works out when it plays.
 * The checks test a value on its own, without the clip, so `play_range` does the fitting to the
 * clip's real length. Failures come back as errors in the return value, and the first one found is
 * the one reported.
 */
#include "qm/core/model/clip_effect/clip_effect.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_core::model::clip_effect {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const EffectSpan*) {
  static constexpr rec::EnumValue values[] = {
      {"whole", "The clip's whole length."},
      {"length", "`duration` from where it's dropped (the playhead, or the clip's start)."},
      {"intro", "`duration` from the clip's start."},
      {"outro", "`duration` up to the clip's end."},
  };
  static constexpr auto desc = rec::enum_desc<EffectSpan>(
      "EffectSpan", values, "Where a clip effect goes when it's dropped on a clip.",
      "qm_core::model::clip_effect::EffectSpan");
  return desc;
}

// Just `effect` is required. `length` and `at` stay optional because none has its own meaning:
// `play_range` then uses the effect's own duration, or starts at the clip's start.
const rec::RecordDesc& describe(const ClipEffect*) {
  using E = ClipEffect;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&E::effect>("effect", rec::required,
                             "The effect (in `Project::effects`, `kind: clip`)."),
      rec::field<&E::variant>("variant", rec::defaulted,
                              "Which of its versions: 0 the effect as it is, 1… its variants.",
                              rec::skip_zero),
      rec::field<&E::span>("span", rec::defaulted, "Where in the clip it plays."),
      rec::field<&E::length>(
          "length", rec::optional_defaulted,
          "For every span but `whole`: how long it runs (default the effect's own length).",
          rec::skip_none),
      rec::field<&E::at>("at", rec::optional_defaulted,
                         "For the `length` span: where it starts inside the clip.", rec::skip_none),
      rec::field<&E::amount>("amount", rec::defaulted, "How much of it shows, 0–1."),
      rec::field<&E::controls>("controls", rec::defaulted,
                               "Its controls set away from their defaults (and their keys).",
                               rec::skip_empty),
      rec::field<&E::off>("off", rec::defaulted,
                          "Switched off (kept with its settings, not drawn): the eye on its row "
                          "in\nAdjust › Effects.",
                          rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "ClipEffect", fields,
      "A clip effect playing on a clip (Adjust › Effect). It draws on the clip's own\npicture, "
      "after its background removal and its masks, so a clip that is cut out is lit\nonly where "
      "the person is. Nothing of it sits on the timeline.",
      "qm_core::model::clip_effect::ClipEffect"};
  return desc;
}

// Looks at `amount`, `length` and `at` alone. Whether the effect fits the clip is not an error,
// since `play_range` shortens or moves it.
std::expected<void, edit::CoreError> ClipEffect::check() const {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(amount >= 0 && amount <= 1))
    return std::unexpected(edit::CoreError::invalid("amount is 0–1"));
  if ((length && length->us <= 0) || (at && at->us < 0))
    return std::unexpected(edit::CoreError::invalid(
        "an effect's length is more than nothing, and it starts at or after the clip"));
  return {};
}

// Gives the start and end on the same time axis as `start`. For a clip from 10 s lasting 4 s and a
// `length` of 1 s, Intro gives 10–11 s and Outro 13–14 s. Sums saturate, so extreme times stop at
// the limit instead of overflowing.
std::pair<Time, Time> ClipEffect::play_range(Time start, Time duration, Time own_duration) const {
  using time::saturating_add;
  using time::saturating_sub;
  const Time l = length.value_or(own_duration);
  // Never longer than the clip and never under 1 µs, so a zero duration still gives a length to
  // play.
  const Time d{std::max<std::int64_t>(std::min(l, duration).us, 1)};
  const Time end = saturating_add(start, duration);
  switch (span) {
    case EffectSpan::Whole:
      return {start, end};
    case EffectSpan::Intro:
      return {start, saturating_add(start, d)};
    case EffectSpan::Outro:
      return {saturating_sub(end, d), end};
    case EffectSpan::Length: {
      const Time offset = at && at->us > 0 ? *at : Time{};
      // A late start is pulled back so the whole length fits: in the example above, `at` = 3.5 s
      // would start at 13.5 s, but 13 s is the latest start, giving 13–14 s.
      const Time from = std::min(saturating_sub(end, d), saturating_add(start, offset));
      return {from, saturating_add(from, d)};
    }
  }
  return {start, end};
}

// Test the bool before using the index: on a miss the second value is `controls.size()`, one past
// the last control.
std::pair<bool, std::size_t> ClipEffectSettings::control_index(std::string_view id) const {
  for (std::size_t i = 0; i < controls.size(); ++i)
    if (controls[i].id == id) return {true, i};
  return {false, controls.size()};
}

// `layer_name` is used just to begin the error text. Both ends of the offset range are allowed,
// and an absent `hold` passes.
std::expected<void, edit::CoreError> ClipTime::check(std::string_view layer_name) const {
  if (offset < -2000000 || offset > 0)
    return std::unexpected(
        edit::CoreError::invalid(std::string(layer_name) + ": a time offset goes from −2 s to 0"));
  if (hold && !(std::isfinite(*hold) && *hold >= 0 && *hold <= 1))
    return std::unexpected(
        edit::CoreError::invalid(std::string(layer_name) + ": hold sits at 0–1"));
  return {};
}

}  // namespace qm_core::model::clip_effect
