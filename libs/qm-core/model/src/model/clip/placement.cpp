/*
 * Describes the placement and look settings of a clip to the reflection layer, and holds the small
 * calculations that belong to them. Each describe overload returns a table with static lifetime,
 * and placement_types gathers the operations of these types, plus BlendMode, into one list. The
 * calculations turn stored settings into usable numbers: the rectangle left by a crop, the
 * webcam's scale during a zoom, and the window and margin for stabilizing. They limit their inputs
 * at the time of use, so the stored values stay as they were set. None of them changes the object
 * it is called on.
 */
#include "qm/core/model/clip/placement.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/blend.hpp"

namespace qm_core::model::clip {

namespace rec = qm_core::rec;

namespace {

// The focus point is left out while closer to the middle than one 32-bit epsilon.
constexpr rec::SkipRule near_half = rec::skip_near(0.5, 0x1p-23);

// Needs lo <= hi. The argument order matters for NaN: lo < NaN is false, so std::max returns its
// first argument and the result is lo. The calculations below therefore get a number in range even
// from a NaN setting.
float clamp(float v, float lo, float hi) { return std::min(hi, std::max(lo, v)); }

}  // namespace

// Position and size are shares of the canvas, while z and focus are pixels at 1080p, so the two
// groups can't be mixed without converting. The skip rules on z, focus and the focus point match
// their neutral values: depth 0, no blur, the middle of the layer. Changing one of those defaults
// means changing its rule as well.
const rec::RecordDesc& describe(const Transform*) {
  using T = Transform;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::x>("x", rec::defaulted, "Left edge, 0–1 of canvas width."),
      rec::field<&T::y>("y", rec::defaulted, "Top edge, 0–1 of canvas height."),
      rec::field<&T::width>("width", rec::defaulted, "Width, 0–1 of canvas width."),
      rec::field<&T::height>("height", rec::defaulted, "Height, 0–1 of canvas height."),
      rec::field<&T::rotation>("rotation", rec::defaulted, "Rotation in degrees."),
      rec::field<&T::opacity>("opacity", rec::defaulted, "Opacity, 0–1."),
      rec::field<&T::flip_h>("flip_h", rec::defaulted, "Mirror horizontally."),
      rec::field<&T::flip_v>("flip_v", rec::defaulted, "Mirror vertically."),
      rec::field<&T::rotate_x>("rotate_x", rec::defaulted,
                               "Tilt around the horizontal axis, degrees (3D, with perspective)."),
      rec::field<&T::rotate_y>("rotate_y", rec::defaulted,
                               "Tilt around the vertical axis, degrees (3D, with perspective)."),
      rec::field<&T::z>("z", rec::defaulted,
                        "Depth, px at 1080p (+ = farther from the viewer). Layers at different "
                        "depths\nmove at different speeds under a camera (parallax).",
                        rec::skip_zero),
      rec::field<&T::focus>("focus", rec::defaulted,
                            "Depth of field: blur in px at 1080p for parts a quarter canvas "
                            "height nearer or\nfarther than the focus point (0 = all sharp). Tilt "
                            "the layer in 3D for a\nfocus band, like a macro lens.",
                            rec::skip_zero),
      rec::field<&T::focus_x>("focus_x", rec::defaulted,
                              "The sharp point on the layer, 0–1 across (with `focus_y`).",
                              near_half),
      rec::field<&T::focus_y>("focus_y", rec::defaulted, "The sharp point on the layer, 0–1 down.",
                              near_half),
  };
  // Refers to the fields array above, so that array has to be static too: a constexpr object can't
  // point at a local with automatic storage.
  static constexpr rec::RecordDesc desc{
      "Transform", fields,
      "Position, size and orientation on the canvas. Sizes are 0–1 of the canvas.",
      "qm_core::model::clip::Transform"};
  return desc;
}

// The four values are independent here, and opposite edges may add up to more than 1. kept_rect
// settles such cases.
const rec::RecordDesc& describe(const Crop*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Crop::left>("left", rec::defaulted, "From the left, 0–1."),
      rec::field<&Crop::top>("top", rec::defaulted, "From the top, 0–1."),
      rec::field<&Crop::right>("right", rec::defaulted, "From the right, 0–1."),
      rec::field<&Crop::bottom>("bottom", rec::defaulted, "From the bottom, 0–1."),
  };
  static constexpr rec::RecordDesc desc{
      "Crop", fields,
      "Fractions cut from each edge of the picture (0 = none; the kept part is never\nsmaller "
      "than 5%).",
      "qm_core::model::clip::Crop"};
  return desc;
}

