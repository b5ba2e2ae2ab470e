// A clip's values at one moment: keyframes interpolated through their easings, expressions on
// top, the motion path, layer animations and focus settings merged in, and the keyed crop,
// frame, grade and outline. Pure functions of the clip; none of them fails.
//
// Times: a timeline time is microseconds on the project timeline; a local time is the
// timeline time minus the clip's start. Keyframe times, expression periods and motion-path
// times are local.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/animation/expression.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/blur.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/frame.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "qm/core/model/clip/layer_anim.hpp"
#include "qm/core/model/clip/motion_path.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip {

// A record the clip holds, as it stands (borrowed) or as keys changed it (an owned copy).
template <class T>
class MaybeOwned {
 public:
  MaybeOwned() = default;
  static MaybeOwned borrow(const T& value) {
    MaybeOwned m;
    m.borrowed_ = &value;
    return m;
  }
  static MaybeOwned own(T value) {
    MaybeOwned m;
    m.owned_.emplace(std::move(value));
    return m;
  }

  const T* get() const { return owned_ ? &*owned_ : borrowed_; }
  bool is_owned() const { return owned_.has_value(); }
  explicit operator bool() const { return get() != nullptr; }
  const T& operator*() const { return *get(); }
  const T* operator->() const { return get(); }

 private:
  const T* borrowed_ = nullptr;
  std::optional<T> owned_;
};

// The evaluated placement of a clip at one time; in memory only. The optional fields are set
// only while their property is keyed, and then replace the clip's own setting of that kind
// (text tracking and weight, content-fit pan, shape trim, text-on-path offset, gradient).
struct AnimatedTransform {
  std::optional<float> tracking;
  std::optional<float> weight;
  std::optional<float> pan_x;
  std::optional<float> pan_y;
  std::optional<float> trim_start;
  std::optional<float> trim_end;
  std::optional<float> trim_offset;
  std::optional<float> path_offset;
  std::optional<float> gradient_angle;
  std::optional<float> gradient_shift;
  std::optional<float> gradient_hue;
  float x = 0;
  float y = 0;
  float width = 1;
  float height = 1;
  float rotation = 0;
  float opacity = 1;
  float scale = 1;
  float progress = 1;
  float blur = 0;
  float rotate_x = 0;
  float rotate_y = 0;
  float z = 0;
  float reveal = 1;
  float glitch = 0;
  float flash = 0;
  float focus = 0;
  float focus_x = 0.5f;
  float focus_y = 0.5f;
  float focus_sharp = 0;
  float shake = 0;
  model::focus::FocusLook focus_look = model::focus::FocusLook::Clean;

  // The start values for a transform: its own placement, everything else neutral.
  static AnimatedTransform from(const Transform& base);

  bool operator==(const AnimatedTransform&) const = default;
};

// Focus settings at one time.
struct FocusValues {
  float blur = 0;
  float sharp = 0;
  float softness = 0;
  float angle = 0;
  float x = 0.5f;
  float y = 0.5f;
  float start = 0;  // fade only
  float end = 1;
  model::focus::FocusShape shape = model::focus::FocusShape::Band;
  model::blur_ramp::BlurRampFalloff falloff = model::blur_ramp::BlurRampFalloff::Smooth;
  model::focus::FocusSpot spot = model::focus::FocusSpot::Round;
  model::focus::FocusLook look = model::focus::FocusLook::Clean;
  model::focus::FocusFollow follow = model::focus::FocusFollow::Off;

  bool operator==(const FocusValues&) const = default;
};

struct KeyedValue {
  bool keyed = false;
  float value = 0;
  bool operator==(const KeyedValue&) const = default;
};

// The value of `prop` at local time `t`: interpolated between the keys around t by the
// earlier key's easing, held before the first key and after the last; `fallback` when the
// property has no key. Keys need not be sorted; of keys at one time the last in the list is
// the key before and the first the key after.
KeyedValue keyed_value_at(std::span<const animation::Keyframe> keys, animation::AnimProp prop,
                          Time t, float fallback);

// Where looping keyframes between `first` and `first + span` (span > 0) read at time t.
Time loop_time(Time first, Time span, Time t, animation::LoopMode mode);

// The transform with every keyed property applied and clamped, and the shake added. An empty
// key list gives the base values as they are.
AnimatedTransform keyed_at(const Transform& base, std::span<const animation::Keyframe> keys,
                           Time t);

// As `keyed_at`, with the expressions on top (a loop without a property replays all keys).
AnimatedTransform animated_at(const Transform& base, std::span<const animation::Keyframe> keys,
                              std::span<const animation::Expression> expressions, Time t);

