// A clip: one item on a lane of the timeline, with everything that places, animates, grades,
// masks, groups and mixes it; the kinds of clip and of track; and the operations on whole
// clips (making one, its time map, cutting it down, tidying its group records).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/animation/expression.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/blend.hpp"
#include "qm/core/model/clip/blur.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/follow.hpp"
#include "qm/core/model/clip/frame.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "qm/core/model/clip/group.hpp"
#include "qm/core/model/clip/group_motion.hpp"
#include "qm/core/model/clip/kinds.hpp"
#include "qm/core/model/clip/layer_anim.hpp"
#include "qm/core/model/clip/locks.hpp"
#include "qm/core/model/clip/motion_path.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/preset_ref.hpp"
#include "qm/core/model/clip/preset_vars.hpp"
#include "qm/core/model/clip/privacy.hpp"
#include "qm/core/model/clip/repeat.hpp"
#include "qm/core/model/clip/rig.hpp"
#include "qm/core/model/clip/sound.hpp"
#include "qm/core/model/clip/speed.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/clip/transition.hpp"
#include "qm/core/model/clip_effect/clip_effect.hpp"
#include "qm/core/model/flex/flex.hpp"
#include "qm/core/model/mask/mask.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/optional_box.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

// Large parts that most clips leave unset are held out of line (`rec::OptionalBox`), so an
// ordinary clip costs little more than what it uses.
struct Clip {
  rec::OptionalBox<model::skeleton::Skeleton> skeleton;
  ClipId id;
  ClipKind kind = ClipKind::ScreenVideo;
  TrackKind track = TrackKind::Screen;
  std::uint16_t lane_index = 0;
  std::optional<MediaId> media_id;
  Time start{};
  Time duration{};
  Time source_in{};  // where the clip starts inside its source
  float speed = 1;   // a speed curve's speeds multiply it
  std::optional<model::speed_curve::SpeedCurve> speed_curve;
  std::optional<ClipMotionBlur> motion_blur;  // none: the project's setting
  SlowMotion slow_motion = SlowMotion::Blend;
  std::optional<Stabilize> stabilize;
  std::optional<ClipPrivacy> privacy_finds;
  bool effects_off = false;
  std::optional<float> lens_correction;          // −1 to 1
  std::optional<float> enhance;                  // 0 to 1
  std::vector<clip_effect::ClipEffect> effects;  // in drawing order
  float volume = 1;                              // 0 to 2
  bool muted = false;
  std::optional<std::string> label;
  Transform transform;  // the full-canvas box
  bool placed = false;
  rec::OptionalBox<ClipContent> content;  // none for media clips
  std::vector<animation::Keyframe> keyframes;
  std::vector<animation::Expression> expressions;
  rec::OptionalBox<ColorGrade> grade;
  rec::OptionalBox<FrameStyle> frame;
  std::optional<Crop> crop;
  std::optional<ContentFit> fit;  // none: fit inside
  bool remove_background = false;
  RemoveKind remove_kind = RemoveKind::subject;
  std::optional<BackdropKey> backdrop;
  std::optional<Reveal> reveal;
  std::vector<model::mask::LayerMask> masks;
  std::optional<ClipColorKey> color_key;
  layer_anim::LayerAnims anim;
  std::optional<Echo> echo;
  std::optional<ZoomSync> zoom_sync;
  bool reverse = false;
  BlendMode blend = BlendMode::Normal;
  std::optional<std::array<float, 2>> pivot;  // 0–1 of the box; none: its centre
  std::optional<model::follow::Follow> follow;
  std::optional<ClipId> parent;
  std::vector<GroupMotion> group_motions;  // every member of a group carries the same lists
  std::vector<GroupMask> group_masks;
  std::vector<GroupDrawnMasks> group_drawn_masks;
  std::vector<GroupMulticam> group_multicams;
  std::optional<Bloom> bloom;
  std::optional<Material> material;
  std::vector<PathKey> path_keys;
  bool looped = false;
  bool play_once = false;  // never together with `looped`
  Time fade_in{};
  Time fade_out{};
  float duck = 0;  // 0 to 1, 0 = off
  DuckUnder duck_under = DuckUnder::Voice;
  Time duck_dip{};   // 0: the usual quarter second
  Time duck_back{};  // 0: the usual half second
  std::optional<ClipPin> pin;
  std::optional<LayerSizing> sizing;
  float denoise = 0;  // 0 to 1
  rec::OptionalBox<ClipGroup> group;
  std::optional<LinkId> link;
  bool mask = false;  // text as a mask
  float pitch = 0;    // semitones, −12 to 12
  sound::FadeShape fade_shape = sound::FadeShape::Smooth;
  float balance = 0;  // −1 left to 1 right
  sound::ChannelMode channels = sound::ChannelMode::Stereo;
  rec::OptionalBox<sound::VoiceFx> voice;
  std::optional<sound::Space> space;
  Time crossfade{};
  bool keep_pitch = false;
  bool zoom_whole_frame = false;
  rec::OptionalBox<ClipTransition> transition_in;  // none: a cut
  rec::OptionalBox<MediaShot> media_shot;
  rec::OptionalBox<PresetRef> preset_ref;
  std::vector<preset::VarBinding> preset_vars;
  rec::OptionalBox<model::flex::ClipFlex> flex;
  std::optional<model::blur_ramp::BlurRamp> blur_ramp;
  std::optional<model::focus::Focus> focus;  // takes the place of `blur_ramp`
  std::optional<motion_tools::Repeater> repeater;
  std::optional<motion_tools::TrackMatte> matte;
  std::vector<motion_tools::LockProp> locked_props;
  rec::OptionalBox<MotionPath> motion_path;

