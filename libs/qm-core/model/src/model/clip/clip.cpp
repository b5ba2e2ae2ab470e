/*
 * Holds the field table of a timeline clip and the operations that work on a clip as a whole. The
 * table tells the record layer the fields' names, presence rules and help texts, while the
 * operations use the same fields directly. Timing takes one path: time_map gathers position,
 * length, speed and direction into a TimeMap, and keep_part asks that map where a cut falls in the
 * source before it overwrites the fields the map came from. That order matters, since the new
 * values are worked out from the old length and curve.
 */
#include "qm/core/model/clip/clip.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qm/core/model/clip/group_lists.hpp"

namespace qm_core::model::clip {

namespace rec = qm_core::rec;

namespace {

// Serves as the skip test of the anim field, whose value is a struct with its own empty() and not
// an optional, a list or a switch. The argument is untyped, so the cast is right only for a
// pointer to LayerAnims: don't use this on a field of another type, and don't pass null.
bool anims_empty(const void* p) { return static_cast<const layer_anim::LayerAnims*>(p)->empty(); }

// Rounds to the nearest microsecond, halves away from zero; beyond the range it saturates and
// NaN gives 0.
Time round_time(double us) {
  // NaN has to be caught first. It compares false with both bounds below, so it would reach the
  // integer cast, where converting it is undefined behaviour.
  if (std::isnan(us)) return Time{0};
  // The literal has no exact double and rounds up to 2^63, one more than the largest int64. The
  // next double below is 2^63 - 1024, which fits, so testing with >= lets through only values that
  // the cast can hold.
  constexpr double top = 9223372036854775807.0;  // 2^63
  if (us >= top) return Time{std::numeric_limits<std::int64_t>::max()};
  // Minus 2^63 is itself the smallest int64, so the bound is returned exactly and anything lower
  // is clamped to it.
  if (us <= -top) return Time{std::numeric_limits<std::int64_t>::min()};
  // std::round takes 2.5 to 3 and -2.5 to -3, where the cast alone would drop the fraction and
  // give 2 and -2.
  return Time{static_cast<std::int64_t>(std::round(us))};
}

// Brings the remainder into 0 to m - 1 for a positive m. C++ gives % the sign of v, so -3 % 10 is
// -3, and adding 10 makes it 7. m must not be zero: keep_part checks that the media length is
// above zero before it calls this.
std::int64_t rem_euclid(std::int64_t v, std::int64_t m) {
  const std::int64_t r = v % m;
  return r < 0 ? r + m : r;
}

}  // namespace

// ---- the record ----

Clip::Clip() = default;
// The special members are defaulted here and not in the class body, so their member-by-member code
// is generated in this one place. A field added to Clip is then copied, moved and compared without
// a change to these lines.
Clip::Clip(const Clip&) = default;
// noexcept matters for lists of clips: when a std::vector grows, it moves its elements only if the
// move can't throw, and otherwise copies them, keyframes and all.
Clip::Clip(Clip&&) noexcept = default;
Clip& Clip::operator=(const Clip&) = default;
Clip& Clip::operator=(Clip&&) noexcept = default;
Clip::~Clip() = default;
// Compares the id along with the rest, so two clips from make with the same arguments are not
// equal: each has its own random id.
bool Clip::operator==(const Clip&) const = default;

// The record layer knows of a field only through its row here, so a new member of Clip needs one
// as well. The descriptor is a constant with static storage, and each call returns the same one.
const rec::RecordDesc& describe(const Clip*) {
  using C = Clip;
  // Each row marked defaulted or optional_defaulted carries a skip rule that fits its kind of
  // value: skip_none for optionals, skip_empty for lists, skip_false for switches, skip_zero for
  // amounts and times, skip_eq(0) for choices, and skip_if for anim. Keep to the same pairing for
  // a new field. The required rows, and the two plain optional ones, media_id and label, have no
  // skip rule.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&C::skeleton>("skeleton", rec::optional_defaulted,
                               "Native still-image bone rig and weighted deformation mesh.",
                               rec::skip_none),
      rec::field<&C::id>("id", rec::required, "Stable id."),
      rec::field<&C::kind>("kind", rec::required, "What the clip is."),
      rec::field<&C::track>("track", rec::required, "Track it sits on."),
      rec::field<&C::lane_index>("lane_index", rec::required, "Lane within the track (0 = first)."),
      rec::field<&C::media_id>("media_id", rec::optional, "Source media, for media clips."),
      rec::field<&C::start>("start", rec::required, "Timeline position of the first frame."),
      rec::field<&C::duration>("duration", rec::required, "Length on the timeline."),
      rec::field<&C::source_in>("source_in", rec::required,
                                "Where the clip starts inside the source media."),
      rec::field<&C::speed>(
          "speed", rec::required,
          "Playback speed (1 = normal). With a speed curve, the curve's points multiply it."),
      rec::field<&C::speed_curve>(
          "speed_curve", rec::optional_defaulted,
          "Speed changing smoothly across the clip (GLOSSARY: Speed curve). Every timeline "
          "↔\nsource conversion goes through `Clip::time_map`, which follows it.",
          rec::skip_none),
      rec::field<&C::motion_blur>(
          "motion_blur", rec::optional_defaulted,
          "This layer's motion blur: off, or on (with its own strength), whatever the\nproject "
          "says. None follows the project (`presentation.motion_blur`).",
          rec::skip_none),
      rec::field<&C::slow_motion>(
          "slow_motion", rec::defaulted,
          "Played slower than its own frames: blend the two nearest (the default), repeat "
          "each\nframe (stepped, as filmed) or make in-between frames by optical flow (smooth).",
          rec::skip_eq(0)),
      rec::field<&C::stabilize>(
          "stabilize", rec::optional_defaulted,
          "Stabilize (Crop › Stabilize): the camera's shake smoothed out of the picture, which\nis "
          "zoomed in a little to hide the edges. The camera's path is found once per file,\nin the "
          "background (qm-engine `stabilize`); until then the clip plays as filmed.",
          rec::skip_none),
      rec::field<&C::privacy_finds>(
          "privacy_finds", rec::optional_defaulted,
          "Auto privacy blur (Adjust › Privacy): text found in the picture that shouldn't "
          "be\nshown, blurred in the clip's own picture so it follows zooms, crops and moves.",
          rec::skip_none),
      rec::field<&C::effects_off>("effects_off", rec::defaulted,
                                  "Its effects switched off (kept with their settings, not drawn): "
                                  "the sparkle on its\nbadge in the timeline.",
                                  rec::skip_false),
      rec::field<&C::lens_correction>(
          "lens_correction", rec::optional_defaulted,
          "Lens correction (Crop › Lens correction), −1–1: a lens's bend straightened. Above "
          "0\ntakes out barrel distortion (wide lenses: straight lines that bow outward), below "
          "0\npincushion. Bent round the source frame's own middle, so cropping doesn't change it.",
          rec::skip_none),
      rec::field<&C::enhance>(
          "enhance", rec::optional_defaulted,
          "Enhance (Adjust › Enhance), 0–1: sharper detail and less noise, and a "
          "better\nenlargement where the clip is drawn bigger than its source (an "
          "edge-keeping\nbicubic with sharpening that never rings around text). Drawn in the "
          "clip's own\npass, so preview = export. None: off.",
          rec::skip_none),
      rec::field<&C::effects>("effects", rec::defaulted,
                              "Rovuzedira Vir clip effects playing on this clip, in drawing order "
                              "(Adjust ›\nEffect). They draw on the clip's own picture, so a clip "
                              "with its background\nremoved is lit only where the person is.",
                              rec::skip_empty),
      rec::field<&C::volume>("volume", rec::required, "Audio volume, 0–2 (1 = unchanged)."),
      rec::field<&C::muted>("muted", rec::required, "Audio muted."),
      rec::field<&C::label>("label", rec::optional, "Optional label shown on the clip."),
      rec::field<&C::transform>("transform", rec::required, "Placement on the canvas."),
      rec::field<&C::placed>("placed", rec::defaulted,
                             "The box was set on purpose (a layout, a drag, `clip_modify` with a "
                             "position or\nsize). A camera clip still on the default full-canvas "
                             "box shows as the corner\nbubble; once placed, a full-canvas box "
                             "means the full frame (Camera only,\nCamera focus, Camera pop-out).",
                             rec::skip_false),
      rec::field<&C::content>("content", rec::optional_defaulted,
                              "What a title, caption or shape shows (none for media clips).",
                              rec::skip_none),
      rec::field<&C::keyframes>(
          "keyframes", rec::defaulted,
          "Animation: values over time for transform properties and progress.", rec::skip_empty),
      rec::field<&C::expressions>("expressions", rec::defaulted,
                                  "Motion on top of the keyframes: wiggle, oscillate, loop.",
                                  rec::skip_empty),
      rec::field<&C::grade>("grade", rec::optional_defaulted,
                            "Colour grade (video and camera clips): a look plus adjustments.",
                            rec::skip_none),
      rec::field<&C::frame>(
          "frame", rec::optional_defaulted,
          "How a video sits on the canvas: padding, rounded corners, soft edge, shadow.",
          rec::skip_none),
      rec::field<&C::crop>("crop", rec::optional_defaulted,
                           "Edges cut off the picture (video and image clips).", rec::skip_none),
      rec::field<&C::fit>(
          "fit", rec::optional_defaulted,
          "How a video fills its box (Adjust › Size › Content fit); none = fit inside.",
          rec::skip_none),
      rec::field<&C::remove_background>(
          "remove_background", rec::defaulted,
          "Remove background: show only the subject (needs the media's matte), or key out\na "
          "backdrop colour when `remove_kind` is backdrop.",
          rec::skip_false),
      rec::field<&C::remove_kind>(
          "remove_kind", rec::defaulted,
          "Subject uses the matte. Backdrop keys a colour, live, in the same mask.",
          rec::skip_eq(0)),
      rec::field<&C::backdrop>(
          "backdrop", rec::optional_defaulted,
          "The colour Backdrop keys out, and how wide, soft and clean the edge is.",
          rec::skip_none),
      rec::field<&C::reveal>(
          "reveal", rec::optional_defaulted,
          "A mask that uncovers the layer as its `reveal` animates (wipe, iris, blinds…).",
          rec::skip_none),
      rec::field<&C::masks>(
          "masks", rec::defaulted,
          "Masks (Adjust › Mask): which part of a video layer shows, in its own space.",
          rec::skip_empty),
      rec::field<&C::color_key>(
          "color_key", rec::optional_defaulted,
          "A color layer's colour key: it grades only the colours the key selects (times\nits "
          "masks). Set with `clip_set_color_key`; other layers don't read it.",
          rec::skip_none),
      rec::field<&C::anim>(
          "anim", rec::defaulted,
          "Preset animations: In, Out and Combo (Adjust › In & Out), on top of its keys.",
          rec::skip_if(&anims_empty)),
      rec::field<&C::echo>("echo", rec::optional_defaulted,
                           "Copies trailing behind the layer in time.", rec::skip_none),
      rec::field<&C::zoom_sync>(
          "zoom_sync", rec::optional_defaulted,
          "The webcam follows the zoom: smaller (or bigger) while a zoom block is in.",
          rec::skip_none),
      rec::field<&C::reverse>("reverse", rec::defaulted, "Plays backwards (its sound is muted).",
                              rec::skip_false),
      rec::field<&C::blend>(
          "blend", rec::defaulted,
          "How a video layer mixes with what's under it: `screen` drops black out (light\nleaks, "
          "flares, overlay packs on black), `multiply` drops white out.",
          rec::skip_eq(0)),
      rec::field<&C::pivot>(
          "pivot", rec::optional_defaulted,
          "Where the layer turns and scales around, as fractions of its box (x, y: 0–1);\nnone is "
          "its centre. A rig puts it on the joint (a shoulder, an elbow).",
          rec::skip_none),
      rec::field<&C::follow>(
          "follow", rec::optional_defaulted,
          "What it follows in a video under it (Adjust › Follow): the target and how. The\nmotion "
          "itself is in its Position (and Scale, Rotation) keys.",
          rec::skip_none),
      rec::field<&C::parent>(
          "parent", rec::optional_defaulted,
          "The layer it moves with (a rig: hand → forearm → upper arm → body). It follows "
          "that\nlayer's motion from its resting pose, so linking moves nothing by itself.",
          rec::skip_none),
      rec::field<&C::group_motions>(
          "group_motions", rec::defaulted,
          "The motion of the groups it is in (a group moved, turned, scaled or faded as one,\nwith "
          "keyframes of its own). Every member carries the same list; a layer follows the\nones "
          "whose group it is in, outermost first, on top of its own motion.",
          rec::skip_empty),
      rec::field<&C::group_masks>(
          "group_masks", rec::defaulted,
          "The masks of the groups it is in: a window on the canvas that clips everything in\nthe "
          "group. Every member carries the same list.",
          rec::skip_empty),
      rec::field<&C::group_drawn_masks>(
          "group_drawn_masks", rec::defaulted,
          "The drawn masks of the groups it is in (Adjust › Mask on a group): shapes on "
          "the\ncanvas that show only part of everything in the group, holding still while "
          "the\ngroup's own motion moves it. Every member carries the same list.",
          rec::skip_empty),
      rec::field<&C::group_multicams>(
          "group_multicams", rec::defaulted,
          "Multicam groups it is in: their recordings are camera angles, one shown at a "
          "time.\nEvery member carries the same list.",
          rec::skip_empty),
      rec::field<&C::bloom>("bloom", rec::optional_defaulted,
                            "Bloom: the layer's bright parts glow past their edges.",
                            rec::skip_none),
      rec::field<&C::material>(
          "material", rec::optional_defaulted,
          "How the layer answers scene lights: a highlight that moves as it or a light turns.",
          rec::skip_none),
      rec::field<&C::path_keys>(
          "path_keys", rec::defaulted,
          "Shape keys: a drawn path's outline over time (it morphs from one to the next). "
          "With\nkeys, the shape's own `path` is its first key's.",
          rec::skip_empty),
      rec::field<&C::looped>(
          "looped", rec::defaulted,
          "Repeats its media to fill the clip (music loops): drag the end to make it longer.",
          rec::skip_false),
      rec::field<&C::play_once>(
          "play_once", rec::defaulted,
          "Plays its media once, then holds the last frame for the rest of the clip (an\nanimated "
          "GIF that shouldn't repeat). Never together with `looped`.",
          rec::skip_false),
      rec::field<&C::fade_in>("fade_in", rec::defaulted,
                              "Sound fades in over this long from the clip's start.",
                              rec::skip_zero),
      rec::field<&C::fade_out>("fade_out", rec::defaulted,
                               "Sound fades out over this long before the clip's end.",
                               rec::skip_zero),
      rec::field<&C::duck>(
          "duck", rec::defaulted,
          "Music only: how much quieter it gets while someone speaks (0 = off, 1 = silent).",
          rec::skip_zero),
      rec::field<&C::duck_under>(
          "duck_under", rec::defaulted,
          "What the music ducks under: voice (default), sound effects, or both.", rec::skip_eq(0)),
      rec::field<&C::duck_dip>(
          "duck_dip", rec::defaulted,
          "How long it takes to dip before someone speaks (0: the usual quarter second).",
          rec::skip_zero),
      rec::field<&C::duck_back>(
          "duck_back", rec::defaulted,
          "How long it takes to come back after they stop (0: the usual half second).",
          rec::skip_zero),
      rec::field<&C::pin>(
          "pin", rec::optional_defaulted,
          "Where it stays when the canvas changes (none: it keeps its place as fractions).",
          rec::skip_none),
      rec::field<&C::sizing>("sizing", rec::optional_defaulted,
                             "How it sizes inside an auto layout group (none: as it is).",
                             rec::skip_none),
      rec::field<&C::denoise>(
          "denoise", rec::defaulted,
          "Background noise removed from its sound (hum, hiss, fans, room): 0 = off, 1 =\nfully "
          "(RNNoise on the device; in between blends with the original).",
          rec::skip_zero),
      rec::field<&C::group>(
          "group", rec::optional_defaulted,
          "The group this clip belongs to: a shot or preset's layers move, select and edit\nas "
          "one, and the timeline shows them as one row until opened.",
          rec::skip_none),
      rec::field<&C::link>("link", rec::optional_defaulted,
                           "Linked clips move together but stay on their own rows (a title tied to "
                           "the shot\nit describes, a sound to its picture).",
                           rec::skip_none),
      rec::field<&C::mask>(
          "mask", rec::defaulted,
          "Text as a mask: everything under this text shows only through its letters, with\nthe "
          "canvas background around them (After Effects' track matte). Text layers only.",
          rec::skip_false),
      rec::field<&C::pitch>(
          "pitch", rec::defaulted,
          "Sound moved up or down in semitones (−12 to 12), its length unchanged.", rec::skip_zero),
      rec::field<&C::fade_shape>("fade_shape", rec::defaulted, "The curve its fades follow.",
                                 rec::skip_eq(0)),
      rec::field<&C::balance>("balance", rec::defaulted, "Sound balance, −1 (left) to 1 (right).",
                              rec::skip_zero),
      rec::field<&C::channels>(
          "channels", rec::defaulted,
          "Which of its channels are heard (fixes a one-sided or swapped recording).",
          rec::skip_eq(0)),
      rec::field<&C::voice>(
          "voice", rec::optional_defaulted,
          "Its voice sound: enhance, echo removal, equaliser, compressor and clean-up.",
          rec::skip_none),
      rec::field<&C::space>("space", rec::optional_defaulted, "The room it is put in (reverb).",
                            rec::skip_none),
      rec::field<&C::crossfade>(
          "crossfade", rec::defaulted,
          "Crossfade with the clip just before it on its lane: both are heard across the cut\nfor "
          "this long (half each side, as far as each has sound to give).",
          rec::skip_zero),
      rec::field<&C::keep_pitch>(
          "keep_pitch", rec::defaulted,
          "A speed change keeps the sound's pitch (off: it rises and falls like tape).",
          rec::skip_false),
      rec::field<&C::zoom_whole_frame>(
          "zoom_whole_frame", rec::defaulted,
          "Zooms enlarge the whole framed recording over the background (off, the default:\nClip "
          "to frame, the zoom crops inside the frame).",
          rec::skip_false),
      rec::field<&C::transition_in>("transition_in", rec::optional_defaulted,
                                    "How this video clip takes over from the one ending where it "
                                    "starts on the same\nlane (a cut when none).",
                                    rec::skip_none),
      rec::field<&C::media_shot>("media_shot", rec::optional_defaulted,
                                 "A removable media shot and the placement/motion it replaced.",
                                 rec::skip_none),
      rec::field<&C::preset_ref>(
          "preset_ref", rec::optional_defaulted,
          "The catalogue item this came from, with its values (on one layer of what it made).",
          rec::skip_none),
      rec::field<&C::preset_vars>(
          "preset_vars", rec::defaulted,
          "The saved preset's variables that set this layer (`preset_variables_set` changes\nthem "
          "by name on every layer of its group that has them).",
          rec::skip_empty),
      rec::field<&C::flex>("flex", rec::optional_defaulted,
                           "Where it sits in its preset's live layout, when it has one.",
                           rec::skip_none),
      rec::field<&C::blur_ramp>("blur_ramp", rec::optional_defaulted,
                                "Blur ramp (progressive blur): the blur grows across the layer "
                                "instead of being\neven (`clip_set_blur_ramp`).",
                                rec::skip_none),
      rec::field<&C::focus>(
          "focus", rec::optional_defaulted,
          "Focus: part of the layer sharp, the rest blurred, as through a lens — Lens (by\n3D "
          "depth), Band, Spot or Fade (`clip_set_focus`). Replaces `blur_ramp` and "
          "the\ntransform's depth of field (`Project::upgrade_focus` moves old ones here).",
          rec::skip_none),
      rec::field<&C::repeater>(
          "repeater", rec::optional_defaulted,
          "Repeater: copies of the layer, each one step further (`repeater_set`).", rec::skip_none),
      rec::field<&C::matte>(
          "matte", rec::optional_defaulted,
          "Track matte: another layer shapes where this one shows (`clip_set_matte`).",
          rec::skip_none),
      rec::field<&C::locked_props>("locked_props", rec::defaulted,
                                   "Locked values (`prop_lock {props}`): drags, presets, batch and "
                                   "agent edits leave\nthem and their keyframes as they are.",
                                   rec::skip_empty),
      rec::field<&C::motion_path>(
          "motion_path", rec::optional_defaulted,
          "The layer travels along a drawn path over time (`motion_path_set`).", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"Clip", fields, "One item on the timeline.",
                                        "qm_core::model::clip::Clip"};
  return desc;
}