// The clip's transform at timeline time `at`, with its motion path, layer animations and focus.
AnimatedTransform transform_at(const Clip& clip, Time at);

// The opacity the clip is drawn with at timeline time `at`: its transform's opacity (as posed
// for the frame) times the fade-in and fade-out ramps. What the person sees, so checks that ask
// "how visible is it" read this too.
float visible_opacity(const Clip& clip, float transform_opacity, Time at);
// The same, from the clip's own transform at `at`.
float visible_opacity(const Clip& clip, Time at);

// The crop at local time t: the stored one while no edge is keyed; else the keyed edges, each
// held to 0–0.95, none when all four come out under 0.0001.
std::optional<Crop> crop_at(const Clip& clip, Time t);

// The frame at local time t: empty without one, borrowed while no frame property is keyed.
MaybeOwned<FrameStyle> frame_style_at(const Clip& clip, Time t);

// The grade at local time t: borrowed (or empty) while no grade property is keyed; else a copy
// (a zero grade when the clip has none) with the keyed values, the six held to their ranges.
MaybeOwned<ColorGrade> grade_at(const Clip& clip, Time t);

// The focus settings at local time t, with this thread's clean-look switch and followed point.
std::optional<FocusValues> focus_at(const Clip& clip, Time t);

// The drawn outline at local time t from the path keys (which must be in time order).
MaybeOwned<std::string> path_at(const Clip& clip, Time t);

// The clip's reveal, or the one its In (else Out) preset animation stands for.
std::optional<Reveal> reveal_or_anim(const Clip& clip);

// The media time to show for media time `m`: wrapped for a looped clip, held on the last frame
// for a play-once clip, as it is otherwise or when the media has no length.
Time source_time_wrapped(const Clip& clip, Time m, bool has_length, Time length, Time frame_length);

// Whether the clip is the multicam angle shown at timeline time `at`; `group_starts` as
// `multicam_group_starts` gives them.
bool multicam_shows_at(const Clip& clip, Time at,
                       std::span<const std::pair<GroupId, Time>> group_starts);

// Whether the clip's sound is mixed, given its multicam groups' chosen audio angles.
bool multicam_hears(const Clip& clip);

struct LensDistortion {
  float coefficient = 0;
  float amount = 0;  // held to −1..1
  bool operator==(const LensDistortion&) const = default;
};
LensDistortion lens_distortion(float amount);

struct VideoBox {
  std::array<float, 4> box{};  // x, y, width, height
  float scale = 1;
  bool operator==(const VideoBox&) const = default;
};
// Where the video sits inside `box` (x, y, width, height) under the frame's padding.
VideoBox video_box(const FrameStyle& frame, std::array<float, 4> box);

// The stops a gradient draws: its own when it has two or more, else `from` at 0 and `to` at 1.
std::vector<std::pair<std::string, float>> stops_in_use(const Gradient& gradient);

// The evaluation that belongs to the held records' own modules (layer animation presets, path
// morphing, focus settings, path geometry, followed focus points). What stands here is what
// the clip's evaluation relies on; the morphing is taken over by its module.
namespace held_eval {

// Moves, scales, fades or flashes the layer as its In, Out and Combo presets say at local time
// t of a clip `duration` long (`LayerAnims::apply`).
void apply_layer_anims(const layer_anim::LayerAnims& anims, AnimatedTransform& a, Time t,
                       Time duration);

// An outline between two path data texts at `fraction` (0 `from`, 1 `to`): `path_morph::morph`.
std::string morph_path(std::string_view from, std::string_view to, float fraction);

struct PathPlace {
  float x = 0;
  float y = 0;
  float heading = 0;  // radians
  bool operator==(const PathPlace&) const = default;
};
// The point `distance` along the geometry (path units) and the direction of its segment; a
// closed path wraps the distance round its length.
PathPlace point_at_length(const PathGeometry& geometry, float distance);

// This thread's clean-look switch: while on, focus looks evaluate as clean.
void set_clean_look(bool on);
bool clean_look();

struct FollowSample {
  Time time{};
  float x = 0;
  float y = 0;
};
// This thread's followed focus points, by clip: samples in time order.
void set_follow_track(const ClipId& clip, std::vector<FollowSample> samples);
void clear_follow_tracks();
// The followed point at local time t: none without a track or before its first sample.
std::optional<std::array<float, 2>> follow_point(const ClipId& clip, Time t);

}  // namespace held_eval

}  // namespace qm_core::model::clip
