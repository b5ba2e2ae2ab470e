/*
 * Checks a clip effect's own settings and describes the types they are made of. The descriptors
 * give names, defaults and help texts but pass no limits, so `check` is what enforces the ranges,
 * the control count and the rules for ids and labels. It stops at the first problem and names the
 * control at fault where there is one.
 */
#include "qm/core/model/clip_effect/settings.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "qm/core/model/clip_effect/limits.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_core::model::clip_effect {

namespace rec = qm_core::rec;

namespace {

// Compares against fixed ranges and so doesn't depend on the locale. Capitals, spaces and the
// bytes of non-ASCII characters all fail.
bool is_id_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

// The size is in bytes, which equals characters here because each allowed character is one byte.
// Empty is tested apart, since `all_of` is true for an empty range.
bool is_control_id(std::string_view id) {
  return !id.empty() && id.size() <= MAX_CONTROL_ID_BYTES &&
         std::all_of(id.begin(), id.end(), is_id_char);
}

// Counts decoded characters, not bytes, so "Größe" counts as 5 although it takes 7 bytes in UTF-8.
// An empty label leaves `blank` true and is refused, as is one of spaces alone.
bool is_control_label(std::string_view label) {
  namespace utf8 = text::utf8;
  std::size_t chars = 0, at = 0;
  bool blank = true;
  while (at < label.size()) {
    // `next` moves `at` past the character it returns; that is the loop's only step forward.
    if (!utf8::is_white_space(utf8::next(label, at))) blank = false;
    ++chars;
  }
  return !blank && chars <= MAX_CONTROL_LABEL_CHARS;
}

}  // namespace

// Runs from the whole to the parts: the cycle, then the number of controls, then each control in
// order. An effect with no cycle and no controls passes.
std::expected<void, edit::CoreError> ClipEffectSettings::check() const {
  using edit::CoreError;
  // Both limits are allowed values, and an absent cycle is accepted.
  if (cycle && (*cycle < MIN_CYCLE || *cycle > MAX_CYCLE))
    return std::unexpected(CoreError::out_of_range("cycle", MIN_CYCLE.us, MAX_CYCLE.us, cycle->us));
  // Done before the loop, so an overlong list is refused without going through its controls.
  // Exactly `MAX_CONTROLS` is still accepted.
  if (controls.size() > MAX_CONTROLS)
    return std::unexpected(
        CoreError::out_of_range("controls", std::size_t{0}, MAX_CONTROLS, controls.size()));
  // Holds views of the ids, not copies; they stay valid because the controls outlive the set and
  // are not changed here.
  std::set<std::string_view> seen;
  for (const EffectControl& c : controls) {
    // The form is tested first, so a malformed id never enters the set. `insert` reports false for
    // an id already there: of two controls called "glow", the second is the one refused.
    // Uniqueness matters because lookups by id stop at the first match.
    if (!is_control_id(c.id) || !seen.insert(c.id).second)
      return std::unexpected(
          CoreError::invalid("control \"" + c.id + "\": ids are unique, 1–32 of a–z, 0–9 and _"));
    if (!is_control_label(c.label))
      return std::unexpected(
          CoreError::invalid("control " + c.id + ": a label of 1–40 characters"));
    // A toggle is held to 0–1 whatever its stored `min` and `max` say, so those two may be
    // anything for it.
    const bool toggle = c.kind == ControlKind::toggle;
    const float lo = toggle ? 0.0f : c.min, hi = toggle ? 1.0f : c.max;
    // The bounds must differ: 0 to 2 with default 1 passes, 1 to 1 fails. The finite test is
    // needed because an infinite `max` would satisfy `hi > lo`. The default may sit on either
    // bound, and a NaN default fails because the comparison is negated.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo) ||
        !(c.default_value >= lo && c.default_value <= hi))
      return std::unexpected(
          CoreError::invalid("control " + c.id + ": min below max, the default between them"));
  }
  return {};
}

