#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/compare_steps.hpp"
#include "qm/core/model/clip/group_levels.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"

namespace {

namespace rec = qm_core::rec;
namespace model = qm_core::model;
namespace clip = qm_core::model::clip;
namespace anim = qm_core::model::animation;
namespace timing = qm_core::model::timing;
namespace sc = qm_core::model::speed_curve;
namespace fo = qm_core::model::focus;
namespace fx = qm_core::model::flex;
using json = nlohmann::json;
using anim::AnimProp;
using anim::Keyframe;
using clip::Clip;
using clip::ClipKind;
using clip::TrackKind;
using qm_core::ClipId;
using qm_core::GroupId;
using qm_core::MediaId;
using qm_core::Time;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int64_t kMaxUs = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinUs = std::numeric_limits<std::int64_t>::min();

Time us(std::int64_t v) { return Time{v}; }
Time secs(double s) { return Time{static_cast<std::int64_t>(std::llround(s * 1e6))}; }

template <class I>
I id_of(std::string_view text) {
  auto v = I::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(I{});
}

// ---- reading from the three sources ----

template <class T>
struct Reads {
  std::expected<T, rec::ReadError> text, tree, content;
};

template <class T>
Reads<T> read_all(std::string_view text) {
  Reads<T> r{rec::from_text<T>(text), std::unexpected(rec::ReadError{"unparsed"}),
             std::unexpected(rec::ReadError{"unparsed"})};
  if (auto tree = rec::parse_json(text)) r.tree = rec::from_tree<T>(std::move(*tree));
  if (auto content = rec::parse_content(text))
    r.content = rec::from_content<T>(std::move(*content));
  return r;
}

template <class T>
T read_same(std::string_view text) {
  Reads<T> r = read_all<T>(text);
  EXPECT_TRUE(r.text.has_value()) << text << ": " << r.text.error().message;
  EXPECT_TRUE(r.tree.has_value()) << text << ": " << r.tree.error().message;
  EXPECT_TRUE(r.content.has_value()) << text << ": " << r.content.error().message;
  if (!r.text || !r.tree || !r.content) return T{};
  EXPECT_EQ(*r.text, *r.tree) << text;
  EXPECT_EQ(*r.text, *r.content) << text;
  return *r.text;
}

// The same message from every source; JSON text adds where it stopped.
template <class T>
void expect_error(std::string_view text, const std::string& message) {
  Reads<T> r = read_all<T>(text);
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message, message) << text;
  ASSERT_FALSE(r.content.has_value()) << text;
  EXPECT_EQ(r.content.error().message, message) << text;
  ASSERT_FALSE(r.text.has_value()) << text;
  EXPECT_TRUE(r.text.error().message.starts_with(message + " at line "))
      << text << ": " << r.text.error().message;
}