// Lists the clip record and its two kind enums only. Keyframe and Expression, which a clip also
// holds, are listed by animation_types.
std::span<const rec::TypeOps* const> clip_types() {
  // Static storage is needed because the function returns a span, which only points at the array
  // and doesn't copy it.
  static constexpr const rec::TypeOps* types[] = {
      rec::ops<ClipKind>(),
      rec::ops<TrackKind>(),
      rec::ops<Clip>(),
  };
  return types;
}

// ---- operations on whole clips ----

Clip Clip::make(ClipKind kind, TrackKind track, Time start, Time duration) {
  // Starts from a default clip and sets the five values below; speed, volume, transform and the
  // rest keep their defaults. start and duration are taken as given, with no check for a zero or
  // negative length.
  Clip c;
  // Copying a Clip copies its id too, so code that duplicates a clip has to give the copy a new
  // one, as is done here.
  c.id = ClipId::random();
  c.kind = kind;
  c.track = track;
  c.start = start;
  c.duration = duration;
  return c;
}

// Takes a snapshot of the fields that decide which source moment plays at which timeline moment. A
// map made before an edit still describes the clip as it was, so make a new one after changing
// start, duration, source_in, speed, the curve or reverse.
timing::TimeMap Clip::time_map() const {
  timing::TimeMap m;
  // The plain speed is passed on below even when there is a curve, because the curve's points are
  // factors on it: speed 2 with a point at 0.5 plays at speed 1. Without a curve the table stays
  // as TimeMap makes it.
  if (speed_curve) m.table = timing::speed_table(*speed_curve);
  m.start = start;
  m.duration = duration;
  m.source_in = source_in;
  m.speed = static_cast<double>(speed);
  m.reverse = reverse;
  // Only the clip's kind marks a frozen picture. The held last frame of a play_once clip doesn't
  // set this.
  m.frozen = kind == ClipKind::FreezeFrame;
  return m;
}