const rec::EnumDesc& describe(const EffectKind*) {
  static constexpr rec::EnumValue values[] = {
      {"transition", "Between two clips (format 1 or 2)."},
      {"clip", "On one clip, or on everything below an Effect layer (format 3)."},
  };
  static constexpr auto desc =
      rec::enum_desc<EffectKind>("EffectKind", values, "Which kind of effect a file holds.",
                                 "qm_core::model::clip_effect::EffectKind");
  return desc;
}

const rec::EnumDesc& describe(const EffectNeeds*) {
  static constexpr rec::EnumValue values[] = {
      {"none", "Nothing: it works on the picture."},
      {"person", "The person cut out of the video."},
      {"subject", "A subject: the person by default, or a chosen subject or a tracked shape."},
  };
  static constexpr auto desc =
      rec::enum_desc<EffectNeeds>("EffectNeeds", values, "What a clip effect needs from its clip.",
                                  "qm_core::model::clip_effect::EffectNeeds");
  return desc;
}

const rec::EnumDesc& describe(const SubjectFill*) {
  static constexpr rec::EnumValue values[] = {
      {"picture", "The clip cut out to the subject."},
      {"matte", "White where the subject is (a matte)."},
  };
  static constexpr auto desc =
      rec::enum_desc<SubjectFill>("SubjectFill", values, "What a subject layer draws.",
                                  "qm_core::model::clip_effect::SubjectFill");
  return desc;
}

// The times and the 3 s limit are help text. Nothing here measures an effect or derives its class;
// it is a stored value.
const rec::EnumDesc& describe(const CostClass*) {
  static constexpr rec::EnumValue values[] = {
      {"light", "≤ 1.5 ms at 1080p: may run for a whole clip."},
      {"heavy", "≤ 8 ms at 1080p: at most 3 s ([`HEAVY_MAX`]). The default until measured."},
  };
  static constexpr auto desc = rec::enum_desc<CostClass>(
      "CostClass", values, "How much a clip effect costs a frame (measured by the Lab's Check).",
      "qm_core::model::clip_effect::CostClass");
  return desc;
}

const rec::EnumDesc& describe(const EffectBounds*) {
  static constexpr rec::EnumValue values[] = {
      {"canvas", "The whole canvas: a shake or a zoom can pass the clip's frame."},
      {"clip", "Inside the clip's own box."},
  };
  static constexpr auto desc =
      rec::enum_desc<EffectBounds>("EffectBounds", values, "Where a clip effect's result may draw.",
                                   "qm_core::model::clip_effect::EffectBounds");
  return desc;
}

// A toggle is stored as a number like the other kind, which is why `check` can test both with one
// range rule.
const rec::EnumDesc& describe(const ControlKind*) {
  static constexpr rec::EnumValue values[] = {
      {"number", "A number between `min` and `max`."},
      {"toggle", "On (1) or off (0)."},
  };
  static constexpr auto desc =
      rec::enum_desc<ControlKind>("ControlKind", values, "The kind of value a control holds.",
                                  "qm_core::model::clip_effect::ControlKind");
  return desc;
}

// By these texts, a value of 10 with its control at 0.5 becomes 5 for `multiply`, 0.5 for
// `replace` and 10.5 for `add`. The neutral control setting therefore differs: 1 for `multiply`, 0
// for `add`, and none for `replace`.
const rec::EnumDesc& describe(const ControlMode*) {
  static constexpr rec::EnumValue values[] = {
      {"multiply", "The value times the control (a strength over a keyed curve)."},
      {"replace", "The control in place of the value."},
      {"add", "The value plus the control."},
  };
  static constexpr auto desc = rec::enum_desc<ControlMode>(
      "ControlMode", values, "How a control changes the value that uses it.",
      "qm_core::model::clip_effect::ControlMode");
  return desc;
}

// A followed measure is an addition, not a replacement, so the value acts as an offset from it:
// 0.1 following a `face_center_x` of 0.5 comes to 0.6.
const rec::EnumDesc& describe(const BindSource*) {
  static constexpr rec::EnumValue values[] = {
      {"face_center_x", "The face's centre across, share of the canvas."},
      {"face_center_y", "The face's centre down."},
      {"face_size", "The face's height, share of the canvas."},
      {"subject_center_x", "The subject's centre across."},
      {"subject_center_y", "The subject's centre down."},
      {"subject_width", "The subject's width."},
      {"subject_height", "The subject's height."},
      {"subject_top", "The subject's top edge."},
  };
  static constexpr auto desc = rec::enum_desc<BindSource>(
      "BindSource", values, "Something in the clip a value follows (added to the value).",
      "qm_core::model::clip_effect::BindSource");
  return desc;
}