  // A clip with a fresh random id and every other field at its default. Never fails.
  static Clip make(ClipKind kind, TrackKind track, Time start, Time duration);

  // The map between offsets into the clip on the timeline and offsets into its source; it
  // follows the speed curve and has no edge ramps.
  timing::TimeMap time_map() const;

  // Narrows the clip to the part that starts `offset` into it and lasts `duration`, moving the
  // source in-point (wrapped into the media for a looped clip when `wrap` is set and the media
  // has a length) and cutting the speed curve to the kept span. The start stays: the caller
  // moves it. Gives back the new duration.
  Time keep_part(Time offset, Time duration, bool wrap, Time media_length);

  // Where the layer comes to rest: x and y of its latest `x` and `y` keyframes (the later of
  // equal times), else the transform's; width and height as the transform stores them
  // (model/src/model/project/lanes.cpp).
  std::array<float, 4> resting_position() const;

  // Drops the group motions, masks, drawn masks and multicams of groups the clip is no longer
  // in (its group and the group's parts).
  void retain_group_records();

  // Out of line: copying and comparing every member costs each includer seconds to compile.
  Clip();
  Clip(const Clip&);
  Clip(Clip&&) noexcept;
  Clip& operator=(const Clip&);
  Clip& operator=(Clip&&) noexcept;
  ~Clip();
  bool operator==(const Clip&) const;
};

// The visual settings a media shot may replace, copied from the clip as they stand.
MediaShotSettings media_shot_settings_of(const Clip& clip);
// Writes such settings back, replacing what the clip holds (none stays none).
void apply_media_shot_settings(Clip& clip, const MediaShotSettings& settings);

// The backdrop key a clip keys out: its own, or the default green one; none when it does not
// remove a backdrop.
std::optional<BackdropKey> backdrop_key_in_use(const Clip& clip);

// Whether `keys` holds a keyframe equal to `key` in all its fields.
bool holds_keyframe(std::span<const animation::Keyframe> keys, const animation::Keyframe& key);

const rec::RecordDesc& describe(const Clip*);

// `Clip`, `ClipKind` and `TrackKind`, for descriptor walks.
std::span<const rec::TypeOps* const> clip_types();

}  // namespace qm_core::model::clip