// Cuts the clip down to the stretch that begins offset into it and lasts new_duration, moving
// source_in so that the stretch shows the same source as before. It finds the new source start
// from the old map, cuts the speed curve to match, then stores the new length. start, keyframes,
// fades and group records are left as they are, and neither the offset nor the length is checked
// against the old duration.
Time Clip::keep_part(Time offset, Time new_duration, bool wrap, Time media_length) {
  const timing::TimeMap map = time_map();
  const double from = static_cast<double>(offset.us);
  const double to = from + static_cast<double>(new_duration.us);
  // s0 and s1 are the source distances from the clip's start to the two edges of the kept part,
  // counted as if it played forwards. At a steady speed of 2, keeping 3 s from offset 1 s gives 2
  // s and 8 s.
  const double s0 = timing::source_offset(map, from);
  const double s1 = timing::source_offset(map, to);
  double in = static_cast<double>(source_in.us) + s0;
  // source_in marks the lowest source time used, and a reversed clip plays down towards it, so the
  // end of the kept part decides. Take 10 s at speed 1 from source 0 and keep 3 s from offset 2 s:
  // the part plays source 8 s down to 5 s, and 0 + 10 - 5 gives 5 s. Adding s0 instead would give
  // 2 s.
  if (reverse) {
    const double whole = timing::source_offset(map, static_cast<double>(duration.us));
    in = static_cast<double>(source_in.us) + whole - s1;
  }
  Time kept = round_time(in);
  // A looped clip may begin in any of its repeats, so the source start is folded back into one
  // pass of the media: with 60 s of music, 130 s becomes 10 s and -5 s becomes 55 s. If wrap is
  // off, the clip isn't looped or the media length is not above zero, the value stays as worked
  // out.
  if (media_length.us > 0 && wrap && looped) kept.us = rem_euclid(kept.us, media_length.us);
  source_in = kept;

  // duration still holds the old length here, and the curve is cut by fractions of it. A length of
  // zero would mean dividing by zero, so the curve is then left whole.
  if (speed_curve && duration.us > 0) {
    const double old = static_cast<double>(duration.us);
    // Keeping 3 s from offset 2 s of a 10 s clip gives the fractions 0.2 and 0.5. In the type's
    // name, speed_curve before the :: is looked up among namespaces and types only, so the member
    // of the same name doesn't get in the way.
    speed_curve::SpeedCurve cut = timing::cut_speed_curve(*speed_curve, from / old, to / old);
    bool sloped = false;
    // Opposite infinities let the first point set both the lowest and the highest speed.
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    for (const auto& p : cut.points) {
      // A missing slope, or one smaller than 1e-6 either way, counts as level. A single real slope
      // keeps the curve, even when all the points have the same speed.
      sloped = sloped || (p.slope && std::fabs(*p.slope) >= 1e-6f);
      lo = std::min(lo, p.speed);
      hi = std::max(hi, p.speed);
    }
    // A cut that leaves only a level stretch is folded into the plain speed: with speed 2 and each
    // point at 0.5, speed becomes 1 and the curve goes. The test for no points is needed because
    // hi - lo is then minus infinity, which passes the comparison, and speed would be multiplied
    // by infinity.
    if (!sloped && !cut.points.empty() && hi - lo < 1e-6f) {
      speed *= lo;
      speed_curve.reset();
    } else {
      speed_curve = std::move(cut);
    }
  }
  // Stored last, because the reversed offset and the curve's fractions above both read the old
  // length.
  duration = new_duration;
  return new_duration;
}

