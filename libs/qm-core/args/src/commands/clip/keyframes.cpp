/*
 * Describes the keyframe commands, the expressions and reset commands, and the two types they
 * share, Key and ResetPart. Each describe overload is chosen by its pointer's type and returns a
 * static record or enum description, built at compile time and valid for the whole run. One group
 * of commands works on a single key of one clip, another replaces or retimes keys on many layers
 * at once. Key times count from the clip's start, so the same keys can be put on clips that begin
 * at different places on the timeline.
 */
#include "qm/core/commands/clip/keyframes.hpp"

namespace qm_core::commands::clip::keyframes {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const Key*) {
  using T = Key;
  // There is no property field, since a list of these belongs to the one property its command
  // names. The easing sits on the key that a stretch starts from: with keys at 0 and 1 s, the
  // easing of the first shapes the movement between them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::time>("time", rec::required, "Time from the clip's start."),
      rec::field<&T::value>("value", rec::required, "Value at that time."),
      rec::field<&T::easing>("easing", rec::defaulted,
                             "How the value travels to the next key (default ease_in_out)."),
  };
  static constexpr rec::RecordDesc desc{
      "Key", fields, "One keyframe without its property (the command names the property).",
      "qm_core::commands::clip::keyframes::Key"};
  return desc;
}

const rec::EnumDesc& describe(const ResetPart*) {
  // These are the names a reset accepts, so removing or renaming a row would break calls that use
  // it; `blur_ramp` stays beside `focus` for that reason. As the rows name no enumerator, check
  // them against the enum's declaration when it changes.
  static constexpr rec::EnumValue values[] = {
      {"animation", "In, Out and Combo animations."},
      {"keyframes", "Keyframes, expressions and a motion path."},
      {"color", "Colour: adjustments, curves, wheels, look and LUT."},
      {"effects",
       "Effects on the clip: its Rovuzedira Vir effects and the picture's own ones\n(vignette, "
       "blur, fisheye, gradient tint, posterize, grain)."},
      {"bloom", "Bloom."},
      {"focus", "Focus (Lens, Band, Spot, Fade), its keys and any old blur ramp."},
      {"blur_ramp", "Blur ramp: the same as `focus` (kept so older calls still work)."},
      {"motion_blur", "The layer's own motion blur setting (it follows the project again)."},
      {"masks", "Masks and a reveal mask."},
      {"echo", "Echo copies."},
      {"material", "Material (shine, gloss)."},
      {"background", "Background removal."},
      {"frame", "Frame: device, corners, outline, shadow."},
      {"crop", "Crop."},
      {"fades", "Sound and picture fades."},
      {"sound", "Sound changes: noise reduction and pitch."},
  };
  static constexpr auto desc = rec::enum_desc<ResetPart>(
      "ResetPart", values, "One thing a layer can carry, which `clip_reset` can take off.",
      "qm_core::commands::clip::keyframes::ResetPart");
  return desc;
}

const rec::RecordDesc& describe(const KeyframeSet*) {
  using T = KeyframeSet;
  // The keys replace the old list, so a key that should stay must be sent again. An empty list
  // still has to be given, as `keys` is marked required; that is how the animation is removed on
  // purpose and not by forgetting the field.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required,
                               "Clips to animate (the same keys go on each)."),
      rec::field<&T::property>("property", rec::required, "The property."),
      rec::field<&T::keys>("keys", rec::required, "Its keyframes, in any order."),
  };
  static constexpr rec::RecordDesc desc{
      "KeyframeSet", fields,
      "Replaces all keyframes of one property on the given clips (empty removes the "
      "animation).",
      "qm_core::commands::clip::keyframes::KeyframeSet"};
  return desc;
}