// Returns left, top, width and height, in that order, as shares of the picture. With left 0.2 and
// right 0.3 the result starts at 0.2 and is 0.5 wide. A negative crop counts as 0.
std::array<float, 4> Crop::kept_rect() const {
  // The 0.95 limit leaves room for the smallest kept size of 0.05, so the rectangle stays inside
  // the picture even when an edge is cropped as far as it goes.
  const float l = clamp(left, 0.0f, 0.95f);
  const float t = clamp(top, 0.0f, 0.95f);
  const float r = clamp(right, 0.0f, 0.95f);
  const float b = clamp(bottom, 0.0f, 0.95f);
  // When opposite crops overlap, left and top win: left 0.8 with right 0.6 would leave -0.4, so
  // the width becomes 0.05 and the rectangle still starts at 0.8. Without the lower limit, width
  // or height could be zero or negative.
  return {l, t, std::max(0.05f, 1.0f - l - r), std::max(0.05f, 1.0f - t - b)};
}

// Colour is the one required field; the others are marked as having defaults. Blur and offsets
// share one unit, pixels at 1080p, so a shadow keeps its proportions when they are scaled
// together.
const rec::RecordDesc& describe(const Shadow*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Shadow::color>("color", rec::required, "Colour `#RRGGBB`."),
      rec::field<&Shadow::opacity>("opacity", rec::defaulted, "Opacity 0–1."),
      rec::field<&Shadow::blur>("blur", rec::defaulted, "Blur radius, px at 1080p."),
      rec::field<&Shadow::x>("x", rec::defaulted, "Offset right, px at 1080p."),
      rec::field<&Shadow::y>("y", rec::defaulted, "Offset down, px at 1080p."),
  };
  static constexpr rec::RecordDesc desc{
      "Shadow", fields, "A soft drop shadow (or a glow, with no offset and a bright colour).",
      "qm_core::model::clip::Shadow"};
  return desc;
}

// Threshold is a brightness but radius is a distance at 1080p, so a change of output size concerns
// the radius alone.
const rec::RecordDesc& describe(const Bloom*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Bloom::threshold>("threshold", rec::defaulted,
                                    "The brightness the glow starts at, 0–1 (0: the whole layer "
                                    "glows)."),
      rec::field<&Bloom::intensity>("intensity", rec::defaulted, "How strong the glow is, 0–4."),
      rec::field<&Bloom::radius>("radius", rec::defaulted, "How far it reaches, px at 1080p."),
  };
  static constexpr rec::RecordDesc desc{
      "Bloom", fields,
      "Bloom on a layer: what is brighter than `threshold` glows out past its edges.",
      "qm_core::model::clip::Bloom"};
  return desc;
}

// Shine sets the strength of the highlight and gloss its tightness, so they are separate settings.
// Emissive has a skip rule for false, its ordinary state.
const rec::RecordDesc& describe(const Material*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Material::shine>("shine", rec::defaulted,
                                   "How strong the highlight is, 0–1 (0: matte, lit evenly)."),
      rec::field<&Material::gloss>("gloss", rec::defaulted,
                                   "How tight the highlight is, 0–1 (0: a broad sheen, satin; 1: "
                                   "a small sharp glint,\npolished metal or glass)."),
      rec::field<&Material::emissive>("emissive", rec::defaulted,
                                      "Gives its own light (a flare, a sparkle, a star, a screen): "
                                      "scene lights neither\ndim nor light it, so it stays as "
                                      "bright as it is drawn.",
                                      rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "Material", fields,
      "A layer's material under scene lights: besides being lit, it shines a light back as "
      "a\nhighlight where its face mirrors the light at the viewer.",
      "qm_core::model::clip::Material"};
  return desc;
}

// The on value is required because the record is itself an override: it has to say which way it
// goes. The shutter angle is optional, and leaving it out hands that choice back to the project.
const rec::RecordDesc& describe(const ClipMotionBlur*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipMotionBlur::on>("on", rec::required, "On or off for this layer."),
      rec::field<&ClipMotionBlur::shutter_deg>("shutter_deg", rec::optional_defaulted,
                                               "Its own shutter angle, 0–360° (None: the "
                                               "project's).",
                                               rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"ClipMotionBlur", fields,
                                        "A layer's own motion blur, overriding the project's.",
                                        "qm_core::model::clip::ClipMotionBlur"};
  return desc;
}

// Fade is relative to the copy before, so it compounds: at 0.5 the third copy has a quarter of the
// first one's opacity.
const rec::RecordDesc& describe(const Echo*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Echo::count>("count", rec::defaulted, "How many copies (1–8)."),
      rec::field<&Echo::delay>("delay", rec::defaulted, "Time between copies."),
      rec::field<&Echo::fade>("fade", rec::defaulted,
                              "Each copy's opacity relative to the one before, 0–1."),
  };
  static constexpr rec::RecordDesc desc{
      "Echo", fields, "Copies of a layer trailing behind it in time (a cloner / echo trail).",
      "qm_core::model::clip::Echo"};
  return desc;
}