// Drops the records of groups that the clip isn't in. Each member carries its own copy of its
// groups' motions, masks, drawn masks and multicams, so after a change of group this clears the
// copies that no longer apply. The four lists are filtered separately, and a new kind of group
// record needs a line here too.
void Clip::retain_group_records() {
  // Null stands for a clip in no group. The pointer leads into this clip's own group field, so
  // that field must not be reassigned while the filters run.
  const ClipGroup* own = group ? &*group : nullptr;
  keep_own_group_motions(group_motions, own);
  // Without a group all the masks go. With one, contains is asked instead of comparing a single
  // id, because a clip can be in several groups at once, one inside another.
  std::erase_if(group_masks, [&](const GroupMask& m) { return !own || !own->contains(m.group); });
  keep_own_group_drawn_masks(group_drawn_masks, own);
  keep_own_group_multicams(group_multicams, own);
}

// Copies out the settings that apply_media_shot_settings puts back. Both functions must list the
// same fields: one saved here but not restored there would be lost, and one restored but not saved
// would overwrite the clip's value with a default. Timing, media and sound are not part of the
// set.
MediaShotSettings media_shot_settings_of(const Clip& clip) {
  MediaShotSettings s;
  s.transform = clip.transform;
  s.keyframes = clip.keyframes;
  s.expressions = clip.expressions;
  s.frame = clip.frame;
  s.content = clip.content;
  s.crop = clip.crop;
  s.fit = clip.fit;
  return s;
}