const rec::RecordDesc& describe(const KeyframesRetime*) {
  using T = KeyframesRetime;
  // No field is marked required: the layers may come from `clip_ids`, from `group_id` or from
  // both. `from` and `to` count from each layer's own start, while the stretch is measured on the
  // timeline.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::defaulted, "Layers whose keys move."),
      rec::field<&T::group_id>("group_id", rec::optional_defaulted,
                               "A group or sub-group: its own keys and every layer's in it."),
      rec::field<&T::scale>("scale", rec::optional_defaulted,
                            "How much longer the animation plays: 2 = twice as long (half "
                            "speed), 0.5 = twice as\nfast. Default 1."),
      rec::field<&T::shift>("shift", rec::optional_defaulted,
                            "Moves the keys later by this long (negative: earlier)."),
      rec::field<&T::from>("from", rec::optional_defaulted,
                           "Only keys from this time on, from each layer's start."),
      rec::field<&T::to>("to", rec::optional_defaulted,
                         "Only keys up to this time, from each layer's start."),
      rec::field<&T::property>("property", rec::optional_defaulted, "Only this property's keys."),
  };
  // Two layers start at 0 and 1 s, each with keys at 0 and 1 s of its own time. On the timeline
  // the keys lie at 0, 1 and 1, 2; a scale of 2 from the earliest key gives 0, 2 and 2, 4. The
  // second layer's keys end up at 1 and 3 s of its own time, so it still follows the first.
  static constexpr rec::RecordDesc desc{
      "KeyframesRetime", fields,
      "Retimes a whole animation at once: every keyframe on the given layers (and on a "
      "group's\nown motion) is moved later by `shift` and stretched by `scale` from the first "
      "key\naffected, so an action plays faster, slower, earlier or later without re-keying "
      "each\nlayer. It stretches from the earliest key affected on the timeline, so layers "
      "that\nstart one after another keep their order. Values and easings stay as they are.",
      "qm_core::commands::clip::keyframes::KeyframesRetime"};
  return desc;
}

const rec::RecordDesc& describe(const ClipSetExpressions*) {
  using T = ClipSetExpressions;
  // The list replaces the clip's expressions as a whole, so adding a wiggle to a clip that has a
  // loop means sending both. Since `expressions` is not marked required, a call with clip ids
  // alone counts as an empty list and removes them.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to change."),
      rec::field<&T::expressions>("expressions", rec::defaulted, "The expressions."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipSetExpressions", fields,
      "Sets the expressions on the given clips (replacing theirs; empty removes them):\nmotion "
      "that runs by itself on top of the keyframes — wiggle, oscillate, loop.",
      "qm_core::commands::clip::keyframes::ClipSetExpressions"};
  return desc;
}

const rec::RecordDesc& describe(const ClipReset*) {
  using T = ClipReset;
  // `motion` is on unless it is turned off, so a call with only `clip_ids` already removes
  // keyframes and expressions. To take off just one part, such as `bloom`, send `motion` as false
  // along with it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to reset."),
      rec::field<&T::motion>("motion", rec::defaulted,
                             "Remove keyframes and expressions (default true)."),
      rec::field<&T::place>("place", rec::defaulted,
                            "Put the layer back in place: videos and pictures fill the frame; "
                            "every layer\nloses its tilt, depth, rotation and focus (default "
                            "false)."),
      rec::field<&T::parts>("parts", rec::defaulted,
                            "What else to take off, each part as the Adjust panel names it "
                            "(default none).\nThe timeline's right-click › Remove lists the parts "
                            "a layer has."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipReset", fields,
      "Takes a layer back to plain: its animation (keyframes and expressions) off, and "
      "with\n`place`, a video or picture back to filling the frame — no tilt, depth or "
      "focus\n(after a picture shot or a camera move). One undo step.",
      "qm_core::commands::clip::keyframes::ClipReset"};
  return desc;
}

// Works on one clip and leaves the property's other keys alone, unlike KeyframeSet. A time holds
// one key at most: adding 0.2 and then 0.8 at 1 s leaves the single value 0.8.
const rec::RecordDesc& describe(const KeyframeAdd*) {
  using T = KeyframeAdd;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The clip."),
      rec::field<&T::property>("property", rec::required, "The property."),
      rec::field<&T::time>("time", rec::required, "Time from the clip's start."),
      rec::field<&T::value>("value", rec::required, "Value at that time."),
      rec::field<&T::easing>("easing", rec::defaulted, "Easing to the next key."),
  };
  static constexpr rec::RecordDesc desc{"KeyframeAdd", fields,
                                        "Adds a keyframe (or replaces the one at the same time).",
                                        "qm_core::commands::clip::keyframes::KeyframeAdd"};
  return desc;
}

// A key has no id of its own, so clip, property and time together point to it, and all three are
// required. This works because adding a key at a time already taken replaces the old one.
const rec::RecordDesc& describe(const KeyframeDelete*) {
  using T = KeyframeDelete;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The clip."),
      rec::field<&T::property>("property", rec::required, "The property."),
      rec::field<&T::time>("time", rec::required, "Its time from the clip's start."),
  };
  static constexpr rec::RecordDesc desc{"KeyframeDelete", fields,
                                        "Deletes the keyframe of a property at a time.",
                                        "qm_core::commands::clip::keyframes::KeyframeDelete"};
  return desc;
}

}  // namespace qm_core::commands::clip::keyframes