// Of these shapes, wipe, blinds and split are the ones that the angle in Reveal applies to.
const rec::EnumDesc& describe(const RevealKind*) {
  static constexpr rec::EnumValue values[] = {
      {"wipe", "A straight edge sweeping across (direction `angle`)."},
      {"iris", "A circle growing from the centre."},
      {"blinds", "Venetian blinds: strips opening together."},
      {"split", "Two edges moving apart from the middle (doors)."},
      {"diamond", "A diamond growing from the centre."},
      {"box", "Only the layer's own box is shown (content moving in it is cut at its edges)."},
  };
  static constexpr auto desc = rec::enum_desc<RevealKind>(
      "RevealKind", values, "How a reveal mask uncovers a layer as `AnimProp::Reveal` goes 0 → 1.",
      "qm_core::model::clip::RevealKind");
  return desc;
}

// No field is required, so a reveal can be given with nothing set. How far it has opened isn't
// stored here; that comes from the animated reveal value.
const rec::RecordDesc& describe(const Reveal*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Reveal::kind>("kind", rec::defaulted, "The mask's shape."),
      rec::field<&Reveal::angle>("angle", rec::defaulted,
                                 "Direction of a wipe, blinds or split, degrees (0 = left → "
                                 "right, 90 = top → down)."),
      rec::field<&Reveal::feather>("feather", rec::defaulted, "Soft edge, px at 1080p."),
      rec::field<&Reveal::invert>("invert", rec::defaulted,
                                  "Hide instead of show (the mask takes the layer away)."),
  };
  static constexpr rec::RecordDesc desc{
      "Reveal", fields,
      "A mask that uncovers (or hides, with `invert`) a layer: wipes, iris, blinds, "
      "doors.\nAnimate `reveal` 0 → 1 to show it.",
      "qm_core::model::clip::Reveal"};
  return desc;
}

const rec::EnumDesc& describe(const ZoomSyncMode*) {
  static constexpr rec::EnumValue values[] = {
      {"shrink", "Smaller, out of the way of what's zoomed."},
      {"grow", "Bigger: the face takes over while the screen zooms."},
  };
  static constexpr auto desc = rec::enum_desc<ZoomSyncMode>(
      "ZoomSyncMode", values, "Which way the webcam goes while zoomed in.",
      "qm_core::model::clip::ZoomSyncMode");
  return desc;
}

// The allowed part of the size range depends on the mode, which a field description can't enforce.
// scale_at does so when the value is used.
const rec::RecordDesc& describe(const ZoomSync*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ZoomSync::mode>("mode", rec::defaulted, "Shrink or grow while zoomed in."),
      rec::field<&ZoomSync::size>("size", rec::defaulted,
                                  "Its size fully zoomed in, as a part of its own size (0.3–2.5)."),
  };
  static constexpr rec::RecordDesc desc{
      "ZoomSync", fields,
      "The webcam following the zoom: while a zoom block is in, it shrinks out of the way\n(or "
      "grows), keeping its corner.",
      "qm_core::model::clip::ZoomSync"};
  return desc;
}

// Blends linearly from 1, the webcam's own size, at progress 0 to the limited target size at
// progress 1. Shrinking to 0.5 gives 0.75 halfway; growing to 2 gives 1.25 at a quarter.
float ZoomSync::scale_at(float progress) const {
  // The mode picks the range, so a size on the wrong side of 1 can't reverse the direction: Shrink
  // with size 1.5 is limited to 1 and leaves the webcam unchanged, as does Grow with 0.5.
  const float s = mode == ZoomSyncMode::Shrink ? clamp(size, 0.3f, 1.0f) : clamp(size, 1.0f, 2.5f);
  // Progress outside 0–1, such as an overshoot, is held at the ends so the scale can't go past its
  // target.
  const float p = clamp(progress, 0.0f, 1.0f);
  return 1.0f + p * (s - 1.0f);
}

const rec::EnumDesc& describe(const DuckUnder*) {
  static constexpr rec::EnumValue values[] = {
      {"voice", "Speech: microphone and voiceover, a camera, and the main footage's own sound."},
      {"effects", "Sound effects (hits and whooshes cut through the music)."},
      {"both", "Either."},
  };
  static constexpr auto desc = rec::enum_desc<DuckUnder>(
      "DuckUnder", values, "What makes ducked music dip.", "qm_core::model::clip::DuckUnder");
  return desc;
}

