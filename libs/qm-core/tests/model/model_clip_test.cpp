/*
 * Checks the clip record from end to end: its JSON form and schema, its equality, which kinds go
 * on which tracks, how it maps and cuts time, how keys, expressions and paths are evaluated, and
 * how group levels are built and stripped. Two builders carry the JSON tests: one fills every
 * field and must agree with a stored fixture file, the other gives the smallest clip, which tests
 * then edit key by key as a tree. The later tests build small clips of their own and mostly run
 * tables of cases whose numbers can be worked by hand. Times are whole microseconds throughout,
 * written through the two short time helpers. The tests do not depend on one another, but the
 * focus test changes per-thread evaluation settings and has to put them back before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/model/animation/curve_slopes.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/core/model/clip/compare_steps.hpp"
#include "qm/core/model/clip/group_levels.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace {

using namespace qm_test;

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

// Not-a-number compares unequal to everything, itself included, so it shows where equality, the
// left-out rule and the clamps have to decide on it. The two limits below are the ends of the
// 64-bit microsecond range, where a plain subtraction of two times would overflow.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int64_t kMaxUs = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinUs = std::numeric_limits<std::int64_t>::min();

Time us(std::int64_t v) { return Time{v}; }
// Rounds to the nearest microsecond instead of cutting off. A decimal such as 2.99 has no exact
// binary form, so its product with 1e6 may land a hair under the whole number, and truncation
// would then make the time one microsecond short and break the exact comparisons below.
Time secs(double s) { return Time{static_cast<std::int64_t>(std::llround(s * 1e6))}; }

// Parses a fixed id. A text that does not parse is recorded as a failure and a default id comes
// back, so the caller still has a value. It uses EXPECT because the ASSERT macros return without a
// value and so only compile in functions returning void.
template <class I>
I id_of(std::string_view text) {
  auto v = I::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(I{});
}

// ---- reading from the three sources ----

std::string test_file(const std::string& folder, const std::string& name) {
  // The folder comes from a compile-time definition, so the tests do not depend on the directory
  // they are started in. The file is read as binary to keep its bytes as stored, and a single
  // newline at the end is dropped, since the writer's text, compared byte for byte with it, ends
  // without one. A file that can't be opened fails the expectation and gives an empty text.
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / folder / name;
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
  // Goes through the ordered content form and not through a json tree, because a json tree sorts
  // its keys and the written order would be lost. A text that does not parse, or that is not an
  // object, gives an empty list, which then fails the caller's comparison.
  std::vector<std::string> keys;
  auto c = rec::parse_content(text);
  EXPECT_TRUE(c.has_value());
  if (!c || c->kind() != rec::Content::K::Map) return keys;
  for (const auto& [k, v] : std::get<rec::ContentMap>(c->v)) keys.push_back(k);
  return keys;
}

// ---- a clip with every field away from its default ----

Keyframe key(AnimProp p, std::int64_t t, float v, anim::Easing e = anim::easing::Linear{}) {
  // The easing given here shapes the stretch from this key to the next one, not the stretch
  // leading up to it. Fields not named here, such as the lock, stay at their defaults.
  Keyframe k;
  k.property = p;
  k.time = us(t);
  k.value = v;
  k.easing = e;
  return k;
}

// These ids are fixed and not generated because the full clip below has to equal the one stored in
// the fixture file on every run. The group and its part have separate ids so that records can
// belong to either level.
const GroupId kGroup = id_of<GroupId>("a0000000-0000-4000-8000-000000000001");
const GroupId kPart = id_of<GroupId>("a0000000-0000-4000-8000-000000000002");
const MediaId kMedia = id_of<MediaId>("b0000000-0000-4000-8000-000000000001");
const ClipId kClip = id_of<ClipId>("c0000000-0000-4000-8000-000000000001");
const ClipId kOther = id_of<ClipId>("c0000000-0000-4000-8000-000000000002");

// Moves every field away from its default. A new field in the record has to be set here too, added
// to clip_full.json and counted in the 86 the tests expect; otherwise the fixture test fails on
// the count or names the field still at its default.
Clip full_clip() {
  Clip c;
  // Giving an optional field a default-built value is enough to move it from its default, because
  // a present value and an absent one are different. Many fields below rely on this and set
  // nothing inside.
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
  // Each point is a position along the clip from 0 to 1, the speed there and the slope there. The
  // slopes are given as 0 here, so nothing is left to be filled in.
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
  // Two keys that differ in time and value, so that the equality test can swap them and see that
  // the order of the list counts.
  c.keyframes = {key(AnimProp::Opacity, 0, 0), key(AnimProp::Opacity, 500000, 1)};
  // The numbers after the property are the amount, the frequency and the seed.
  c.expressions = {anim::expression::Wiggle{AnimProp::Rotation, 5, 2, 7}};
  c.grade = clip::ColorGrade{};
  c.grade->exposure = 10;
  c.frame = clip::FrameStyle{};
  c.crop = clip::Crop{0.1f, 0, 0, 0};
  c.fit = clip::ContentFit{};
  c.remove_background = true;
  // Has to be the backdrop kind: removal by subject is the default, which the writer leaves out,
  // so it would not count as a changed field.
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
  // Names the part while the other three kinds of group record name the group. The retain test
  // relies on this to show that a record of a part survives as well.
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

// Ties together four views of one clip: the value built in code, the stored text, the field
// descriptions the record machinery works from, and the tree. A field missing from any one of
// them, or left out of equality, makes one of these steps fail.
TEST(ClipFixture, EveryFieldFromEverySourceAndBack) {
  const Clip full = full_clip();
  const std::string pretty = test_file("fixtures", "clip_full.json");
  EXPECT_EQ(read_same<Clip>(pretty), full);
  EXPECT_EQ(rec::to_text(full, rec::Style::pretty), pretty);
  // Also sends the compact style there and back. A failed read turns into an empty clip, which
  // can't equal the full one, so the failure shows up as a plain mismatch.
  EXPECT_EQ(rec::from_text<Clip>(rec::to_text(full)).value_or(Clip{}), full);
  // Every one of the 86 keys is written, in declaration order.
  const auto& fields = rec::ops<Clip>()->record().fields;
  // ASSERT, since the order check and the loop below make little sense with another number of
  // fields.
  ASSERT_EQ(fields.size(), 86u);
  std::vector<std::string> declared;
  for (const auto& f : fields) declared.emplace_back(f.key);
  EXPECT_EQ(keys_in_order(pretty), declared);
  // Every field is away from its default: none can be left out, and each counts for equality.
  for (const rec::FieldDesc& f : fields) {
    // Works through the type-erased description: the accessor gives the address of one field
    // inside the copy and the field's own operations reset it to its default. The copy must then
    // differ from the full clip. Equality here would mean that the builder left this field at its
    // default or that the comparison skips it; the printed key says which field.
    Clip changed = full;
    f.ops->assign_default(f.access(&changed));
    EXPECT_NE(changed, full) << f.key;
  }
  // The tree keeps the same values, its keys sorted.
  const json tree = rec::to_tree(full);
  EXPECT_EQ(tree.size(), 86u);
  auto back = rec::from_tree<Clip>(tree);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, full);
}

// ---- the JSON form ----

std::string make_text() {
  // Making a clip generates a new random id, so a fixed one is put in its place. Without that, two
  // calls would give different texts, and the tests that compare a written clip with a second call
  // would fail.
  Clip c = Clip::make(ClipKind::Title, TrackKind::Titles, secs(2), secs(3));
  c.id = kClip;
  return rec::to_text(c);
}

// A fresh, editable copy for each use, so a test can erase or replace keys without affecting the
// next one. Its keys are sorted, which the reader accepts because it finds fields by name.
json make_tree() { return json::parse(make_text()); }

// Pins the smallest text a clip can have. The two clips are made from the same arguments and may
// differ in their id alone.
TEST(ClipMake, WritesExactlyTheThirteenKeysAndReadsBack) {
  const Clip a = Clip::make(ClipKind::Title, TrackKind::Titles, secs(2), secs(3));
  const Clip b = Clip::make(ClipKind::Title, TrackKind::Titles, secs(2), secs(3));
  EXPECT_NE(a.id, b.id);
  // The high half of byte 6 holds the version of a UUID, and the top two bits of byte 8 hold its
  // variant. The remaining bits are random and are not checked.
  EXPECT_EQ(a.id.uuid.bytes[6] >> 4, 4);       // version 4
  EXPECT_EQ(a.id.uuid.bytes[8] & 0xC0, 0x80);  // RFC variant
  const std::string text = rec::to_text(a, rec::Style::pretty);
  EXPECT_EQ(keys_in_order(text),
            (std::vector<std::string>{"id", "kind", "track", "lane_index", "media_id", "start",
                                      "duration", "source_in", "speed", "volume", "muted", "label",
                                      "transform"}));
  const json tree = json::parse(text);
  // These two are written as null when unset, unlike the other optional fields, which are left out
  // of the text altogether. That is why thirteen keys appear while only eleven are required on
  // reading.
  EXPECT_TRUE(tree["media_id"].is_null());
  EXPECT_TRUE(tree["label"].is_null());
  // Times are written as whole microseconds, so 2 s becomes 2000000.
  EXPECT_EQ(tree["start"], 2000000);
  EXPECT_EQ(tree["speed"], 1.0);
  EXPECT_EQ(tree["transform"], rec::to_tree(clip::Transform{}));
  EXPECT_EQ(read_same<Clip>(text), a);
  // Everything else at the defaults the reader gives absent keys.
  Clip expected;
  // The id has to be copied because it is random. The fields not assigned here stay as the default
  // constructor leaves them, so the comparison shows that making a clip touches only the ones
  // given to it.
  expected.id = a.id;
  expected.kind = ClipKind::Title;
  expected.track = TrackKind::Titles;
  expected.start = secs(2);
  expected.duration = secs(3);
  EXPECT_EQ(a, expected);
}

TEST(ClipReader, EachRequiredKeyIsMissedByName) {
  // The thirteen keys a new clip writes, less media_id and label. The schema test expects the same
  // eleven in its required list, so a change to one has to be made in both.
  const char* required[] = {"id",        "kind",  "track",  "lane_index", "start",    "duration",
                            "source_in", "speed", "volume", "muted",      "transform"};
  for (const char* k : required) {
    json t = make_tree();
    t.erase(k);
    expect_error<Clip>(rec::dump_json(t), rec::msg::missing_field(k));
  }
  // Of two missing keys the first in declaration order is named, whatever the order given.
  json t = make_tree();
  t.erase("transform");
  t.erase("id");
  expect_error<Clip>(rec::dump_json(t), rec::msg::missing_field("id"));
  // The two plain optional keys read as none.
  t = make_tree();
  t.erase("media_id");
  t.erase("label");
  const Clip c = read_same<Clip>(rec::dump_json(t));
  EXPECT_FALSE(c.media_id);
  EXPECT_FALSE(c.label);
  // Both keys come back as null when the clip is written again, so the text is the same as before
  // they were erased.
  EXPECT_EQ(rec::to_text(c), make_text());
}

TEST(ClipReader, UnknownKeysAreSkippedWhateverTheyHold) {
  json t = make_tree();
  // Names are matched exactly: a capital letter or a trailing space makes another key. Had either
  // of these been taken for the kind, the clip would have become a broll clip or the number 5
  // would have been refused.
  t["Kind"] = "broll";
  t["kind "] = 5;
  t["extra"] = json::parse(R"({"a":[[[{"b":[1,2,{"c":null}]}]]],"d":"e"})");
  EXPECT_EQ(rec::to_text(read_same<Clip>(rec::dump_json(t))), make_text());
}

TEST(ClipReader, RepeatedKeyIsRefusedWhereTheInputStillHoldsIt) {
  std::string text = make_text();
  // Position 1 is just after the opening brace, so the extra kind comes before the real one. The
  // tree lets a later value replace an earlier one and ends up with the title kind, while the text
  // and the ordered content still hold both and refuse them.
  text.insert(1, R"("kind":"caption",)");
  const Reads<Clip> r = read_all<Clip>(text);
  ASSERT_FALSE(r.text);
  // Only the start of the message is compared, because reading from text adds the position. The
  // content form no longer knows positions, so its message below ends with the field name.
  EXPECT_TRUE(r.text.error().message.starts_with(rec::msg::duplicate_field("kind") + " at line"))
      << r.text.error().message;
  ASSERT_FALSE(r.content);
  EXPECT_EQ(r.content.error().message, rec::msg::duplicate_field("kind"));
  ASSERT_TRUE(r.tree) << r.tree.error().message;  // the tree kept the last one
  EXPECT_EQ(r.tree->kind, ClipKind::Title);
}

TEST(ClipReader, WrongValuesFailWithTheReadersTexts) {
  // Changes one key of an otherwise valid clip, so the error can only come from that value.
  const auto with = [](const char* key, const json& value) {
    json t = make_tree();
    t[key] = value;
    return rec::dump_json(t);
  };
  // A default applies to a missing key only, never to null.
  {
    // Needs the three results separately, because the message differs: the tree speaks of null
    // while the content form speaks of a unit value. The shared error helper expects one text for
    // all of them and can't be used here.
    const std::string text = with("duck", nullptr);
    const Reads<Clip> r = read_all<Clip>(text);
    ASSERT_FALSE(r.tree);
    EXPECT_EQ(r.tree.error().message, rec::msg::invalid_type(rec::msg::found_null, "f32"));
    ASSERT_FALSE(r.content);
    EXPECT_EQ(r.content.error().message, rec::msg::invalid_type(rec::msg::found_unit_value, "f32"));
    ASSERT_FALSE(r.text);
  }
  expect_error<Clip>(with("keyframes", json::parse("[5]")),
                     rec::msg::invalid_type("integer `5`", "struct Keyframe"));
  // The lane is an unsigned 16-bit number, at most 65535, so 70000 is refused instead of being
  // wrapped to 4464.
  expect_error<Clip>(with("lane_index", 70000), rec::msg::invalid_value("integer `70000`", "u16"));
  // A floating-point number is refused for a whole-number field even when it has no fraction.
  // Nothing is rounded or converted.
  expect_error<Clip>(with("start", 1.0), rec::msg::invalid_type("floating point `1.0`", "i64"));
  expect_error<Clip>(with("muted", 0), rec::msg::invalid_type("integer `0`", "a boolean"));
  expect_error<Clip>(with("pivot", json::parse("[1]")),
                     rec::msg::invalid_length(1, "an array of length 2"));
  // Kinds and tracks have similar names that are not interchangeable: "title" is a kind and
  // "titles" is a track. Each is tried here in the other's place, and the message lists the values
  // that would have been accepted.
  expect_error<Clip>(with("kind", "titles"),
                     rec::msg::unknown_enum_value("titles", rec::ops<ClipKind>()->enumeration()));
  expect_error<Clip>(with("track", "title"),
                     rec::msg::unknown_enum_value("title", rec::ops<TrackKind>()->enumeration()));
  expect_error<Clip>("5", rec::msg::invalid_type("integer `5`", "struct Clip"));
  // The kinds read from their names and one-key objects alike.
  EXPECT_EQ(read_same<Clip>(with("kind", json::parse(R"({"sound_effect":null})"))).kind,
            ClipKind::SoundEffect);
  EXPECT_EQ(read_same<Clip>(with("track", "interaction_sounds")).track,
            TrackKind::InteractionSounds);
}

TEST(ClipReader, ArrayFormHoldsTheFieldsInDeclarationOrder) {
  const Clip full = full_clip();
  const std::string pretty = test_file("fixtures", "clip_full.json");
  auto c = rec::parse_content(pretty);
  ASSERT_TRUE(c);
  // Built from the ordered content of the fixture and not from a json tree, whose sorted keys
  // would put the values in the wrong places. In this form only the position tells which field a
  // value belongs to.
  json array = json::array();
  for (const auto& [k, v] : std::get<rec::ContentMap>(c->v))
    array.push_back(rec::content_to_tree(v));
  ASSERT_EQ(array.size(), 86u);
  EXPECT_EQ(read_same<Clip>(rec::dump_json(array)), full);

  json longer = array;
  // One element more than there are fields. The reader refuses the whole array and does not ignore
  // the rest.
  longer.push_back(0);
  auto tree = rec::from_tree<Clip>(longer);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message, rec::msg::invalid_length(87, "fewer elements in array"));
  EXPECT_FALSE(rec::from_text<Clip>(rec::dump_json(longer)));

  // The skeleton may be left out; the id may not.
  expect_error<Clip>("[null]", rec::msg::invalid_length(1, "struct Clip with 86 elements"));
}

// Shows which values the writer treats as nothing to say. Plain amounts are compared with zero
// exactly, enumerations with their default, and optional fields by whether they are set.
TEST(ClipWriter, AmountsAtExactlyZeroAndDefaultsAreLeftOut) {
  struct Case {
    const char* key;
    void (*set)(Clip&);
    bool written;
  };
  // Negative zero equals zero, so it is left out, while 1e-9 is not zero and is written: there is
  // no tolerance. Not-a-number is unequal to zero and so is written as well. A pivot at the centre
  // and a lens correction of 0 are still written, because being set is what counts there, not the
  // value.
  const Case cases[] = {
      {"duck", [](Clip& c) { c.duck = 0; }, false},
      {"duck", [](Clip& c) { c.duck = -0.0f; }, false},
      {"duck", [](Clip& c) { c.duck = 0.01f; }, true},
      {"denoise", [](Clip& c) { c.denoise = 1e-9f; }, true},
      {"pitch", [](Clip& c) { c.pitch = -1; }, true},
      {"balance", [](Clip& c) { c.balance = -0.5f; }, true},
      {"balance", [](Clip& c) { c.balance = kNaN; }, true},
      {"fade_in", [](Clip& c) { c.fade_in = us(-1); }, true},
      {"crossfade", [](Clip& c) { c.crossfade = us(1); }, true},
      {"slow_motion", [](Clip& c) { c.slow_motion = clip::SlowMotion::Frames; }, true},
      {"slow_motion", [](Clip& c) { c.slow_motion = clip::SlowMotion::Blend; }, false},
      {"channels", [](Clip& c) { c.channels = model::sound::ChannelMode::Swap; }, true},
      {"remove_kind", [](Clip& c) { c.remove_kind = clip::RemoveKind::subject; }, false},
      {"anim", [](Clip& c) { c.anim.combo = model::layer_anim::LayerAnim{}; }, true},
      {"anim", [](Clip& c) { c.anim = {}; }, false},
      {"pivot", [](Clip& c) { c.pivot = std::array<float, 2>{0.5f, 0.5f}; }, true},
      {"lens_correction", [](Clip& c) { c.lens_correction = 0.0f; }, true},
      {"keyframes", [](Clip& c) { c.keyframes.clear(); }, false},
      {"placed", [](Clip& c) { c.placed = false; }, false},
  };
  for (const Case& k : cases) {
    // Each case starts from a new clip, so the key can only be present because of its own setter.
    // Only the presence of the key is checked, not what it holds.
    Clip c = Clip::make(ClipKind::Music, TrackKind::Music, {}, secs(1));
    k.set(c);
    const json tree = json::parse(rec::to_text(c));
    EXPECT_EQ(tree.contains(k.key), k.written) << k.key << ": " << rec::to_text(c);
  }
}

// ---- equality and copies ----

TEST(ClipEquality, StructuralWithoutTolerance) {
  const Clip full = full_clip();
  Clip copy = full;
  EXPECT_EQ(copy, full);
  // Deep: changing the copy leaves the original.
  std::get<clip::ShapeContent>(*copy.content).fill = "#00FF00";
  EXPECT_NE(copy, full);
  EXPECT_EQ(std::get<clip::ShapeContent>(*full.content).fill, "#FF0000");

  Clip swapped = full;
  std::swap(swapped.keyframes[0], swapped.keyframes[1]);
  EXPECT_NE(swapped, full);

  Clip nan = full;
  // One not-a-number anywhere makes a clip unequal even to its own copy. Code that compares clips
  // to find changes will therefore see a change every time.
  nan.transform.rotation = kNaN;
  const Clip nan_copy = nan;
  EXPECT_NE(nan_copy, nan);

  Clip zero = full;
  // The full clip has a rotation of 0, and floating-point comparison treats both zeros as equal.
  // The two clips are equal although their bits differ.
  zero.transform.rotation = -0.0f;
  EXPECT_EQ(zero, full);

  Clip empty_grade = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, {}, secs(1));
  Clip default_grade = empty_grade;
  // A grade that is present with nothing set is not the same as no grade, even if both should look
  // alike.
  default_grade.grade = clip::ColorGrade{};
  EXPECT_NE(empty_grade, default_grade);

  // The copy is taken before the lock is set, so the two keys differ in that flag alone. The
  // search below then shows that the lock and the numbers of the easing curve count as much as the
  // property, the time and the value.
  Keyframe stored = key(AnimProp::X, 5, 0.5f, anim::easing::CubicBezier{0.1f, 0, 0.2f, 1});
  Keyframe unlocked = stored;
  stored.locked = true;
  const std::vector<Keyframe> keys = {key(AnimProp::Y, 0, 0), stored};
  EXPECT_TRUE(clip::holds_keyframe(keys, stored));
  EXPECT_FALSE(clip::holds_keyframe(keys, unlocked));
  Keyframe other_curve = stored;
  other_curve.easing = anim::easing::CubicBezier{0.1f, 0, 0.3f, 1};
  EXPECT_FALSE(clip::holds_keyframe(keys, other_curve));
  EXPECT_FALSE(clip::holds_keyframe({}, stored));
}

// Covers the path a shot's settings take: copied out of a clip, replaced by defaults and put back.
// The last comparison is over the whole clip, so it would also catch a part that was cleared but
// not restored, such as the expressions, which are not checked separately in between.
TEST(ClipMediaShot, SettingsCopyAndRestoreTheSevenVisualParts) {
  const Clip full = full_clip();
  const clip::MediaShotSettings s = clip::media_shot_settings_of(full);
  EXPECT_EQ(s.transform, full.transform);
  EXPECT_EQ(s.keyframes, full.keyframes);
  EXPECT_EQ(s.expressions, full.expressions);
  EXPECT_EQ(s.frame, full.frame);
  EXPECT_EQ(s.content, full.content);
  EXPECT_EQ(s.crop, full.crop);
  EXPECT_EQ(s.fit, full.fit);

  Clip other = full;
  clip::apply_media_shot_settings(other, clip::MediaShotSettings{});
  EXPECT_FALSE(other.frame);
  EXPECT_FALSE(other.content);
  EXPECT_FALSE(other.crop);
  EXPECT_TRUE(other.keyframes.empty());
  EXPECT_EQ(other.transform, clip::Transform{});
  EXPECT_EQ(other.label, full.label);  // the rest stays
  clip::apply_media_shot_settings(other, s);
  EXPECT_EQ(other, full);
}

// Three things decide: removal must be on, it must be by backdrop, and the clip's own key wins
// over the default. A key stored on the clip is not enough, as the last check shows after removal
// is turned off again.
TEST(ClipBackdropKey, TheDefaultGreenOnlyWhenKeyingABackdrop) {
  Clip c = Clip::make(ClipKind::CameraVideo, TrackKind::Camera, {}, secs(1));
  EXPECT_FALSE(clip::backdrop_key_in_use(c));
  c.remove_background = true;
  EXPECT_FALSE(clip::backdrop_key_in_use(c));  // by subject
  c.remove_kind = clip::RemoveKind::backdrop;
  // No key has been stored yet, so the value comes from the built-in default; its four numbers are
  // pinned here because they determine how existing clips without a key look.
  const auto key = clip::backdrop_key_in_use(c);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->color, "#00C853");
  EXPECT_EQ(key->similarity, 0.4f);
  EXPECT_EQ(key->softness, 0.15f);
  EXPECT_EQ(key->spill, 0.25f);
  c.backdrop = clip::BackdropKey{"#0000FF", 0.3f, 0.1f, 0.2f};
  EXPECT_EQ(clip::backdrop_key_in_use(c), c.backdrop);
  c.remove_background = false;
  EXPECT_FALSE(clip::backdrop_key_in_use(c));
}

// ---- kinds on tracks ----

TEST(ClipKindForTrack, KeepsChangesOrRefuses) {
  using K = ClipKind;
  using T = TrackKind;
  struct Case {
    K kind;
    T track;
    std::optional<K> result;
  };
  // There are three outcomes. A kind that already belongs on the track is kept, as with broll on
  // the screen track. One with a counterpart there is changed, as when a screen video moved to the
  // broll track becomes broll. Anything else gives no kind, which means the move is refused.
  const Case cases[] = {
      {K::CameraVideo, T::Screen, K::ScreenVideo},
      {K::Broll, T::Images, K::Overlay},
      {K::SystemAudio, T::Music, K::Music},
      {K::FreezeFrame, T::Camera, std::nullopt},
      {K::Music, T::InteractionSounds, std::nullopt},
      {K::Broll, T::Screen, K::Broll},
      {K::FreezeFrame, T::Broll, K::FreezeFrame},
      {K::ScreenVideo, T::Broll, K::Broll},
      {K::ScreenVideo, T::Camera, K::CameraVideo},
      {K::MicrophoneAudio, T::SoundEffects, K::SoundEffect},
      {K::SoundEffect, T::Microphone, K::MicrophoneAudio},
      {K::InteractionSound, T::Music, std::nullopt},
      {K::Group, T::Screen, std::nullopt},
      {K::Overlay, T::Screen, std::nullopt},
      {K::Image, T::Images, K::Image},
      {K::Title, T::Captions, std::nullopt},
      {K::Layout, T::Effects, K::Layout},
      {K::Path, T::Shapes, K::Path},
      {K::CameraVideo, T::Music, std::nullopt},
      {K::Music, T::Screen, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clip::kind_for_track(c.kind, c.track), c.result)
        << clip::display_name(c.kind) << " on " << clip::display_name(c.track);

  // Twenty kind-and-track pairs belong together, and every kind has a track.
  int belonging = 0;
  // The bounds are the numbers of kinds and tracks; the test of the type list checks the same 18
  // and 14 against the enumerations. Each kind needs at least one track, so twenty pairs leave
  // just two beyond the first for each kind. A new kind or track needs these bounds and the total
  // changed.
  for (int k = 0; k < 18; ++k) {
    bool placed = false;
    for (int t = 0; t < 14; ++t) {
      const bool b = clip::belongs_on(static_cast<K>(k), static_cast<T>(t));
      belonging += b;
      placed = placed || b;
    }
    EXPECT_TRUE(placed) << k;
  }
  EXPECT_EQ(belonging, 20);
}

TEST(ClipKindForTrack, MessagesPrintTheDisplayNames) {
  EXPECT_EQ(clip::kind_refused_text(ClipKind::Music, TrackKind::InteractionSounds),
            "a Music clip can't go on InteractionSounds");
  EXPECT_EQ(clip::kind_not_on_track_text(ClipKind::FreezeFrame, TrackKind::Camera),
            "a FreezeFrame clip can't go on the Camera track");
  // Both lists have to follow the order of the enumerators, because the loops cast the index to
  // the enumeration. A value inserted in the middle shifts every name after it.
  const char* tracks[] = {"Screen",
                          "Camera",
                          "Broll",
                          "Titles",
                          "Captions",
                          "Images",
                          "Shapes",
                          "Effects",
                          "Microphone",
                          "SystemAudio",
                          "Music",
                          "SoundEffects",
                          "InteractionSounds",
                          "Group"};
  for (int t = 0; t < 14; ++t) EXPECT_EQ(clip::display_name(static_cast<TrackKind>(t)), tracks[t]);
  const char* kinds[] = {"ScreenVideo",
                         "CameraVideo",
                         "Broll",
                         "FreezeFrame",
                         "Title",
                         "Caption",
                         "Image",
                         "Overlay",
                         "Shape",
                         "Path",
                         "Effect",
                         "Layout",
                         "MicrophoneAudio",
                         "SystemAudio",
                         "Music",
                         "SoundEffect",
                         "InteractionSound",
                         "Group"};
  for (int k = 0; k < 18; ++k) EXPECT_EQ(clip::display_name(static_cast<ClipKind>(k)), kinds[k]);
}

// ---- the schema ----

TEST(ClipSchema, MatchesTheGoldenFile) {
  // Compares the part of the schema that belongs to the clip with a stored file, then checks by
  // hand the points that matter most to readers of the schema: what is required, that defaults are
  // not published, and that descriptions come through with their line breaks.
  json schema = rec::root_schema<Clip>();
  // Every reference resolves; the golden keeps the definitions of this header's own types.
  const json defs = schema["$defs"];
  std::vector<std::string> refs;
  // A lambda can't refer to itself by name, so it receives itself as its first argument. It walks
  // objects and arrays to any depth and gathers each reference it meets.
  const auto collect = [&](const auto& self, const json& j) -> void {
    if (j.is_object()) {
      if (auto it = j.find("$ref"); it != j.end()) refs.push_back(it->get<std::string>());
      for (const auto& [k, v] : j.items()) self(self, v);
    } else if (j.is_array()) {
      for (const json& v : j) self(self, v);
    }
  };
  collect(collect, schema);
  for (const std::string& r : refs) {
    ASSERT_TRUE(r.starts_with("#/$defs/")) << r;
    // The prefix checked on the line above is 8 characters long, so what remains is the bare name
    // of the definition. A reference without a definition would leave the schema unusable for a
    // validator.
    EXPECT_TRUE(defs.contains(r.substr(8))) << r;
  }
  json own = schema;
  // Keeps only the two enumerations among the definitions. Changes to the types of other headers
  // then do not require a new golden file here, while the loop above has already checked that
  // their definitions exist.
  own["$defs"] = json{{"ClipKind", defs["ClipKind"]}, {"TrackKind", defs["TrackKind"]}};
  auto golden = rec::parse_json(test_file("golden", "clip_schema.json"));
  ASSERT_TRUE(golden) << golden.error().message;
  EXPECT_TRUE(rec::json_equal(own, *golden)) << rec::dump_json(own, rec::Style::pretty);

  EXPECT_EQ(schema["required"],
            json::parse(R"(["id","kind","track","lane_index","start","duration","source_in",
                            "speed","volume","muted","transform"])"));
  EXPECT_EQ(schema["properties"].size(), 86u);
  // Defaults apply when reading but are not stated in the schema, not even for the many fields
  // that may be left out.
  for (const auto& [k, p] : schema["properties"].items()) EXPECT_FALSE(p.contains("default")) << k;
  EXPECT_EQ(schema["properties"]["pivot"],
            json::parse(R"({"type":["array","null"],"items":{"type":"number","format":"float"},
                "minItems":2,"maxItems":2,"description":"Where the layer turns and scales around, as fractions of its box (x, y: 0–1);\nnone is its centre. A rig puts it on the joint (a shoulder, an elbow)."})"));
  EXPECT_EQ(schema["properties"]["parent"]["description"],
            "The layer it moves with (a rig: hand → forearm → upper arm → body). It follows "
            "that\nlayer's motion from its resting pose, so linking moves nothing by itself.");
  EXPECT_EQ(schema["title"], "Clip");
  EXPECT_EQ(schema["description"], "One item on the timeline.");
}

TEST(ClipTypes, ListsTheRecordAndBothEnumerations) {
  // The order is fixed: the enumerations come before the record that uses them. The entries are
  // compared as pointers, so they have to be the very same descriptions the reader and the writer
  // use.
  const auto types = clip::clip_types();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types[0], rec::ops<ClipKind>());
  EXPECT_EQ(types[1], rec::ops<TrackKind>());
  EXPECT_EQ(types[2], rec::ops<Clip>());
  EXPECT_EQ(rec::ops<ClipKind>()->enumeration().values.size(), 18u);
  EXPECT_EQ(rec::ops<TrackKind>()->enumeration().values.size(), 14u);
}

// ---- the time map and cutting a clip down ----

sc::SpeedCurve curve_of(std::vector<sc::SpeedPoint> points) {
  sc::SpeedCurve c;
  c.points = std::move(points);
  return c;
}

// The map is a snapshot of the clip's timing: placement, in-point, speed, direction and the table
// made from the speed curve. The frozen flag depends on the kind alone, so changing the kind to
// broll clears it.
TEST(ClipTimeMap, TakesTheClipsTimingWithoutEdgeRamps) {
  Clip c = full_clip();
  c.kind = ClipKind::FreezeFrame;
  const timing::TimeMap m = c.time_map();
  EXPECT_EQ(m.start, c.start);
  EXPECT_EQ(m.duration, c.duration);
  EXPECT_EQ(m.source_in, c.source_in);
  EXPECT_EQ(m.speed, 1.5);
  EXPECT_TRUE(m.reverse);
  EXPECT_TRUE(m.frozen);
  EXPECT_FALSE(m.ramp_in);
  EXPECT_FALSE(m.ramp_out);
  ASSERT_TRUE(m.table);
  EXPECT_EQ(m.table->at, (std::vector<double>{0, 1}));

  c.kind = ClipKind::Broll;
  EXPECT_FALSE(c.time_map().frozen);
  // A curve is looked up only with 2 to 32 points.
  for (std::size_t n : {0u, 1u, 33u}) {
    sc::SpeedCurve curve;
    // Spreads the points evenly from 0 to 1. A single point is placed at 0 by hand, because
    // dividing by n - 1 would be dividing by zero; with no points the loop does not run at all.
    for (std::size_t i = 0; i < n; ++i)
      curve.points.push_back({n == 1 ? 0.0f : float(i) / float(n - 1), 2, std::nullopt});
    c.speed_curve = curve;
    EXPECT_FALSE(c.time_map().table) << n;
  }
  c.speed_curve.reset();
  EXPECT_FALSE(c.time_map().table);
}

// Without a curve the source offset is the timeline offset times the speed, also for times before
// the clip. The way back divides by the speed, held to at least 0.01, so a speed of 0 turns an
// offset of 1 into 100 and not into infinity.
TEST(ClipTimeMap, OffsetsThroughTheSpeedAndTheCurve) {
  timing::TimeMap plain;
  plain.duration = secs(2);
  plain.speed = 1.5;
  EXPECT_EQ(timing::source_offset(plain, 1e6), 1.5e6);
  EXPECT_EQ(timing::source_offset(plain, -2e6), -3e6);
  EXPECT_EQ(timing::timeline_offset(plain, 3e6), 2e6);
  plain.speed = 0;
  EXPECT_EQ(timing::timeline_offset(plain, 1.0), 100.0);  // at least 0.01

  // Speeds 1 to 3 along a straight ramp: the source runs u + u² of the clip's length.
  timing::TimeMap ramp;
  ramp.duration = secs(2);
  ramp.table = timing::speed_table(curve_of({{0, 1, 2.0f}, {1, 3, 2.0f}}));
  ASSERT_TRUE(ramp.table);
  struct Case {
    double offset, source;
  };
  // Offset 1 s is u = 0.5 of a 2 s clip: 0.5 + 0.25 = 0.75 of its length, or 1.5 s of source.
  // Outside the clip the speed at the nearer end goes on: one second past the end adds 3 s to the
  // 4 s reached there, and one second before the start runs at speed 1. Each case is also checked
  // backwards.
  const Case cases[] = {
      {0, 0}, {1e6, 1.5e6}, {2e6, 4e6}, {0.5e6, 0.625e6}, {3e6, 7e6}, {-1e6, -1e6},
  };
  for (const Case& k : cases) {
    EXPECT_NEAR(timing::source_offset(ramp, k.offset), k.source, 1e-3) << k.offset;
    EXPECT_NEAR(timing::timeline_offset(ramp, k.source), k.offset, 1e-3) << k.source;
  }
  // The clip's own speed multiplies what the curve gives: the 1.5 s of source at offset 1 s
  // becomes 3 s, and the way back undoes it.
  ramp.speed = 2;
  EXPECT_NEAR(timing::source_offset(ramp, 1e6), 3e6, 1e-3);
  EXPECT_NEAR(timing::timeline_offset(ramp, 3e6), 1e6, 1e-3);

  // Unset slopes are filled; a stopped point still moves at the slowest speed.
  const auto flat = timing::speed_table(curve_of({{0, 2, std::nullopt}, {1, 2, std::nullopt}}));
  ASSERT_TRUE(flat);
  // A slope that was not given is worked out from the neighbouring points; with equal speeds at
  // both ends it is 0. The integral over the whole clip is then simply the constant speed.
  EXPECT_EQ(flat->slope, (std::vector<double>{0, 0}));
  EXPECT_NEAR(flat->integral.back(), 2, 1e-12);
  const auto stopped = timing::speed_table(curve_of({{0, 0, 0.0f}, {1, 0, 0.0f}}));
  EXPECT_NEAR(stopped->integral.back(), 0.001, 1e-9);
}

TEST(ClipTimeMap, FillSlopesIsMonotone) {
  // Four points with the last slope given and the other three open, so that one run shows both
  // filling and leaving alone.
  sc::SpeedCurve c = curve_of(
      {{0, 1, std::nullopt}, {0.5f, 2, std::nullopt}, {0.75f, 1, std::nullopt}, {1, 1, 5.0f}});
  timing::fill_slopes(c);
  EXPECT_EQ(c.points[0].slope, 0.0f);  // an end
  EXPECT_EQ(c.points[2].slope, 0.0f);  // the secants turn round
  EXPECT_EQ(c.points[3].slope, 5.0f);  // given, kept
  // A curve that keeps rising, so the middle slope is a weighted harmonic mean of the two secants:
  // 3 / 1.125, about 2.67. That lies below their ordinary average of 3, which helps to keep the
  // curve from overshooting its points.
  c = curve_of({{0, 1, std::nullopt}, {0.5f, 2, std::nullopt}, {1, 4, std::nullopt}});
  timing::fill_slopes(c);
  // h = 0.5 both sides, secants 2 and 4: (w1 + w2) / (w1/2 + w2/4) with w1 = w2 = 1.5.
  EXPECT_NEAR(*c.points[1].slope, 3.0f / (0.75f + 0.375f), 1e-6f);
}

TEST(CurveSlopes, SecantsOfEachSegment) {
  // The segments have rises 2, 0 and 3 over runs 1, 0 and 1, which gives 2, 0 / 0 and 3. The last
  // two arguments of the call are the first and the last point, so a range of 0 to 3 gives three
  // slopes.
  const std::vector<double> y{0, 2, 2, 5}, x{0, 1, 1, 2};
  const auto speed = anim::speed_curve_slopes(y, x, 0, 3);
  ASSERT_EQ(speed.size(), 3u);
  EXPECT_EQ(speed[0], 2);
  EXPECT_TRUE(std::isnan(speed[1])) << "equal x and equal y: the speed curve's run is unguarded";
  EXPECT_EQ(speed[2], 3);
  // A rise over no run at all is 1 / 0, which is infinite. Callers of this function have to expect
  // that as well as not-a-number.
  EXPECT_TRUE(std::isinf(
      anim::speed_curve_slopes(std::vector<double>{0, 1}, std::vector<double>{1, 1}, 0, 1)[0]));
  EXPECT_TRUE(
      anim::speed_curve_slopes(std::vector<double>{1}, std::vector<double>{0}, 0, 0).empty());

  // Here the points are x and y pairs, and a run is held to at least 0.000001. The first segment
  // has no run, and the last goes back by 0.25, so both are divided by that floor; only the middle
  // one, -0.5 over 0.5, is an ordinary slope.
  const std::vector<std::array<float, 2>> steep{{0, 0}, {0, 1}, {0.5f, 0.5f}, {0.25f, 1}};
  const auto grade = anim::grade_curve_slopes(steep, 0, 3);
  ASSERT_EQ(grade.size(), 3u);
  EXPECT_FLOAT_EQ(grade[0], 1 / 0.000001f) << "a vertical step is steep, not infinite";
  EXPECT_FLOAT_EQ(grade[1], -1);
  EXPECT_FLOAT_EQ(grade[2], 0.5f / 0.000001f) << "a run going backwards is floored the same way";
  EXPECT_TRUE(anim::grade_curve_slopes(std::vector<std::array<float, 2>>{}, 0, 0).empty());
}

// Slopes worked by hand over uneven gaps, where swapping the two weights would show.
TEST(ClipTimeMap, FillSlopesWeighsTheSecantsByTheGaps) {
  struct Case {
    const char* name;
    std::vector<sc::SpeedPoint> points;
    std::vector<float> slopes;
  };
  // (0, 1), (0.25, 2), (1, 3.5): secants 4 and 2 over gaps 0.25 and 0.75; the weights are
  // 0.75 + 2 × 0.25 = 1.25 on the right secant and 0.25 + 2 × 0.75 = 1.75 on the left one:
  // 3 / (1.25 / 2 + 1.75 / 4) = 3 / 1.0625.
  const Case cases[] = {
      {"uneven gaps",
       {{0, 1, std::nullopt}, {0.25f, 2, std::nullopt}, {1, 3.5f, std::nullopt}},
       {0, 3 / 1.0625f, 0}},
      // Its mirror image falling: secants -2 and -4 over gaps 0.75 and 0.25, weights 1.25 on
      // the left secant and 1.75 on the right one.
      {"falling",
       {{0, 3.5f, std::nullopt}, {0.75f, 2, std::nullopt}, {1, 1, std::nullopt}},
       {0, -3 / 1.0625f, 0}},
      {"beside a flat stretch",
       {{0, 1, std::nullopt}, {0.5f, 1, std::nullopt}, {1, 2, std::nullopt}},
       {0, 0, 0}},
      {"a peak", {{0, 1, std::nullopt}, {0.4f, 3, std::nullopt}, {1, 1, std::nullopt}}, {0, 0, 0}},
      // Four points: (0, 1) (0.2, 1.4) (0.6, 3) (1, 3.2): secants 2, 4, 0.5.
      // Point 1: gaps 0.2 and 0.4, weights 0.4 + 0.4 = 0.8 and 0.2 + 0.8 = 1.0: 1.8 / (0.8/4 +
      // 1/2). Point 2: gaps 0.4 and 0.4, weights 1.2 and 1.2: 2.4 / (1.2/0.5 + 1.2/4).
      {"four points",
       {{0, 1, std::nullopt},
        {0.2f, 1.4f, std::nullopt},
        {0.6f, 3, std::nullopt},
        {1, 3.2f, std::nullopt}},
       {0, 1.8f / 0.7f, 2.4f / 2.7f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sc::SpeedCurve curve = curve_of(c.points);
    timing::fill_slopes(curve);
    ASSERT_EQ(curve.points.size(), c.slopes.size());
    for (std::size_t k = 0; k < c.slopes.size(); ++k) {
      // The slope is optional, so it is checked before it is read. After filling, each point must
      // have one, including the two ends, which get 0 in all these cases.
      ASSERT_TRUE(curve.points[k].slope) << k;
      EXPECT_NEAR(*curve.points[k].slope, c.slopes[k], 2e-6f) << k;
    }
  }

  // One point alone has no neighbours to take a slope from: it is left as it is.
  sc::SpeedCurve single = curve_of({{0, 1, std::nullopt}});
  timing::fill_slopes(single);
  EXPECT_FALSE(single.points[0].slope);
}

// By default this clip plays 10 s of timeline from 1 s into its source. At speed 1 that covers
// source seconds 1 to 11, and at speed 2 it covers 1 to 21; the in-points expected below follow
// from these ranges.
Clip cut_clip(float speed, bool reverse = false) {
  Clip c = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, secs(10), secs(10));
  c.source_in = secs(1);
  c.speed = speed;
  c.reverse = reverse;
  return c;
}

// Cutting a clip down changes its in-point and its length but leaves its place on the timeline, so
// a caller who wants the part to stay where it was has to move the start as well. The call returns
// the length that was kept.
TEST(ClipKeepPart, MovesTheInPointAndKeepsTheStart) {
  struct Case {
    const char* name;
    Clip clip;
    Time offset, duration;
    bool wrap;
    Time media;
    Time source_in;
  };
  Clip looped = cut_clip(1);
  looped.looped = true;
  looped.duration = secs(40);
  looped.source_in = secs(8);
  Clip before_zero = looped;
  before_zero.source_in = secs(-3);
  // Forwards, the in-point moves by offset times speed: 1 + 2 × 2 = 5. Reversed, it is the part
  // after the cut that counts, since the source is played from its far end: 10 - 2 - 3 = 5 s
  // remain, so 1 + 5 = 6, or 1 + 10 = 11 at speed 2. A loop 25 s in gives 8 + 25 = 33, which wraps
  // to 3 in 10 s of media. Without the wrap flag, a media length or looping, it stays unwrapped.
  // An in-point of -3 wraps up to 7, never to a negative time.
  const Case cases[] = {
      {"speed 2", cut_clip(2), secs(2), secs(3), false, {}, secs(5)},
      {"reversed", cut_clip(1, true), secs(2), secs(3), false, {}, secs(6)},
      {"reversed at speed 2", cut_clip(2, true), secs(2), secs(3), false, {}, secs(11)},
      {"several loops in", looped, secs(25), secs(5), true, secs(10), secs(3)},
      {"no wrap", looped, secs(25), secs(5), false, secs(10), secs(33)},
      {"no media length", looped, secs(25), secs(5), true, {}, secs(33)},
      {"not looped", cut_clip(1), secs(25), secs(5), true, secs(10), secs(26)},
      {"wrapped from before the media", before_zero, secs(0), secs(5), true, secs(10), secs(7)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Clip c = k.clip;
    EXPECT_EQ(c.keep_part(k.offset, k.duration, k.wrap, k.media), k.duration);
    EXPECT_EQ(c.source_in, k.source_in);
    EXPECT_EQ(c.duration, k.duration);
    EXPECT_EQ(c.start, k.clip.start);
  }
}

TEST(ClipKeepPart, RoundsHalvesAwayAndSaturates) {
  struct Case {
    float speed;
    std::int64_t offset;
    std::int64_t source_in;
  };
  const Case cases[] = {
      {0.5f, 3, 2},  // 1.5
      {0.5f, -3, -2},  // -1.5
      {0.5f, 1, 1},  // 0.5
      {kNaN, 1000, 0},  // not a number
      {1e30f, 1000000, kMaxUs},
      {-1e30f, 1000000, kMinUs},
  };
  for (const Case& k : cases) {
    Clip c = cut_clip(k.speed);
    // With the in-point at zero, the result is the rounded product of offset and speed alone. The
    // cases with huge speeds matter because converting a floating-point number outside the integer
    // range is undefined in C++, so the value has to be held to the limits first.
    c.source_in = {};
    c.keep_part(us(k.offset), secs(1), false, {});
    EXPECT_EQ(c.source_in.us, k.source_in) << k.speed << " " << k.offset;
  }
}

TEST(ClipKeepPart, FlatCurveFoldsIntoTheSpeed) {
  // Speed 2 over the first half, rising to 4 over the second.
  const sc::SpeedCurve curve = curve_of({{0, 2, 0.0f}, {0.5f, 2, 0.0f}, {1, 4, 0.0f}});
  // Keeping the first 5 s leaves a stretch where the curve stands at 2. Such a curve says no more
  // than a factor, so it is dropped and the speed becomes 1.5 × 2 = 3.
  Clip c = cut_clip(1.5f);
  c.speed_curve = curve;
  c.keep_part(secs(0), secs(5), false, {});
  EXPECT_FALSE(c.speed_curve);
  EXPECT_EQ(c.speed, 3.0f);
  EXPECT_EQ(c.source_in, secs(1));

  // The rising half keeps a curve, cut to its own length.
  c = cut_clip(1.5f);
  c.speed_curve = curve;
  // A named preset no longer describes the curve once a piece has been cut out of it, so it turns
  // into the custom one. A curve without a preset stays without one, as the last part of this test
  // shows.
  c.speed_curve->preset = sc::SpeedPreset::Hero;
  c.keep_part(secs(5), secs(5), false, {});
  ASSERT_TRUE(c.speed_curve);
  EXPECT_EQ(c.speed, 1.5f);
  EXPECT_EQ(c.speed_curve->preset, sc::SpeedPreset::Custom);
  ASSERT_EQ(c.speed_curve->points.size(), 2u);
  EXPECT_EQ(c.speed_curve->points[0].at, 0.0f);
  EXPECT_EQ(c.speed_curve->points[0].speed, 2.0f);
  EXPECT_EQ(c.speed_curve->points[1].at, 1.0f);
  EXPECT_EQ(c.speed_curve->points[1].speed, 4.0f);
  // In-point: 1 s + the first half's 5 s at 2 × 1.5.
  EXPECT_EQ(c.source_in, secs(16));

  // Cut from the middle of a ramp: end speeds and slopes taken there, slopes scaled.
  c = cut_clip(1);
  // The speed runs as 1 + 2u, and the kept part goes from u = 0.25 to 0.75, so it starts at 1.5
  // and ends at 2.5. Positions are stretched to fill 0 to 1 again, which halves the slopes: the
  // same rise per second is only half as much per length of the shorter clip.
  c.speed_curve = curve_of({{0, 1, 2.0f}, {0.5f, 2, 2.0f}, {1, 3, 2.0f}});
  c.keep_part(secs(2.5), secs(5), false, {});
  ASSERT_TRUE(c.speed_curve);
  EXPECT_FALSE(c.speed_curve->preset);
  const auto& p = c.speed_curve->points;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_NEAR(p[0].speed, 1.5f, 1e-6f);
  EXPECT_NEAR(*p[0].slope, 1.0f, 1e-6f);
  EXPECT_NEAR(p[1].at, 0.5f, 1e-6f);
  EXPECT_NEAR(*p[1].slope, 1.0f, 1e-6f);
  EXPECT_NEAR(p[2].speed, 2.5f, 1e-6f);
  EXPECT_EQ(p[2].at, 1.0f);
}

// A group record belongs to the clip only while its id is that of the clip's group or of one of
// the group's parts. Records of other groups have to go when the clip changes groups, or they
// would be written and applied for a group it is no longer in.
TEST(ClipRetainGroupRecords, KeepsTheGroupAndItsPartsOnly) {
  const GroupId stranger = id_of<GroupId>("a0000000-0000-4000-8000-0000000000ff");
  const GroupId second = id_of<GroupId>("a0000000-0000-4000-8000-000000000003");
  Clip c = full_clip();
  clip::GroupPart inner;
  inner.id = second;
  c.group->parts.push_back(inner);
  auto motion = [](GroupId g) {
    clip::GroupMotion m;
    m.group = g;
    return m;
  };
  // Strangers stand at both ends and the wanted ones are not in the order of the parts. The result
  // shows that records are removed where they stand and the others keep their order.
  c.group_motions = {motion(stranger), motion(kGroup), motion(second), motion(kPart),
                     motion(stranger)};
  clip::GroupMask mask;
  mask.group = stranger;
  c.group_masks.push_back(mask);
  c.retain_group_records();
  ASSERT_EQ(c.group_motions.size(), 3u);
  EXPECT_EQ(c.group_motions[0].group, kGroup);
  EXPECT_EQ(c.group_motions[1].group, second);
  EXPECT_EQ(c.group_motions[2].group, kPart);
  EXPECT_EQ(c.group_masks.size(), 1u);
  EXPECT_EQ(c.group_drawn_masks.size(), 1u);
  EXPECT_EQ(c.group_multicams.size(), 1u);

  // Without a group no id can match, so all four lists become empty.
  c.group.reset();
  c.retain_group_records();
  EXPECT_TRUE(c.group_motions.empty());
  EXPECT_TRUE(c.group_masks.empty());
  EXPECT_TRUE(c.group_drawn_masks.empty());
  EXPECT_TRUE(c.group_multicams.empty());
}

// ---- evaluating animated properties ----

float x_at(const std::vector<Keyframe>& keys, std::int64_t t) {
  // The last argument is the value to use when the property has no keys. None of the keys here is
  // expected to give -1, so that value would reveal a lookup that found nothing.
  return clip::keyed_value_at(keys, AnimProp::X, us(t), -1).value;
}

TEST(ClipKeyedValue, InterpolatesBetweenTheKeysAroundTheTime) {
  // The key for y lies between the two x keys in time and must not disturb them.
  const std::vector<Keyframe> keys = {key(AnimProp::X, 0, 0.2f), key(AnimProp::X, 1000000, 0.6f),
                                      key(AnimProp::Y, 250000, 9)};
  // The expected value is written as the same float sum that interpolation uses, so the two can be
  // compared exactly. The next three checks show that the first and the last key hold outside
  // their span.
  EXPECT_EQ(x_at(keys, 500000), 0.2f + (0.6f - 0.2f) * 0.5f);
  EXPECT_EQ(x_at(keys, -1), 0.2f);
  EXPECT_EQ(x_at(keys, 1000000), 0.6f);
  EXPECT_EQ(x_at(keys, 5000000), 0.6f);
  // The result also says whether any key was found. Here there is none for the scale, so the flag
  // is false and the given value comes back.
  EXPECT_EQ(clip::keyed_value_at(keys, AnimProp::Scale, us(0), 7), (clip::KeyedValue{false, 7}));

  // The earlier key's easing leads the way to the later one.
  const std::vector<Keyframe> eased = {key(AnimProp::X, 0, 0, anim::easing::EaseIn{}),
                                       key(AnimProp::X, 1000, 1, anim::easing::Hold{})};
  // Half way, the ease-in gives 0.5 cubed, or 0.125. The hold on the second key has no effect
  // because nothing comes after it.
  EXPECT_EQ(x_at(eased, 500), 0.125f);

  // Two keys at one time: the later in the list holds from then on, the earlier is the key
  // after for times before it.
  const std::vector<Keyframe> twins = {key(AnimProp::X, 1000, 10), key(AnimProp::X, 1000, 20),
                                       key(AnimProp::X, 0, 0)};
  EXPECT_EQ(x_at(twins, 1000), 20);
  EXPECT_EQ(x_at(twins, 2000), 20);
  EXPECT_EQ(x_at(twins, 500), 5);

  // Keys 2 µs apart interpolate over their span; unsorted keys are found all the same.
  const std::vector<Keyframe> close = {key(AnimProp::X, 2, 1), key(AnimProp::X, 0, 0)};
  EXPECT_EQ(x_at(close, 1), 0.5f);

  // Key times at the ends of the range: the differences saturate instead of wrapping round.
  const std::vector<Keyframe> far = {key(AnimProp::X, kMinUs, 0), key(AnimProp::X, kMaxUs, 1)};
  // The span between these keys is larger than a 64-bit number can hold. Only the range of the
  // result is checked, since saturating gives up the exact middle.
  const float mid = x_at(far, 0);
  EXPECT_GE(mid, 0.0f);
  EXPECT_LE(mid, 1.0f);
}

// The clamps depend on whether there are any keys at all: with an empty list the base passes
// through unchanged, while a single key, even of an unrelated property, sends each field through
// its limits.
TEST(ClipKeyedTransform, ClampsAndOptionalFields) {
  clip::Transform base;
  base.x = 0.1f;
  base.opacity = 1.5f;
  // No keys: the base as it is, unclamped.
  EXPECT_EQ(clip::keyed_at(base, {}, us(0)).opacity, 1.5f);
  // Keys of other properties only: the base, clamped.
  const std::vector<Keyframe> volume = {key(AnimProp::Volume, 0, 0.5f)};
  clip::AnimatedTransform expected = clip::AnimatedTransform::from(base);
  expected.opacity = 1;
  EXPECT_EQ(clip::keyed_at(base, volume, us(0)), expected);

  // Each row names the field to look at through a pointer to member, so one loop can check that a
  // key reaches its own field and is held to that field's limits.
  struct Case {
    AnimProp prop;
    float value;
    float clip::AnimatedTransform::* field;
    float result;
  };
  // Opacity and reveal are held to 1 at the top, and scale, glitch and focus to 0 at the bottom.
  // Rotation is not limited: 720 degrees remains two full turns. An opacity that is not a number
  // becomes 0, so such a layer is drawn invisible.
  const Case fields[] = {
      {AnimProp::Opacity, 1.4f, &clip::AnimatedTransform::opacity, 1},
      {AnimProp::Opacity, kNaN, &clip::AnimatedTransform::opacity, 0},
      {AnimProp::Scale, -2, &clip::AnimatedTransform::scale, 0},
      {AnimProp::Reveal, 3, &clip::AnimatedTransform::reveal, 1},
      {AnimProp::Glitch, -1, &clip::AnimatedTransform::glitch, 0},
      {AnimProp::Focus, -4, &clip::AnimatedTransform::focus, 0},
      {AnimProp::Rotation, 720, &clip::AnimatedTransform::rotation, 720},
      {AnimProp::Progress, 0.25f, &clip::AnimatedTransform::progress, 0.25f},
      {AnimProp::FocusY, 0.9f, &clip::AnimatedTransform::focus_y, 0.9f},
  };
  for (const Case& c : fields) {
    const auto a = clip::keyed_at(base, {{key(c.prop, 0, c.value)}}, us(0));
    EXPECT_EQ(a.*c.field, c.result) << static_cast<int>(c.prop);
  }

  struct OptCase {
    AnimProp prop;
    float value;
    std::optional<float> clip::AnimatedTransform::* field;
    float result;
  };
  // These fields have a value only when they are keyed. Weight is held between 100 and 900, trims
  // between 0 and 1; offsets and angles pass through unlimited because they may go round more than
  // once.
  const OptCase optional[] = {
      {AnimProp::Weight, 950, &clip::AnimatedTransform::weight, 900},
      {AnimProp::Weight, 50, &clip::AnimatedTransform::weight, 100},
      {AnimProp::Tracking, 3, &clip::AnimatedTransform::tracking, 2},
      {AnimProp::PanX, -2, &clip::AnimatedTransform::pan_x, -1},
      {AnimProp::PanY, 0.5f, &clip::AnimatedTransform::pan_y, 0.5f},
      {AnimProp::TrimStart, 1.5f, &clip::AnimatedTransform::trim_start, 1},
      {AnimProp::TrimEnd, -0.5f, &clip::AnimatedTransform::trim_end, 0},
      {AnimProp::TrimOffset, 3, &clip::AnimatedTransform::trim_offset, 3},
      {AnimProp::PathOffset, -7, &clip::AnimatedTransform::path_offset, -7},
      {AnimProp::GradientAngle, 400, &clip::AnimatedTransform::gradient_angle, 400},
      {AnimProp::GradientShift, 5, &clip::AnimatedTransform::gradient_shift, 2},
      {AnimProp::GradientHue, -30, &clip::AnimatedTransform::gradient_hue, -30},
  };
  for (const OptCase& c : optional) {
    const auto a = clip::keyed_at(base, {{key(c.prop, 0, c.value)}}, us(0));
    EXPECT_EQ(a.*c.field, c.result) << static_cast<int>(c.prop);
  }
  // A key for one optional field leaves the others unset, so drawing can tell "not animated" from
  // "animated to zero".
  const auto weight = clip::keyed_at(base, {{key(AnimProp::Weight, 0, 950)}}, us(0));
  EXPECT_FALSE(weight.tracking);
  EXPECT_FALSE(weight.trim_offset);
}

TEST(ClipKeyedTransform, ShakeJittersWithinItsPixels) {
  clip::Transform base;
  base.x = 0.5f;
  base.y = 0.5f;
  // The step of 12345 µs is not a round fraction of a second, so the samples fall at many
  // different places of the jitter over three seconds.
  for (std::int64_t t = 0; t < 3000000; t += 12345) {
    const auto still = clip::keyed_at(base, {{key(AnimProp::Shake, 0, 0)}}, us(t));
    EXPECT_EQ(still.x, 0.5f);
    EXPECT_EQ(still.y, 0.5f);
    const auto shaken = clip::keyed_at(base, {{key(AnimProp::Shake, 0, 19.2f)}}, us(t));
    // The amount is in pixels of a 1920 × 1080 canvas, while positions are fractions of it: 19.2
    // pixels are 0.01 across and about 0.018 down. The small addition allows for float rounding.
    EXPECT_LE(std::fabs(shaken.x - 0.5f), 0.01f + 1e-7f);
    EXPECT_LE(std::fabs(shaken.y - 0.5f), 19.2f / 1080.0f + 1e-7f);
  }
  // The limits above would also be met by a shake that did nothing, so one moment is checked for
  // actual movement.
  const auto a = clip::keyed_at(base, {{key(AnimProp::Shake, 0, 19.2f)}}, us(100000));
  EXPECT_NE(a.x, 0.5f);
}

TEST(ClipLoopTime, CycleAndPingPong) {
  struct Case {
    anim::LoopMode mode;
    double t, read;
  };
  // The loop starts at 1 s and is 2 s long. At 4 s, 3 s have passed: a cycle has 1 s left over and
  // reads 2 s, and a ping-pong is 1 s into its way back from 3 s, which is 2 s too. A time before
  // the start wraps forwards: -2 s is 3 s early, which leaves 1 s and reads 2 s.
  const Case cases[] = {
      {anim::LoopMode::Cycle, 4, 2},     {anim::LoopMode::Cycle, 5, 1},
      {anim::LoopMode::Cycle, 7.5, 1.5}, {anim::LoopMode::PingPong, 4, 2},
      {anim::LoopMode::PingPong, 5, 1},  {anim::LoopMode::PingPong, 6, 2},
      {anim::LoopMode::PingPong, 7, 3},  {anim::LoopMode::Cycle, -2, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clip::loop_time(secs(1), secs(2), secs(c.t), c.mode), secs(c.read)) << c.t;
  // The span of the whole range does not wrap round.
  const Time r = clip::loop_time(us(kMinUs), us(kMaxUs), us(kMaxUs), anim::LoopMode::PingPong);
  EXPECT_GE(r.us, kMinUs);
  // The start plus the length is -1, so that is the last time the loop may read.
  EXPECT_LE(r.us, -1);
}

TEST(ClipAnimatedTransform, ExpressionsOnTopOfTheKeys) {
  clip::Transform base;
  // The opacity key at 0 s matters although x is what is read: a loop without a property spans the
  // keys of all properties. With the x keys alone it would start at 1 s, and the times read back
  // below would be different.
  const std::vector<Keyframe> keys = {key(AnimProp::X, 1000000, 0), key(AnimProp::X, 3000000, 1),
                                      key(AnimProp::Opacity, 0, 0.5f)};
  auto x_looped = [&](anim::LoopMode mode, double t) {
    const std::vector<anim::Expression> e = {anim::expression::Loop{std::nullopt, mode}};
    return clip::animated_at(base, keys, e, secs(t)).x;
  };
  // Keys span 0 s .. 3 s over all properties.
  EXPECT_NEAR(x_looped(anim::LoopMode::Cycle, 4), 0.0f, 1e-6f);  // read at 1 s
  EXPECT_NEAR(x_looped(anim::LoopMode::Cycle, 5), 0.5f, 1e-6f);  // read at 2 s
  EXPECT_NEAR(x_looped(anim::LoopMode::PingPong, 4), 0.5f, 1e-6f);  // read at 2 s
  EXPECT_NEAR(x_looped(anim::LoopMode::PingPong, 4.5), 0.25f, 1e-6f);  // read at 1.5 s
  EXPECT_NEAR(x_looped(anim::LoopMode::Cycle, 2), 0.5f, 1e-6f);  // not past the last key
  // A single key spans nothing: nothing loops.
  const std::vector<Keyframe> one = {key(AnimProp::X, 1000000, 0.3f)};
  const std::vector<anim::Expression> loop = {anim::expression::Loop{}};
  EXPECT_EQ(clip::animated_at(base, one, loop, secs(9)).x, 0.3f);

  // A loop of one property loops its own keys only.
  const std::vector<Keyframe> two = {key(AnimProp::Y, 0, 0), key(AnimProp::Y, 1000000, 1),
                                     key(AnimProp::X, 0, 0), key(AnimProp::X, 2000000, 1)};
  const std::vector<anim::Expression> y_loop = {
      anim::expression::Loop{AnimProp::Y, anim::LoopMode::Cycle}};
  // The y keys span 1 s, so 2.5 s is read at 0.5 s. The x keys are not looped and have reached
  // their last value.
  const auto a = clip::animated_at(base, two, y_loop, secs(2.5));
  EXPECT_NEAR(a.y, 0.5f, 1e-6f);
  EXPECT_EQ(a.x, 1.0f);

  // Oscillate: canvas pixels for "y", degrees for "rotation".
  const std::vector<anim::Expression> swing = {
      anim::expression::Oscillate{AnimProp::Y, 108, secs(1), 0},
      anim::expression::Oscillate{AnimProp::Rotation, 10, secs(1), 0}};
  // 250 ms is a quarter of the period, where the sine is 1. The full amount then shows: 108 pixels
  // of 1080 are 0.1 of the height, and the rotation takes its 10 degrees directly.
  const auto s = clip::animated_at(base, {}, swing, us(250000));
  EXPECT_NEAR(s.y, 0.1f, 1e-6f);
  EXPECT_NEAR(s.rotation, 10.0f, 1e-5f);
  // A period under 1 µs counts as 1 µs; an expression on a property with no field does nothing.
  const std::vector<anim::Expression> odd = {
      anim::expression::Oscillate{AnimProp::X, 1920, us(0), 0.25f},
      anim::expression::Oscillate{AnimProp::Volume, 5, secs(1), 0.25f}};
  // A phase of 0.25 is a quarter turn, so the swing is at its top at time 0, and 1920 pixels are
  // one full width. The period of 0 must not be divided by.
  EXPECT_NEAR(clip::animated_at(base, {}, odd, us(0)).x, 1.0f, 1e-6f);

  // Wiggle with frequency 0: a constant offset that depends on the seed only.
  auto wiggle = [&](std::uint32_t seed, double t) {
    const std::vector<anim::Expression> w = {
        anim::expression::Wiggle{AnimProp::Rotation, 10, 0, seed}};
    return clip::animated_at(base, {}, w, secs(t)).rotation;
  };
  // The noise for seed 0 when time plays no part: two sine waves with fixed phases, weighted 0.3
  // and 0.15. Writing it out pins the formula, so projects that store a seed keep the same
  // movement.
  const float n0 = 0.3f * std::sin(1.3f) + 0.15f * std::sin(2.1f);
  EXPECT_NEAR(wiggle(0, 0), 10 * n0, 1e-5f);
  EXPECT_EQ(wiggle(0, 0), wiggle(0, 3.7));
  EXPECT_NE(wiggle(0, 1), wiggle(1, 1));

  // Opacity and scale are clamped again after the expressions.
  const std::vector<anim::Expression> over = {
      anim::expression::Oscillate{AnimProp::Opacity, 2, secs(1), 0.25f},
      anim::expression::Oscillate{AnimProp::Scale, 5, secs(1), 0.75f}};
  // The phases put the first swing at its top and the second at its bottom, so the opacity is
  // pushed above 1 and the scale below 0 before they are held again.
  const auto o = clip::animated_at(base, {}, over, us(0));
  EXPECT_EQ(o.opacity, 1.0f);
  EXPECT_EQ(o.scale, 0.0f);
}

// A level line from 0.2 to 0.8 at half height. With linear easing, progress equals the share of
// the time passed, so positions can be read off directly: half way is 0.5.
clip::MotionPath straight_path(clip::MotionRepeat repeat) {
  clip::MotionPath p;
  p.points = {{0.2f, 0.5f, std::nullopt}, {0.8f, 0.5f, std::nullopt}};
  p.aspect = 1;
  p.easing = anim::easing::Linear{};
  p.repeat = repeat;
  return p;
}

TEST(ClipTransformAt, MotionPathPlacesTheCentre) {
  Clip c = Clip::make(ClipKind::Shape, TrackKind::Shapes, secs(10), secs(1));
  // The path carries the centre of the layer, while the transform holds its top left corner. With
  // a box 0.2 wide and high, each expected position is the path's point less 0.1: 0.2 becomes 0.1,
  // and y is 0.4 throughout.
  c.transform.width = 0.2f;
  c.transform.height = 0.2f;
  struct Case {
    clip::MotionRepeat repeat;
    double local;
    float x;
  };
  // Times are counted from the clip's start, and one pass takes the clip's length of 1 s. Played
  // once, the ends hold. A loop at exactly one pass shows the end of the path and not its start
  // again, and a ping-pong is back at the start after two passes.
  const Case cases[] = {
      {clip::MotionRepeat::once, 0, 0.1f},        {clip::MotionRepeat::once, 0.5, 0.4f},
      {clip::MotionRepeat::once, 2, 0.7f},        {clip::MotionRepeat::once, -1, 0.1f},
      {clip::MotionRepeat::loop, 1, 0.7f},        {clip::MotionRepeat::loop, 1.5, 0.4f},
      {clip::MotionRepeat::ping_pong, 1.5, 0.4f}, {clip::MotionRepeat::ping_pong, 2, 0.1f},
  };
  for (const Case& k : cases) {
    c.motion_path = straight_path(k.repeat);
    const auto a = clip::transform_at(c, secs(10 + k.local));
    EXPECT_NEAR(a.x, k.x, 1e-5f) << static_cast<int>(k.repeat) << " " << k.local;
    EXPECT_NEAR(a.y, 0.4f, 1e-6f);
    EXPECT_EQ(a.rotation, 0);
  }
  // Keyed progress wins; a NaN progress stays on the path.
  c.motion_path = straight_path(clip::MotionRepeat::once);
  c.keyframes = {key(AnimProp::MotionProgress, 0, 0.5f)};
  EXPECT_NEAR(clip::transform_at(c, secs(10)).x, 0.4f, 1e-5f);
  c.keyframes = {key(AnimProp::MotionProgress, 0, kNaN)};
  EXPECT_NEAR(clip::transform_at(c, secs(10)).x, 0.1f, 1e-5f);
  c.motion_path->closed = true;
  // On a closed path progress may wrap round, so the exact place is not pinned; it is enough that
  // the bad number does not reach the position.
  EXPECT_TRUE(std::isfinite(clip::transform_at(c, secs(10)).x));
  c.motion_path->closed = false;
  // A path's own duration, and turning with a path that runs down.
  c.keyframes.clear();
  // With a pass of 2 s, one second in is half way, where without this the once-only path would
  // already have ended.
  c.motion_path->duration = secs(2);
  EXPECT_NEAR(clip::transform_at(c, secs(11)).x, 0.4f, 1e-5f);
  c.motion_path->points = {{0.5f, 0, std::nullopt}, {0.5f, 1, std::nullopt}};
  c.motion_path->orient = true;
  EXPECT_NEAR(clip::transform_at(c, secs(11)).rotation, 90.0f, 1e-3f);
  // No usable geometry: the layer stays where its keys put it.
  c.motion_path->points = {{0.5f, 0.5f, std::nullopt}};
  // A single point has no length to travel along, and x is the 0 the clip was made with.
  EXPECT_EQ(clip::transform_at(c, secs(11)).x, 0.0f);
}

TEST(ClipTransformAt, LocalTimeAndFocus) {
  // Key times count from the start of the clip, so 11 s on the timeline is 1 s in, half way
  // between the two keys.
  Clip c = Clip::make(ClipKind::Shape, TrackKind::Shapes, secs(10), secs(4));
  c.keyframes = {key(AnimProp::X, 0, 0), key(AnimProp::X, 2000000, 1)};
  EXPECT_NEAR(clip::transform_at(c, secs(11)).x, 0.5f, 1e-6f);
  // The local time saturates at the ends of the range.
  c.start = us(kMinUs);
  // The difference between the two ends of the range does not fit in 64 bits. Had it wrapped
  // round, the local time would be negative and the first key's 0 would be read in place of the
  // last key's 1.
  EXPECT_EQ(clip::transform_at(c, us(kMaxUs)).x, 1.0f);
  c.start = secs(10);

  c.transform.focus = 6;
  c.focus = fo::Focus{};  // a band: the transform's lens blur gives way
  EXPECT_EQ(clip::transform_at(c, secs(11)).focus, 0.0f);
  // The lens is the shape that is passed on through the transform: its blur, its sharpness, its
  // point and its look then appear there. Keyed values are used where there are keys, and the
  // stored point of 0.5 where there are none.
  c.focus->shape = fo::FocusShape::Lens;
  c.focus->look = fo::FocusLook::Bokeh;
  c.keyframes.push_back(key(AnimProp::Focus, 0, 10));
  c.keyframes.push_back(key(AnimProp::FocusSharp, 0, 0.2f));
  const auto a = clip::transform_at(c, secs(11));
  EXPECT_EQ(a.focus, 10.0f);
  EXPECT_EQ(a.focus_sharp, 0.2f);
  EXPECT_EQ(a.focus_x, 0.5f);
  EXPECT_EQ(a.focus_look, fo::FocusLook::Bokeh);
}

TEST(ClipFocusAt, CleanLookAndFollowedPointsAreThePerThreadSettings) {
  Clip c = Clip::make(ClipKind::Shape, TrackKind::Shapes, {}, secs(4));
  EXPECT_FALSE(clip::focus_at(c, {}));
  c.focus = fo::Focus{};
  c.focus->shape = fo::FocusShape::Fade;
  c.focus->look = fo::FocusLook::Bokeh;
  c.focus->follow = fo::FocusFollow::Pointer;
  // One key comes from the blur ramp's properties and one from the focus's own; both feed the same
  // settings.
  c.keyframes = {key(AnimProp::BlurRampEnd, 0, 0.7f), key(AnimProp::FocusAngle, 0, 45)};
  auto e = clip::focus_at(c, secs(1));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->end, 0.7f);
  EXPECT_EQ(e->angle, 45.0f);
  EXPECT_EQ(e->look, fo::FocusLook::Bokeh);
  EXPECT_EQ(e->x, 0.5f);  // no track: the stored point

  // Stays in force on this thread until it is reset at the end of the test. It replaces the look
  // of the result, not the one stored in the clip.
  clip::held_eval::set_clean_look(true);
  // Each sample is a time and a point, and the track is held under the clip's id. The samples are
  // in order of time.
  clip::held_eval::set_follow_track(
      c.id, {{secs(1), 0.0f, 0.0f}, {secs(2), 1.0f, 0.5f}, {secs(3), 1.0f, 1.0f}});
  e = clip::focus_at(c, secs(1.5));
  EXPECT_EQ(e->look, fo::FocusLook::Clean);
  EXPECT_NEAR(e->x, 0.5f, 1e-6f);  // half way, smoothstepped
  EXPECT_NEAR(e->y, 0.25f, 1e-6f);
  // A quarter of the way, smoothstep gives 3 × 0.0625 - 2 × 0.015625 = 0.15625. A straight line
  // would give 0.25, so this check tells the two apart, which the one half way can't.
  EXPECT_NEAR(clip::focus_at(c, secs(1.25))->x, 0.15625f, 1e-6f);
  // After the last sample its point holds, but before the first one the stored point is used.
  EXPECT_EQ(clip::focus_at(c, secs(9))->y, 1.0f);
  EXPECT_EQ(clip::focus_at(c, secs(0.5))->x, 0.5f);  // before the first sample
  c.focus->follow = fo::FocusFollow::Off;
  EXPECT_EQ(clip::focus_at(c, secs(1.5))->x, 0.5f);
  // Both settings outlive the clip. Left in place, they would change the look and the points in
  // tests that run later on the same thread.
  clip::held_eval::set_clean_look(false);
  clip::held_eval::clear_follow_tracks();
}

TEST(ClipFocusAt, SettingsAtATimeComeFromTheirKeysHeldToTheirRanges) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The last five members are the results expected, in the order they are compared below. Each row
  // states all of them, so a key that leaks into a setting it should not touch is found as well.
  struct Case {
    const char* what;
    fo::FocusShape shape;
    std::vector<Keyframe> keys;
    std::int64_t t;
    float blur, angle, sharp, x, end;
  };
  // The stored settings are blur 24, angle 0, sharp 0.3, x 0.5, end 1.
  const Case cases[] = {
      {"between two keys",
       fo::FocusShape::Band,
       {key(AnimProp::Focus, 0, 10), key(AnimProp::Focus, 1000000, 30)},
       500000,
       20,
       0,
       0.3f,
       0.5f,
       1},
      {"before the first key",
       fo::FocusShape::Band,
       {key(AnimProp::Focus, 100, 10), key(AnimProp::Focus, 1000000, 30)},
       0,
       10,
       0,
       0.3f,
       0.5f,
       1},
      {"after the last key",
       fo::FocusShape::Band,
       {key(AnimProp::Focus, 0, 10), key(AnimProp::Focus, 1000000, 30)},
       2000000,
       30,
       0,
       0.3f,
       0.5f,
       1},
      {"a fade takes its blur from the ramp's amount",
       fo::FocusShape::Fade,
       {key(AnimProp::BlurRampAmount, 0, 40), key(AnimProp::BlurRampAmount, 1000000, 60)},
       500000,
       50,
       0,
       0.3f,
       0.5f,
       1},
      {"focus keys win over the ramp's amount",
       fo::FocusShape::Fade,
       {key(AnimProp::BlurRampAmount, 0, 40), key(AnimProp::Focus, 0, 7)},
       0,
       7,
       0,
       0.3f,
       0.5f,
       1},
      {"a band ignores the ramp's amount",
       fo::FocusShape::Band,
       {key(AnimProp::BlurRampAmount, 0, 40)},
       0,
       24,
       0,
       0.3f,
       0.5f,
       1},
      {"a lens blur is at most 200",
       fo::FocusShape::Lens,
       {key(AnimProp::Focus, 0, 300)},
       0,
       200,
       0,
       0.3f,
       0.5f,
       1},
      {"other blurs at most 120",
       fo::FocusShape::Spot,
       {key(AnimProp::Focus, 0, 300)},
       0,
       120,
       0,
       0.3f,
       0.5f,
       1},
      {"a blur is at least 0",
       fo::FocusShape::Band,
       {key(AnimProp::Focus, 0, -5)},
       0,
       0,
       0,
       0.3f,
       0.5f,
       1},
      {"the ramp's angle stands in for any shape",
       fo::FocusShape::Band,
       {key(AnimProp::BlurRampAngle, 0, 400)},
       0,
       24,
       400,
       0.3f,
       0.5f,
       1},
      {"the focus angle wins",
       fo::FocusShape::Fade,
       {key(AnimProp::BlurRampAngle, 0, 400), key(AnimProp::FocusAngle, 0, -30)},
       0,
       24,
       -30,
       0.3f,
       0.5f,
       1},
      {"sharpness at most 2, the point at most 2",
       fo::FocusShape::Band,
       {key(AnimProp::FocusSharp, 0, 5), key(AnimProp::FocusX, 0, 3)},
       0,
       24,
       0,
       2,
       2,
       1},
      {"the point at least -1, sharpness at least 0",
       fo::FocusShape::Band,
       {key(AnimProp::FocusSharp, 0, -1), key(AnimProp::FocusX, 0, -3)},
       0,
       24,
       0,
       0,
       -1,
       1},
      {"the fade's end is keyed and held too",
       fo::FocusShape::Band,
       {key(AnimProp::BlurRampEnd, 0, 9)},
       0,
       24,
       0,
       0.3f,
       0.5f,
       2},
      {"a key that is not a number passes the clamp",
       fo::FocusShape::Band,
       {key(AnimProp::Focus, 0, nan), key(AnimProp::FocusX, 0, nan)},
       0,
       nan,
       0,
       0.3f,
       nan,
       1},
  };
  // Not-a-number never equals itself, so the row that expects it would fail with a plain
  // comparison. Only the two settings which can have it there go through this.
  const auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fo::Focus focus;
    focus.shape = c.shape;
    // Set to something definite and checked at the end, to show that the fall-off and the shape
    // are handed on for each set of keys.
    focus.falloff = qm_core::model::blur_ramp::BlurRampFalloff::Linear;
    const auto e = focus.evaluate_at(c.keys, us(c.t));
    EXPECT_TRUE(same(e.blur, c.blur)) << e.blur;
    EXPECT_EQ(e.angle, c.angle);
    EXPECT_EQ(e.sharp, c.sharp);
    EXPECT_TRUE(same(e.x, c.x)) << e.x;
    EXPECT_EQ(e.end, c.end);
    EXPECT_EQ(e.shape, c.shape);
    EXPECT_EQ(e.falloff, qm_core::model::blur_ramp::BlurRampFalloff::Linear);
  }
}

TEST(ClipCropAt, StoredUnlessKeyed) {
  Clip c = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, {}, secs(4));
  EXPECT_FALSE(clip::crop_at(c, {}));
  c.crop = clip::Crop{0.99f, 0, 0, 0};
  EXPECT_EQ(clip::crop_at(c, {}), c.crop);  // no clamping without keys

  // At 0.5 s the top is half way from 0.5 to 1.5, which is 1, and is held to 0.95. The stored 0.99
  // on the left has no key, but is held to 0.95 as well once any crop key applies.
  c.keyframes = {key(AnimProp::CropTop, 0, 0.5f), key(AnimProp::CropTop, 1000000, 1.5f)};
  EXPECT_EQ(clip::crop_at(c, secs(0.5)), (clip::Crop{0.95f, 0.95f, 0, 0}));
  c.crop.reset();
  // Without a stored crop the sides that are not keyed start from 0. The top is 0.5 + 0.25 × 1 =
  // 0.75.
  EXPECT_EQ(clip::crop_at(c, secs(0.25)), (clip::Crop{0, 0.75f, 0, 0}));
  c.keyframes = {key(AnimProp::CropLeft, 0, 0.0001f), key(AnimProp::CropLeft, 1000000, 0)};
  EXPECT_FALSE(clip::crop_at(c, secs(0.5)));  // 0.00005 everywhere is no crop
  c.keyframes = {key(AnimProp::CropRight, 0, kNaN)};
  // A side that is not a number counts as nothing cropped, so the layer is drawn whole.
  EXPECT_FALSE(clip::crop_at(c, {}));
}

// The result is either a view of the clip's own frame style or a copy with the keyed values. The
// view avoids a copy when nothing is animated, but points into the clip and so must not outlast it
// or a change of its frame.
TEST(ClipFrameStyleAt, BorrowedUnlessKeyed) {
  Clip c = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, {}, secs(4));
  EXPECT_FALSE(clip::frame_style_at(c, {}));
  c.frame = clip::FrameStyle{};
  c.frame->corners = std::array<float, 4>{1, 2, 3, 4};
  auto f = clip::frame_style_at(c, {});
  EXPECT_FALSE(f.is_owned());
  EXPECT_EQ(f.get(), &*c.frame);

  c.keyframes = {key(AnimProp::DeviceOpen, 0, 90)};
  f = clip::frame_style_at(c, {});
  ASSERT_TRUE(f.is_owned());
  // A key for the device makes a copy even when there is no device for it to act on. Ownership
  // thus says that frame keys exist, not that anything differs.
  EXPECT_EQ(*f, *c.frame);  // no device: an unchanged copy

  c.frame->device = clip::DeviceFrame{};
  c.keyframes = {key(AnimProp::DeviceOpen, 0, 200), key(AnimProp::FramePadding, 0, 0.5f),
                 key(AnimProp::FrameCorners, 0, -3)};
  f = clip::frame_style_at(c, {});
  // The opening is held to 180 degrees, the padding to 0.4 and the corner radius to 0. A keyed
  // radius applies to all corners, so the four separate ones are removed from the copy; otherwise
  // they would still say something different.
  EXPECT_EQ(f->device->open, 180.0f);
  EXPECT_EQ(f->padding, 0.4f);
  EXPECT_EQ(f->corner_radius, 0.0f);
  EXPECT_FALSE(f->corners);
  EXPECT_TRUE(c.frame->corners);  // the clip is not changed
}

TEST(ClipGradeAt, KeyedValuesOverTheStoredGrade) {
  Clip c = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, {}, secs(4));
  EXPECT_FALSE(clip::grade_at(c, {}));
  // A key is enough to create a grade: it begins with everything at zero and gets the keyed
  // exposure.
  c.keyframes = {key(AnimProp::Exposure, 0, 20)};
  auto g = clip::grade_at(c, {});
  ASSERT_TRUE(g.is_owned());
  clip::ColorGrade zero;
  zero.exposure = 20;
  EXPECT_EQ(*g, zero);

  c.grade = clip::ColorGrade{};
  c.grade->vignette = 150;  // stored out of range: held once any grade key applies
  c.grade->look = "teal";
  // Temperature sets the warmth. It and the contrast are held to 100 either way, but the blur only
  // reaches 40. The look is a name and is carried over as it is.
  c.keyframes = {key(AnimProp::Temperature, 0, 150), key(AnimProp::LookBlur, 0, 50),
                 key(AnimProp::Contrast, 0, -120), key(AnimProp::Saturation, 0, 30)};
  g = clip::grade_at(c, {});
  EXPECT_EQ(g->warmth, 100.0f);
  EXPECT_EQ(g->blur, 40.0f);
  EXPECT_EQ(g->contrast, -100.0f);
  EXPECT_EQ(g->saturation, 30.0f);
  EXPECT_EQ(g->vignette, 100.0f);
  EXPECT_EQ(g->look, "teal");
  // A key of another property does not count. The stored grade is then returned itself, with its
  // 150 still out of range.
  c.keyframes = {key(AnimProp::Volume, 0, 1)};
  g = clip::grade_at(c, {});
  EXPECT_FALSE(g.is_owned());
  EXPECT_EQ(g->vignette, 150.0f);
}

TEST(ClipPathAt, EndsAreTheKeysOwnPaths) {
  Clip c = Clip::make(ClipKind::Path, TrackKind::Shapes, {}, secs(4));
  EXPECT_FALSE(clip::path_at(c, {}));
  // At a key, before the first and after the last, the stored text is returned without a copy;
  // only strictly between two keys is a new path built. So 1 s and 2 s give the exact texts
  // written in the keys.
  c.path_keys = {clip::PathKey{secs(1), "M0 0", anim::easing::Linear{}},
                 clip::PathKey{secs(2), "M1 1", anim::easing::Linear{}}};
  EXPECT_EQ(*clip::path_at(c, secs(0)), "M0 0");
  EXPECT_FALSE(clip::path_at(c, secs(1)).is_owned());
  EXPECT_EQ(*clip::path_at(c, secs(2)), "M1 1");
  EXPECT_EQ(*clip::path_at(c, secs(3)), "M1 1");
  EXPECT_TRUE(clip::path_at(c, secs(1.5)).is_owned());
  // Out of time order: the first pair round the time morphs.
  c.path_keys = {clip::PathKey{secs(1), "A", {}}, clip::PathKey{secs(3), "B", {}},
                 clip::PathKey{secs(2), "C", {}}};
  EXPECT_TRUE(clip::path_at(c, secs(1.5)).is_owned());
}

// A reveal set on the clip is returned as it is. Otherwise the entrance is looked at and then the
// exit, and a preset that stands for no reveal is passed over: with "fade" going in, the "iris"
// going out is the one used.
TEST(ClipRevealOrAnim, PresetNamesStandForReveals) {
  Clip c = Clip::make(ClipKind::Title, TrackKind::Titles, {}, secs(4));
  EXPECT_FALSE(clip::reveal_or_anim(c));
  c.anim.in = model::layer_anim::LayerAnim{"doors", secs(1)};
  // The preset gives only the kind; the other values are the fixed ones pinned here.
  EXPECT_EQ(clip::reveal_or_anim(c), (clip::Reveal{clip::RevealKind::Split, 0, 12, false}));
  c.anim.in->preset = "fade";
  c.anim.out = model::layer_anim::LayerAnim{"iris", secs(1)};
  EXPECT_EQ(clip::reveal_or_anim(c)->kind, clip::RevealKind::Iris);
  c.anim.out->preset = "Wipe";
  EXPECT_FALSE(clip::reveal_or_anim(c));
  c.reveal = clip::Reveal{clip::RevealKind::Box, 45, 3, true};
  EXPECT_EQ(clip::reveal_or_anim(c), c.reveal);
}

TEST(ClipSourceTimeWrapped, LoopsAndHolds) {
  Clip c = Clip::make(ClipKind::Music, TrackKind::Music, {}, secs(20));
  // The last argument of the calls below is the length of one frame, needed to hold the last
  // picture: a source position at the very end of the media would be past its last frame.
  const Time frame = us(10000);
  // A clip that neither loops nor plays once gets its time back unchanged, even beyond the 3 s of
  // media.
  EXPECT_EQ(clip::source_time_wrapped(c, secs(7), true, secs(3), frame), secs(7));
  c.looped = true;
  // Looping takes the remainder: 7 s in 3 s of media is 1 s, and -1 s comes round to 2 s. It needs
  // the flag and a media length; without either the time stays as it is.
  EXPECT_EQ(clip::source_time_wrapped(c, secs(7), true, secs(3), frame), secs(1));
  EXPECT_EQ(clip::source_time_wrapped(c, secs(-1), true, secs(3), frame), secs(2));
  EXPECT_EQ(clip::source_time_wrapped(c, secs(7), false, secs(3), frame), secs(7));
  EXPECT_EQ(clip::source_time_wrapped(c, secs(7), true, {}, frame), secs(7));
  c.looped = false;
  c.play_once = true;
  // Held at the last frame: 3 s less 10 ms. A frame length of 0 counts as 1 µs, which gives
  // 2999999, and media shorter than one frame is held at 0 rather than at a negative time.
  EXPECT_EQ(clip::source_time_wrapped(c, secs(5), true, secs(3), frame), secs(2.99));
  EXPECT_EQ(clip::source_time_wrapped(c, secs(1), true, secs(3), frame), secs(1));
  EXPECT_EQ(clip::source_time_wrapped(c, secs(5), true, secs(3), {}), us(2999999));
  EXPECT_EQ(clip::source_time_wrapped(c, secs(5), true, us(5000), frame), us(0));
}

TEST(ClipMulticam, TheAngleInForceIsShownAndTheChosenOneHeard) {
  const MediaId m0 = id_of<MediaId>("b0000000-0000-4000-8000-0000000000a0");
  const MediaId m1 = id_of<MediaId>("b0000000-0000-4000-8000-0000000000a1");
  Clip c = Clip::make(ClipKind::CameraVideo, TrackKind::Camera, secs(10), secs(20));
  // Start times listed by group. The part comes first with a time far off, so taking the wrong
  // entry would show up in the results.
  const std::vector<std::pair<GroupId, Time>> starts = {{kPart, secs(99)}, {kGroup, secs(10)}};
  EXPECT_TRUE(clip::multicam_shows_at(c, secs(11), starts));  // no media
  c.media_id = m1;
  EXPECT_TRUE(clip::multicam_shows_at(c, secs(11), starts));  // no multicam
  clip::GroupMulticam g;
  g.group = kGroup;
  g.angles = {m0, m1};
  c.group_multicams = {g};
  // Without cuts angle 0 is in force for the whole group. This clip's media is angle 1, so it
  // stays hidden.
  EXPECT_FALSE(clip::multicam_shows_at(c, secs(11), starts));  // angle 1, no cuts
  // Each cut is a time since the group's start and the angle from then on. With the group at 10 s,
  // angle 1 is shown from 12 s up to, but not including, 15 s; a cut takes effect at its own
  // moment.
  c.group_multicams[0].cuts = {{secs(2), 1}, {secs(5), 0}};
  EXPECT_FALSE(clip::multicam_shows_at(c, secs(11.9), starts));
  EXPECT_TRUE(clip::multicam_shows_at(c, secs(12), starts));
  EXPECT_TRUE(clip::multicam_shows_at(c, secs(14), starts));
  EXPECT_FALSE(clip::multicam_shows_at(c, secs(15), starts));
  EXPECT_TRUE(clip::multicam_shows_at(c, secs(4), {}));  // start 0 when the group is unlisted
  c.media_id = m0;
  EXPECT_TRUE(clip::multicam_shows_at(c, secs(11), starts));  // angle 0 before the first cut
  EXPECT_FALSE(clip::multicam_shows_at(c, secs(13), starts));
  c.media_id = kMedia;  // in no group's angles
  EXPECT_TRUE(clip::multicam_shows_at(c, secs(13), starts));

  // With no audio angle chosen, all angles are heard. Once one is chosen, the others fall silent,
  // but media outside the group's angles is not affected.
  EXPECT_TRUE(clip::multicam_hears(c));
  c.group_multicams[0].audio = 0;
  EXPECT_TRUE(clip::multicam_hears(c));  // not one of the angles
  c.media_id = m0;
  EXPECT_TRUE(clip::multicam_hears(c));
  c.media_id = m1;
  EXPECT_FALSE(clip::multicam_hears(c));
  // No angle has this number, so the choice matches none of them and the clip stays silent.
  c.group_multicams[0].audio = 7;
  EXPECT_FALSE(clip::multicam_hears(c));
  c.group_multicams[0].audio.reset();
  EXPECT_TRUE(clip::multicam_hears(c));
}

TEST(ClipRenderValues, LensVideoBoxAndGradientStops) {
  // The correction is held between -1 and 1 and multiplied by -0.3: 0.5 gives -0.15, and -3 is
  // held to -1 and gives 0.3. Not-a-number gives no distortion.
  EXPECT_EQ(clip::lens_distortion(0.5f), (clip::LensDistortion{-0.15f, 0.5f}));
  EXPECT_EQ(clip::lens_distortion(-3), (clip::LensDistortion{0.3f, -1}));
  EXPECT_EQ(clip::lens_distortion(kNaN).amount, 0.0f);

  clip::FrameStyle f;
  f.padding = 0.1f;
  // Equal padding leaves the box as it is and shrinks the picture in it, by the padding on both
  // sides: 1 - 2 × 0.1 = 0.8. Padding is held to 0.4, so 0.6 still leaves 0.2 of the size.
  EXPECT_EQ(clip::video_box(f, {0, 0, 100, 50}), (clip::VideoBox{{0, 0, 100, 50}, 0.8f}));
  f.padding = 0.6f;
  EXPECT_NEAR(clip::video_box(f, {0, 0, 100, 50}).scale, 0.2f, 1e-6f);
  // Separate sides move and shrink the box instead, and the scale stays 1. They go top, right,
  // bottom, left, each held between 0 and 0.4: the top moves y to 20 + 0.1 × 200 = 40, the right
  // leaves 80 of the width, and the bottom's 0.5 counts as 0.4 and leaves 0.5 × 200 = 100 of the
  // height. The -1 on the left counts as 0.
  f.padding_sides = std::array<float, 4>{0.1f, 0.2f, 0.5f, -1};
  const clip::VideoBox b = clip::video_box(f, {10, 20, 100, 200});
  EXPECT_EQ(b.scale, 1.0f);
  EXPECT_NEAR(b.box[0], 10, 1e-4f);
  EXPECT_NEAR(b.box[1], 40, 1e-4f);
  EXPECT_NEAR(b.box[2], 80, 1e-4f);
  EXPECT_NEAR(b.box[3], 100, 1e-4f);
  f.padding_sides = std::array<float, 4>{0.4f, 0.4f, 0.4f, 0.4f};
  EXPECT_NEAR(clip::video_box(f, {0, 0, 100, 100}).box[2], 20, 1e-4f);

  clip::Gradient g;
  g.from = "#000000";
  g.to = "#FFFFFF";
  // One stop can't form a gradient, so the two end colours are used in its place. From two stops
  // on, the stops replace both of them.
  g.stops = {{0.3f, "#FF0000"}};
  using Stops = std::vector<std::pair<std::string, float>>;
  EXPECT_EQ(clip::stops_in_use(g), (Stops{{"#000000", 0.0f}, {"#FFFFFF", 1.0f}}));
  g.stops.push_back({0.9f, "#00FF00"});
  EXPECT_EQ(clip::stops_in_use(g), (Stops{{"#FF0000", 0.3f}, {"#00FF00", 0.9f}}));
}

TEST(ClipHeldEval, PointAtLengthWrapsClosedPaths) {
  clip::PathGeometry g;
  g.points = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
  // The distance travelled on reaching each point, so the last entry is the whole way round: two
  // sides of 10 and a diagonal, about 34.14. The list has to match the points one for one.
  g.lengths = {0, 10, 20, 20 + std::sqrt(200.0f)};
  g.closed = true;
  const float total = g.total();
  auto at = [&](float d) { return clip::held_eval::point_at_length(g, d); };
  EXPECT_EQ(at(5), (clip::held_eval::PathPlace{5, 0, 0}));
  EXPECT_NEAR(at(15).y, 5, 1e-5f);
  // Fifteen along is half way down the second side. The heading is in radians, a quarter turn from
  // the first side.
  EXPECT_NEAR(at(15).heading, 1.5707964f, 1e-6f);
  EXPECT_NEAR(at(5 + total).x, 5, 1e-3f);
  EXPECT_NEAR(at(5 - 2 * total).x, 5, 1e-3f);
  EXPECT_EQ(at(kNaN), at(0));
  g.closed = false;
  EXPECT_NEAR(at(total).x, 0, 1e-5f);
}

// ---- group levels ----

Clip grouped(std::vector<GroupId> levels, std::optional<std::uint32_t> slot = std::nullopt) {
  // The ids become the group's parts, outermost first. The group itself is the same in each clip
  // made here, and the layout slot is only set when one is given.
  Clip c = Clip::make(ClipKind::Title, TrackKind::Titles, {}, secs(1));
  clip::ClipGroup g;
  g.id = kGroup;
  for (const GroupId& id : levels) {
    clip::GroupPart p;
    p.id = id;
    g.parts.push_back(p);
  }
  c.group = g;
  if (slot) {
    c.flex = fx::ClipFlex{};
    c.flex->slot = *slot;
  }
  return c;
}

// A clip without a group gives an empty list, the same as a group without parts; tests that care
// about the difference look at the group itself.
std::vector<GroupId> levels_of(const Clip& c) {
  std::vector<GroupId> ids;
  if (c.group)
    for (const auto& p : c.group->parts) ids.push_back(p.id);
  return ids;
}

TEST(ClipGroupLevels, SharedLeadingLevelsAreStripped) {
  const GroupId a = id_of<GroupId>("a1000000-0000-4000-8000-00000000000a");
  const GroupId b = id_of<GroupId>("a1000000-0000-4000-8000-00000000000b");
  const GroupId c = id_of<GroupId>("a1000000-0000-4000-8000-00000000000c");
  // Only the first level is common to all three, because the third clip ends there. It is removed
  // from each, and the second stays even though two of them share it.
  std::vector<Clip> clips = {grouped({a, b}), grouped({a, b, c}), grouped({a})};
  clip::strip_shared_group_levels(clips);
  EXPECT_EQ(levels_of(clips[0]), (std::vector<GroupId>{b}));
  EXPECT_EQ(levels_of(clips[1]), (std::vector<GroupId>{b, c}));
  EXPECT_EQ(levels_of(clips[2]), (std::vector<GroupId>{}));

  // Through pointers to clips held elsewhere, the same.
  std::vector<Clip> held = {grouped({a, b}), grouped({a, b, c})};
  std::vector<Clip*> refs = {&held[0], &held[1]};
  clip::strip_shared_group_levels(std::span<Clip* const>(refs));
  EXPECT_EQ(levels_of(held[0]), (std::vector<GroupId>{}));
  EXPECT_EQ(levels_of(held[1]), (std::vector<GroupId>{c}));

  // Both clips have the same two levels, but in another order. Levels are compared from the
  // outermost inwards, and these differ at the first step.
  std::vector<Clip> differ = {grouped({a, b}), grouped({b, a})};
  clip::strip_shared_group_levels(differ);
  EXPECT_EQ(levels_of(differ[0]), (std::vector<GroupId>{a, b}));
  // A clip without a group shares no level with the others, so nothing is removed from any of
  // them.
  std::vector<Clip> ungrouped = {grouped({a}),
                                 Clip::make(ClipKind::Title, TrackKind::Titles, {}, secs(1))};
  clip::strip_shared_group_levels(ungrouped);
  EXPECT_EQ(levels_of(ungrouped[0]), (std::vector<GroupId>{a}));
  std::vector<Clip> none;
  clip::strip_shared_group_levels(none);
}

// Builders for layout trees. The slot number is what links a leaf to a clip, and these functions
// leave the sizes at fixed values because the group levels depend on the nesting alone.
fx::FlexKid leaf(std::uint32_t slot) { return fx::kid::Fixed{slot, 10, 10}; }
fx::FlexKid word(std::uint32_t slot) { return fx::kid::Text{slot, 1, std::nullopt}; }
fx::FlexKid box(std::vector<fx::FlexKid> kids, bool row = false) {
  fx::FlexNode n;
  n.row = row;
  n.kids = std::move(kids);
  // A node can hold nodes, so it is kept behind a box that owns it; a type can't contain itself
  // directly.
  return rec::Box<fx::FlexNode>(std::move(n));
}
fx::FlexRoot root(std::vector<fx::FlexKid> kids) {
  fx::FlexRoot r;
  r.node.kids = std::move(kids);
  return r;
}

TEST(ClipGroupLevels, LevelsMirrorTheLayoutWhenThereAreNone) {
  // A row with the slots of three clips; inside it a column with two of them.
  fx::FlexLayout layout;
  // The row holds slots 1, 2 and 3, the column inside it 2 and 3. That makes one level for clip 1
  // and two for clips 2 and 3. Slot 7 sits alone in another root and gets none, and slot 9 belongs
  // to no clip.
  layout.roots = {root({leaf(7)}), root({box({word(1), box({word(2), leaf(3)})}, true), leaf(9)})};
  // Gives new clips for each run, since a run that adds levels would stop the next one from doing
  // anything. The tree is carried by just one of the clips, and not the first.
  auto make_clips = [&] {
    std::vector<Clip> clips = {grouped({}, 1), grouped({}, 2), grouped({}, 3), grouped({}, 7)};
    clips[2].flex->tree = layout;
    return clips;
  };
  std::vector<Clip> clips = make_clips();
  clip::group_levels_from_layout(clips);
  ASSERT_EQ(levels_of(clips[0]).size(), 1u);
  ASSERT_EQ(levels_of(clips[1]).size(), 2u);
  // Whole parts are compared, ids included. Clips in the same container must receive the same
  // part, not two that merely look alike, or they would not be grouped together.
  EXPECT_EQ(clips[1].group->parts, clips[2].group->parts);
  EXPECT_EQ(clips[1].group->parts[0], clips[0].group->parts[0]);
  EXPECT_TRUE(clips[3].group->parts.empty());
  for (const clip::GroupPart& p : clips[1].group->parts) {
    EXPECT_EQ(p.name, "Group");
    EXPECT_TRUE(p.inner);
    EXPECT_FALSE(p.layout);
    EXPECT_EQ(p.id.uuid.bytes[6] >> 4, 4);
  }
  // The same layout is run a second time. The ids of the levels are generated anew, so two groups
  // made from one layout stay apart.
  std::vector<Clip> again = make_clips();
  clip::group_levels_from_layout(again);
  EXPECT_NE(again[1].group->parts[0].id, clips[1].group->parts[0].id);
  EXPECT_NE(again[1].group->parts[1].id, clips[1].group->parts[1].id);

  // Any clip with a level already: nothing changes.
  std::vector<Clip> held = make_clips();
  held[3].group->parts.push_back(clip::GroupPart{kPart, "Old", std::nullopt, false});
  const std::vector<Clip> before = held;
  clip::group_levels_from_layout(held);
  EXPECT_EQ(held, before);

  // A lone container of the picked node is passed through; a clip without a group counts
  // but gets no levels.
  fx::FlexLayout single;
  single.roots = {root({box({box({word(1), word(2)}), word(3)})})};
  std::vector<Clip> through = {grouped({}, 1), grouped({}, 2), grouped({}, 3)};
  through[1].group.reset();
  through[0].flex->tree = single;
  clip::group_levels_from_layout(through);
  // The first clip gets a level though the only other clip in its container has no group: that one
  // still makes it two clips, which is what a container needs. The third lies directly in the
  // passed-through container and so has none.
  EXPECT_EQ(levels_of(through[0]).size(), 1u);
  EXPECT_FALSE(through[1].group);
  EXPECT_TRUE(levels_of(through[2]).empty());

  // Containers that each hold at most one clip's slot add nothing, however deep.
  fx::FlexLayout sparse;
  sparse.roots = {root({box({word(1), box({word(8)})}), box({word(2)})})};
  std::vector<Clip> lone = {grouped({}, 1), grouped({}, 2)};
  lone[0].flex->tree = sparse;
  clip::group_levels_from_layout(lone);
  EXPECT_TRUE(levels_of(lone[0]).empty());
  EXPECT_TRUE(levels_of(lone[1]).empty());

  // No tree, or a tree without nodes: nothing.
  std::vector<Clip> bare = {grouped({}, 1), grouped({}, 2)};
  clip::group_levels_from_layout(bare);
  bare[0].flex->tree = fx::FlexLayout{};
  clip::group_levels_from_layout(bare);
  EXPECT_TRUE(levels_of(bare[0]).empty());
}

// ---- word match and JSON member step ----

TEST(ClipWordMatch, LettersDigitsAndApostrophesLowerCased) {
  // The word as written and the form used for comparing.
  struct Case {
    const char* word;
    const char* normal;
  };
  const Case cases[] = {
      {"Don't,", "don't"}, {"don’t", "dont"}, {"Um...", "um"}, {"UM!", "um"},
      {"3D", "3d"},        {"?!", ""},        {"Ça", "ça"},    {"ΟΔΟΣ.", "οδος"},
      {"ΣΑ", "σα"},        {"İ", "i̇"},        {"½x", "½x"},    {"a b\tc", "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(clip::normalise_word(c.word), c.normal) << c.word;
  // The first argument is already in the normal form, and the second is normalised by the call.
  EXPECT_TRUE(clip::word_matches("um", "Um..."));
  EXPECT_TRUE(clip::word_matches("um", "UM!"));
  EXPECT_FALSE(clip::word_matches("don't", "don’t"));
  EXPECT_TRUE(clip::word_matches("", "?!"));
  EXPECT_FALSE(clip::word_matches("um", ""));
  // The literal is split because a hexadecimal escape takes in all the hexadecimal digits that
  // follow, so the b would otherwise become part of the number.
  EXPECT_EQ(clip::normalise_word("a\xFF"
                                 "b"),
            "ab");  // a stray byte is no character
}

TEST(ClipMemberStep, MissingMembersCompareAsNull) {
  // Static, so the lambda below can reach it without capturing. It is cleared first because it
  // would keep its entries if the test were run again in the same process.
  static std::vector<std::string> seen;
  seen.clear();
  const clip::JsonDiffers differs = [](const json& a, const json& b, std::string_view member) {
    seen.emplace_back(member);
    return a != b;
  };
  const json a = json::parse(R"({"x":1,"n":null})");
  const json b = json::parse(R"({"x":1,"y":2})");
  EXPECT_FALSE(clip::member_differs(a, b, "x", differs));
  EXPECT_FALSE(clip::member_differs(a, b, "n", differs));  // null against missing
  EXPECT_TRUE(clip::member_differs(a, b, "y", differs));
  EXPECT_FALSE(clip::member_differs(a, b, "X", differs));  // keys match byte for byte
  // The comparison is called once for each request, also when the member is missing on both sides,
  // and is told the member's name as it was asked for.
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "n", "y", "X"}));
}

// What the clip is drawn with: the transform's opacity times the fade ramps, which meet when
// the fades overlap. Each ramp is held to 0-1: the time outside the clip is not its business.
TEST(ClipEval, VisibleOpacityIsTheTransformTimesTheFades) {
  struct Case {
    double fade_in, fade_out, at, transform, want;
  };
  // The clip runs from 10 s to 20 s. A fade of 0 is no ramp at all and counts as 1, even outside
  // the clip. With 6 s fades in the middle, both ramps stand at 5/6, so their product is 25/36.
  // Before the start a fade in is held to 0, not taken below it.
  const Case cases[] = {
      {0, 0, 12, 1, 1},      {0, 0, 12, 0.4, 0.4},     {2, 0, 10, 1, 0},   {2, 0, 11, 1, 0.5},
      {2, 0, 11, 0.5, 0.25}, {2, 0, 13, 1, 1},         {0, 2, 19, 1, 0.5}, {0, 2, 21, 1, 0},
      {0, 2, 9, 1, 1},       {6, 6, 15, 1, 25.0 / 36}, {2, 2, 9, 1, 0},
  };
  clip::Clip c;
  c.start = secs(10);
  c.duration = secs(10);
  for (const Case& k : cases) {
    c.fade_in = secs(k.fade_in);
    c.fade_out = secs(k.fade_out);
    c.transform.opacity = static_cast<float>(k.transform);
    EXPECT_NEAR(clip::visible_opacity(c, secs(k.at)), k.want, 1e-6)
        << k.fade_in << " " << k.fade_out << " " << k.at;
    // The second form takes the opacity from the caller, for one who has already evaluated it.
    // Given the same opacity, both have to agree exactly, so no tolerance is used.
    EXPECT_EQ(clip::visible_opacity(c, static_cast<float>(k.transform), secs(k.at)),
              clip::visible_opacity(c, secs(k.at)));
  }
}

}  // namespace