std::string test_file(const std::string& folder, const std::string& name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / folder / name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The keys of a JSON object text in the order written.
std::vector<std::string> keys_in_order(std::string_view text) {
  std::vector<std::string> keys;
  auto c = rec::parse_content(text);
  EXPECT_TRUE(c.has_value());
  if (!c || c->kind() != rec::Content::K::Map) return keys;
  for (const auto& [k, v] : std::get<rec::ContentMap>(c->v)) keys.push_back(k);
  return keys;
}

// ---- a clip with every field away from its default ----

Keyframe key(AnimProp p, std::int64_t t, float v, anim::Easing e = anim::easing::Linear{}) {
  Keyframe k;
  k.property = p;
  k.time = us(t);
  k.value = v;
  k.easing = e;
  return k;
}

const GroupId kGroup = id_of<GroupId>("a0000000-0000-4000-8000-000000000001");
const GroupId kPart = id_of<GroupId>("a0000000-0000-4000-8000-000000000002");
const MediaId kMedia = id_of<MediaId>("b0000000-0000-4000-8000-000000000001");
const ClipId kClip = id_of<ClipId>("c0000000-0000-4000-8000-000000000001");
const ClipId kOther = id_of<ClipId>("c0000000-0000-4000-8000-000000000002");

Clip full_clip() {
  Clip c;
  c.skeleton = model::skeleton::Skeleton{};
  c.skeleton->aspect = 1.5f;
  c.id = kClip;
  c.kind = ClipKind::Overlay;
  c.track = TrackKind::Images;
  c.lane_index = 2;
  c.media_id = kMedia;
  c.start = secs(1);
  c.duration = secs(4);
  c.source_in = secs(0.5);
  c.speed = 1.5f;
  sc::SpeedCurve curve;
  curve.points = {{0, 1, 0.0f}, {1, 2, 0.0f}};
  c.speed_curve = curve;
  c.motion_blur = clip::ClipMotionBlur{true, std::nullopt};
  c.slow_motion = clip::SlowMotion::Smooth;
  c.stabilize = clip::Stabilize{};
  c.stabilize->strength = 0.5f;
  clip::PrivacyFind find;
  find.id = *rec::Uuid::parse("d0000000-0000-4000-8000-000000000001");
  find.label = "a•••@•••.com";
  c.privacy_finds = clip::ClipPrivacy{{find}, clip::Privacy{}};
  c.effects_off = true;
  c.lens_correction = 0.25f;
  c.enhance = 0.5f;
  model::clip_effect::ClipEffect effect;
  effect.effect = id_of<qm_core::EffectId>("e0000000-0000-4000-8000-000000000001");
  c.effects = {effect};
  c.volume = 0.5f;
  c.muted = true;
  c.label = "Intro";
  c.transform.x = 0.25f;
  c.transform.width = 0.5f;
  c.placed = true;
  clip::ShapeContent shape;
  shape.shape = clip::ShapeKind::ellipse;
  shape.fill = "#FF0000";
  c.content = clip::ClipContent{shape};
  c.keyframes = {key(AnimProp::Opacity, 0, 0), key(AnimProp::Opacity, 500000, 1)};
  c.expressions = {anim::expression::Wiggle{AnimProp::Rotation, 5, 2, 7}};
  c.grade = clip::ColorGrade{};
  c.grade->exposure = 10;
  c.frame = clip::FrameStyle{};
  c.crop = clip::Crop{0.1f, 0, 0, 0};
  c.fit = clip::ContentFit{};
  c.remove_background = true;
  c.remove_kind = clip::RemoveKind::backdrop;
  c.backdrop = clip::BackdropKey{};
  c.reveal = clip::Reveal{};
  model::mask::LayerMask mask;
  mask.id = "m1";
  mask.points = {{0, 0}, {1, 0}, {1, 1}};
  c.masks = {mask};
  c.color_key = clip::ClipColorKey{};
  c.anim.in = model::layer_anim::LayerAnim{"fade", secs(0.5)};
  c.echo = clip::Echo{};
  c.zoom_sync = clip::ZoomSync{};
  c.reverse = true;
  c.blend = clip::BlendMode::Screen;
  c.pivot = std::array<float, 2>{0.5f, 1};
  c.follow = model::follow::Follow{};
  c.follow->target = kOther;
  c.parent = kOther;
  clip::GroupMotion motion;
  motion.group = kGroup;
  c.group_motions = {motion};
  clip::GroupMask gmask;
  gmask.group = kGroup;
  c.group_masks = {gmask};
  clip::GroupDrawnMasks drawn;
  drawn.group = kPart;
  c.group_drawn_masks = {drawn};
  clip::GroupMulticam multicam;
  multicam.group = kGroup;
  multicam.angles = {kMedia};
  c.group_multicams = {multicam};
  c.bloom = clip::Bloom{};
  c.material = clip::Material{};
  c.path_keys = {clip::PathKey{us(0), "M0 0L10 10", {}}};
  c.looped = true;
  c.play_once = true;
  c.fade_in = secs(0.25);
  c.fade_out = secs(0.5);
  c.duck = 0.6f;
  c.duck_under = clip::DuckUnder::Both;
  c.duck_dip = secs(0.2);
  c.duck_back = secs(0.4);
  c.pin = clip::ClipPin{};
  c.sizing = clip::LayerSizing{};
  c.denoise = 0.75f;
  clip::ClipGroup group;
  group.id = kGroup;
  group.name = "Card";
  clip::GroupPart part;
  part.id = kPart;
  part.name = "Row";
  group.parts = {part};
  c.group = group;
  c.link = id_of<qm_core::LinkId>("f0000000-0000-4000-8000-000000000001");
  c.mask = true;
  c.pitch = -2;
  c.fade_shape = model::sound::FadeShape::Even;
  c.balance = -0.5f;
  c.channels = model::sound::ChannelMode::Mono;
  c.voice = model::sound::VoiceFx{};
  c.space = model::sound::Space{};
  c.crossfade = secs(0.3);
  c.keep_pitch = true;
  c.zoom_whole_frame = true;
  c.transition_in = clip::ClipTransition{};
  c.media_shot = clip::MediaShot{};
  c.media_shot->kind = "push_in";
  c.preset_ref = clip::PresetRef{};
  c.preset_ref->id = "lower_third";
  model::preset::VarBinding var;
  var.name = "title";
  c.preset_vars = {var};
  c.flex = fx::ClipFlex{};
  c.flex->slot = 3;
  c.blur_ramp = model::blur_ramp::BlurRamp{};
  c.focus = fo::Focus{};
  c.repeater = model::motion_tools::Repeater{};
  c.matte = model::motion_tools::TrackMatte{};
  c.matte->source = kOther;
  c.locked_props = {model::motion_tools::LockProp::Position};
  c.motion_path = clip::MotionPath{};
  return c;
}

TEST(ClipFixture, EveryFieldFromEverySourceAndBack) {
  const Clip full = full_clip();
  const std::string pretty = test_file("fixtures", "clip_full.json");
  EXPECT_EQ(read_same<Clip>(pretty), full);
  EXPECT_EQ(rec::to_text(full, rec::Style::pretty), pretty);
  EXPECT_EQ(rec::from_text<Clip>(rec::to_text(full)).value_or(Clip{}), full);
  // Every one of the 86 keys is written, in declaration order.
  const auto& fields = rec::ops<Clip>()->record().fields;
  ASSERT_EQ(fields.size(), 86u);
  std::vector<std::string> declared;
  for (const auto& f : fields) declared.emplace_back(f.key);
  EXPECT_EQ(keys_in_order(pretty), declared);
  // The tree keeps the same values, its keys sorted.
  const json tree = rec::to_tree(full);
  EXPECT_EQ(tree.size(), 86u);
  auto back = rec::from_tree<Clip>(tree);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, full);
}

}  // namespace