const rec::EnumDesc& describe(const SlowMotion*) {
  static constexpr rec::EnumValue values[] = {
      {"blend", "The two nearest frames blended by where between them it is: smooth."},
      {"frames", "Each frame shown until the next: stepped, as filmed."},
      {"smooth",
       "In-between frames made by optical flow: each point of the picture is moved along\nits "
       "own path between the two nearest frames (smoothest; Blend where the motion\ncan't be "
       "followed). The flow is found once per file in the background, for the\nslowed "
       "stretches only (qm-engine `flow`); until then it plays as Blend."},
  };
  static constexpr auto desc = rec::enum_desc<SlowMotion>(
      "SlowMotion", values,
      "How a clip played slower than its own frames looks (Speed › Slow motion).",
      "qm_core::model::clip::SlowMotion");
  return desc;
}

const rec::EnumDesc& describe(const StabilizeMode*) {
  static constexpr rec::EnumValue values[] = {
      {"smooth", "The camera's shake smoothed out; its intended moves (a pan, walking) kept."},
      {"locked", "The camera held still, as if on a tripod, as far as the margin allows."},
      {"target",
       "One part of the picture (the target) held still: the camera, or the thing itself\n(a "
       "product in a hand), moving round it."},
  };
  static constexpr auto desc =
      rec::enum_desc<StabilizeMode>("StabilizeMode", values, "What Stabilize keeps steady.",
                                    "qm_core::model::clip::StabilizeMode");
  return desc;
}

// Both fields are required because a box means little without its frame: the thing it marks may be
// elsewhere at another time. The time is in the source file, not on the timeline.
const rec::RecordDesc& describe(const StabilizeTarget*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&StabilizeTarget::region>(
          "region", rec::required,
          "x, y, width, height as shares of the video's own picture (0–1)."),
      rec::field<&StabilizeTarget::at>(
          "at", rec::required,
          "The frame it was drawn on: time in the video file (source time, µs)."),
  };
  static constexpr rec::RecordDesc desc{
      "StabilizeTarget", fields,
      "The part of the picture Stabilize Target holds still: a box drawn on one frame,\ntracked "
      "through the video (qm-engine `track`).",
      "qm_core::model::clip::StabilizeTarget"};
  return desc;
}

const rec::RecordDesc& describe(const Stabilize*) {
  // The skip rule for mode works on a number, hence the cast. Naming the enumerator instead of
  // writing its value keeps the rule right if the enumerators are reordered. The target is
  // optional, since Smooth and Locked have no use for it.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Stabilize::strength>(
          "strength", rec::required,
          "How strong, 0–1. Smooth: how long a stretch of the camera's path is evened out.\nEvery "
          "mode: how far in the picture may zoom to hide the edges (see `margin`)."),
      rec::field<&Stabilize::mode>(
          "mode", rec::defaulted,
          "What it keeps steady: the camera's shake smoothed (Smooth), the camera held "
          "still\n(Locked), or one thing in the picture held still (Target).",
          rec::skip_eq(static_cast<double>(StabilizeMode::Smooth))),
      rec::field<&Stabilize::target>("target", rec::optional_defaulted,
                                     "Target mode: the part of the picture to hold still.",
                                     rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"Stabilize", fields,
                                        "Stabilize on a video (Crop › Stabilize).",
                                        "qm_core::model::clip::Stabilize"};
  return desc;
}

// Grows linearly from 0.25 at strength 0 to 2.0 at strength 1; strength 0.5 gives 1.125. Even at
// zero strength the window isn't empty. The mode plays no part in this value.
float Stabilize::window() const { return 0.25f + 1.75f * clamp(strength, 0.0f, 1.0f); }

// Smooth runs from 0.04 to 0.10, while Locked and Target share the larger range of 0.06 to 0.14.
// At strength 0.5 that is 0.07 against 0.10. Holding the picture still shifts it further than
// smoothing does, so more edge has to be hidden.
float Stabilize::margin() const {
  const float s = clamp(strength, 0.0f, 1.0f);
  return mode == StabilizeMode::Smooth ? 0.04f + 0.06f * s : 0.06f + 0.08f * s;
}

// The span points at a static array, so callers may keep it. A type newly described in this
// namespace doesn't appear by itself: it has to be added to the array by hand. BlendMode is listed
// here although its description comes through blend.hpp.
std::span<const rec::TypeOps* const> placement_types() {
  static constexpr const rec::TypeOps* types[] = {
      rec::ops<Transform>(),    rec::ops<Crop>(),          rec::ops<Shadow>(),
      rec::ops<Bloom>(),        rec::ops<Material>(),      rec::ops<ClipMotionBlur>(),
      rec::ops<Echo>(),         rec::ops<RevealKind>(),    rec::ops<Reveal>(),
      rec::ops<ZoomSyncMode>(), rec::ops<ZoomSync>(),      rec::ops<DuckUnder>(),
      rec::ops<SlowMotion>(),   rec::ops<StabilizeMode>(), rec::ops<StabilizeTarget>(),
      rec::ops<Stabilize>(),    rec::ops<BlendMode>(),
  };
  return types;
}

}  // namespace qm_core::model::clip