// `default_value` is called "default" in the file, a word C++ reserves, so the member can't share
// the name. Just `id` and `label` are required; the range rules between `min`, `max` and the
// default are in `ClipEffectSettings::check`.
const rec::RecordDesc& describe(const EffectControl*) {
  using C = EffectControl;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&C::id>("id", rec::required,
                         "Unique in the effect (`[a-z0-9_]`, 1–32): keys and agents name it by "
                         "this."),
      rec::field<&C::label>("label", rec::required, "What Adjust shows (\"Strength\")."),
      rec::field<&C::kind>("kind", rec::defaulted, "Number or toggle."),
      rec::field<&C::min>("min", rec::defaulted, "Lowest value."),
      rec::field<&C::max>("max", rec::defaulted, "Highest value."),
      rec::field<&C::default_value>("default", rec::defaulted, "The value when nobody set it."),
  };
  static constexpr rec::RecordDesc desc{
      "EffectControl", fields,
      "A value of a clip effect Quillmont shows in Adjust › Effect (and agents set). Values\nin "
      "the file use it by its id (`Value::control`).",
      "qm_core::model::clip_effect::EffectControl"};
  return desc;
}

// No field is required, so settings that leave everything out can be read. `cost_class` appears as
// "class", a reserved word in C++. The limits quoted for `cycle` and `controls` are applied by
// `check`, not by reading through this descriptor.
const rec::RecordDesc& describe(const ClipEffectSettings*) {
  using S = ClipEffectSettings;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&S::span>("span", rec::defaulted,
                           "Where it goes when dropped on a clip. Its length for every span but "
                           "`whole` is\nthe effect's `duration`."),
      rec::field<&S::cycle>("cycle", rec::optional_defaulted,
                            "Values with `\"cycle\": true` repeat their keys every this long "
                            "(0.1–10 s).",
                            rec::skip_none),
      rec::field<&S::needs>("needs", rec::defaulted, "What it needs from the clip."),
      rec::field<&S::cost_class>("class", rec::defaulted,
                                 "How much it costs (the Lab's Check sets it)."),
      rec::field<&S::bounds>("bounds", rec::defaulted, "Where its result may draw."),
      rec::field<&S::controls>("controls", rec::defaulted,
                               "The values Quillmont shows (up to [`MAX_CONTROLS`]).",
                               rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{"ClipEffectSettings", fields,
                                        "A clip effect's own settings (`kind: clip`).",
                                        "qm_core::model::clip_effect::ClipEffectSettings"};
  return desc;
}

// The id refers to a control by name, and this descriptor doesn't test that such a control exists.
// Renaming a control means renaming it in each value that uses it.
const rec::RecordDesc& describe(const ControlUse*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ControlUse::id>("id", rec::required, "The control's id."),
      rec::field<&ControlUse::mode>("mode", rec::defaulted, "How it changes the value."),
  };
  static constexpr rec::RecordDesc desc{"ControlUse", fields,
                                        "A value driven by one of the effect's controls.",
                                        "qm_core::model::clip_effect::ControlUse"};
  return desc;
}

// `offset` counts back from now, while `hold` is a share of the run and not a time. The limits are
// tested by `ClipTime::check`, which accepts both being set together.
const rec::RecordDesc& describe(const ClipTime*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipTime::offset>(
          "offset", rec::defaulted,
          "The picture this long before now, µs (−2 s … 0): ghosts and echoes.", rec::skip_zero),
      rec::field<&ClipTime::hold>(
          "hold", rec::optional_defaulted,
          "The picture held at this progress of the run (0–1): freeze clones.", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "ClipTime", fields,
      "Where a picture of the clip comes from in time (a `clip` or `subject` layer).",
      "qm_core::model::clip_effect::ClipTime"};
  return desc;
}

}  // namespace qm_core::model::clip_effect