// Overwrites and doesn't merge: keyframes and expressions the clip has gained since are replaced
// by the saved lists. Its id, track, timing and group stay as they are. The settings are only
// read, so the same ones can be applied again.
void apply_media_shot_settings(Clip& clip, const MediaShotSettings& settings) {
  clip.transform = settings.transform;
  clip.keyframes = settings.keyframes;
  clip.expressions = settings.expressions;
  clip.frame = settings.frame;
  clip.content = settings.content;
  clip.crop = settings.crop;
  clip.fit = settings.fit;
}

// An empty result means that no colour is keyed, never that the settings are missing: with
// backdrop removal on and nothing stored, the caller gets a default BackdropKey.
std::optional<BackdropKey> backdrop_key_in_use(const Clip& clip) {
  // Both the switch and the kind count. A key still stored while removal is off, or while the kind
  // is not backdrop, stays on the clip but isn't reported as in use.
  if (!clip.remove_background || clip.remove_kind != RemoveKind::backdrop) return std::nullopt;
  return clip.backdrop ? *clip.backdrop : BackdropKey{};
}

// Looks for an equal keyframe by Keyframe's own ==, not for one at the same time. The search goes
// from front to back, so the keys need no order, and an empty list gives false.
bool holds_keyframe(std::span<const animation::Keyframe> keys, const animation::Keyframe& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace qm_core::model::clip
