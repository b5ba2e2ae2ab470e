/*
 * Checks how a clip record is read, written, compared, described by a schema, timed and cut down.
 * JSON goes through three readers (the text itself, a parsed tree, and a content form that keeps
 * key order and repeats), and helpers demand the same value or the same message from them. One
 * clip with its fields moved off their defaults is compared with a stored JSON file and then
 * reused as the starting point of many later tests. The last part works on the clip's timing, with
 * times held as whole microseconds and speed curves laid over the clip's length as 0 to 1. Its
 * expected numbers are worked out by hand, so a change of rule there means working them out again.
 */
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

// Not equal to itself, so a clip holding it differs from its own copy, and a writer that leaves
// out zeros still writes it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The two ends of the microsecond range, which an in-point too large to store is expected to stop
// at.
constexpr std::int64_t kMaxUs = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinUs = std::numeric_limits<std::int64_t>::min();

Time us(std::int64_t v) { return Time{v}; }
// Rounds to the nearest microsecond instead of cutting off, so a decimal such as 0.3 that has no
// exact binary form still gives 300000.
Time secs(double s) { return Time{static_cast<std::int64_t>(std::llround(s * 1e6))}; }

// A text that doesn't parse is recorded as a test failure, but the caller still gets a default id
// and carries on.
template <class I>
I id_of(std::string_view text) {
  // The id type is named by the caller, so one helper serves groups, clips, media, effects and
  // links.
  auto v = I::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(I{});
}

// ---- reading from the three sources ----

template <class T>
struct Reads {
  // Each source keeps its own result, so a test can look at one that fails while another succeeds,
  // as with a repeated key.
  std::expected<T, rec::ReadError> text, tree, content;
};

// Runs the three readers over one text without judging the results; read_same and expect_error do
// that.
template <class T>
Reads<T> read_all(std::string_view text) {
  // Only the text reader runs at once. The other two need a parse first, so they begin as an
  // "unparsed" error, which stays in place if that parse fails and can't be mistaken for a
  // reader's own message.
  Reads<T> r{rec::from_text<T>(text), std::unexpected(rec::ReadError{"unparsed"}),
             std::unexpected(rec::ReadError{"unparsed"})};
  // The tree is moved into the reader and is not used again here.
  if (auto tree = rec::parse_json(text)) r.tree = rec::from_tree<T>(std::move(*tree));
  if (auto content = rec::parse_content(text))
    r.content = rec::from_content<T>(std::move(*content));
  return r;
}

// Use this where the input must be accepted. It compares text with tree and text with content,
// which together cover all three, and returns the text reader's value for further checks.
template <class T>
T read_same(std::string_view text) {
  Reads<T> r = read_all<T>(text);
  // The message after << is evaluated only when the check fails, so error() isn't called on a
  // result that holds a value.
  EXPECT_TRUE(r.text.has_value()) << text << ": " << r.text.error().message;
  EXPECT_TRUE(r.tree.has_value()) << text << ": " << r.tree.error().message;
  EXPECT_TRUE(r.content.has_value()) << text << ": " << r.content.error().message;
  // The checks above don't stop the function, so this return keeps the lines below from reading a
  // value that isn't there. The caller then goes on with a default T.
  if (!r.text || !r.tree || !r.content) return T{};
  EXPECT_EQ(*r.text, *r.tree) << text;
  EXPECT_EQ(*r.text, *r.content) << text;
  return *r.text;
}

// The same message from every source; JSON text adds where it stopped.
template <class T>
void expect_error(std::string_view text, const std::string& message) {
  // The ASSERT lines return from this helper only; the calling test continues with its next case.
  // Each one also guards the error() call after it.
  Reads<T> r = read_all<T>(text);
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message, message) << text;
  ASSERT_FALSE(r.content.has_value()) << text;
  EXPECT_EQ(r.content.error().message, message) << text;
  ASSERT_FALSE(r.text.has_value()) << text;
  // Only the beginning is compared, up to " at line ", so the position itself is left unchecked.
  EXPECT_TRUE(r.text.error().message.starts_with(message + " at line "))
      << text << ": " << r.text.error().message;
}

// Looks beside this source file, not in the working directory, so the tests can be started from
// anywhere as long as the source tree is still in place.
std::string test_file(const std::string& folder, const std::string& name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / folder / name;
  // Binary mode keeps line endings as stored, which matters because the text is compared character
  // by character with the writer's output.
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  std::ostringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  // Takes off one final newline at most. The stored file may end with one, while the writer's text
  // is compared without it.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The keys of a JSON object text in the order written.
std::vector<std::string> keys_in_order(std::string_view text) {
  // Goes through the content form because a parsed tree sorts its keys and would lose the written
  // order.
  std::vector<std::string> keys;
  auto c = rec::parse_content(text);
  EXPECT_TRUE(c.has_value());
  // Text that doesn't parse or isn't an object gives an empty list, which then fails the caller's
  // comparison.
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

// Fixed ids, since the stored JSON file holds the same values. The group and its part are kept
// apart so that records tied to either one can be told from each other.
const GroupId kGroup = id_of<GroupId>("a0000000-0000-4000-8000-000000000001");
const GroupId kPart = id_of<GroupId>("a0000000-0000-4000-8000-000000000002");
const MediaId kMedia = id_of<MediaId>("b0000000-0000-4000-8000-000000000001");
const ClipId kClip = id_of<ClipId>("c0000000-0000-4000-8000-000000000001");
// Stands for another clip: the follow target, the parent and the matte source of the full clip all
// point to it.
const ClipId kOther = id_of<ClipId>("c0000000-0000-4000-8000-000000000002");

// Must stay equal to fixtures/clip_full.json, so a new or changed field here needs the same change
// in that file. For optional fields it is often enough to hold a default value, because present
// already differs from absent.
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
  // Each point is position, speed and slope. Both slopes are given, so none has to be filled in
  // when the clip's time map builds its table.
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
  // Two keys with different times and values, which lets the equality test swap them and see that
  // order counts.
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
  // Tied to the part, not to the group, so the test on retaining group records also covers a
  // record that belongs only to a part.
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
  // The part must be listed here, or the drawn mask tied to it would be dropped as belonging to no
  // known group.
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
  // Compares the stored file with the clip built in code, through all three readers; the next
  // check goes the other way and wants the pretty text to match exactly.
  EXPECT_EQ(read_same<Clip>(pretty), full);
  EXPECT_EQ(rec::to_text(full, rec::Style::pretty), pretty);
  // If the compact text failed to read, the default clip from value_or would differ from the full
  // one, so the failure still shows.
  EXPECT_EQ(rec::from_text<Clip>(rec::to_text(full)).value_or(Clip{}), full);
  // Every one of the 86 keys is written, in declaration order.
  const auto& fields = rec::ops<Clip>()->record().fields;
  // The count is fixed on purpose: adding a field fails here until the full clip, the stored file
  // and the other uses of 86 are brought up to date.
  ASSERT_EQ(fields.size(), 86u);
  std::vector<std::string> declared;
  for (const auto& f : fields) declared.emplace_back(f.key);
  EXPECT_EQ(keys_in_order(pretty), declared);
  // Every field is away from its default: none can be left out, and each counts for equality.
  for (const rec::FieldDesc& f : fields) {
    // A fresh copy for each field, so exactly one differs from the full clip at a time.
    Clip changed = full;
    // The field is reached through its descriptor, by the address that access gives inside the
    // copy. A field added to the record is therefore tested without a line of its own.
    f.ops->assign_default(f.access(&changed));
    EXPECT_NE(changed, full) << f.key;
  }
  // The tree keeps the same values, its keys sorted.
  const json tree = rec::to_tree(full);
  // All the keys being present shows that the tree writer left nothing out; reading it back then
  // checks the values.
  EXPECT_EQ(tree.size(), 86u);
  auto back = rec::from_tree<Clip>(tree);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, full);
}


// ---- the JSON form ----

std::string make_text() {
  // Clip::make gives a new id on each call, so the id is replaced with a fixed one to make the
  // text the same every time.
  Clip c = Clip::make(ClipKind::Title, TrackKind::Titles, secs(2), secs(3));
  c.id = kClip;
  return rec::to_text(c);
}

// A fresh tree on each call, which tests can erase from or add to without touching one another.
json make_tree() { return json::parse(make_text()); }

TEST(ClipMake, WritesExactlyTheThirteenKeysAndReadsBack) {
  // Two clips from equal arguments, needed only to show that their ids differ.
  const Clip a = Clip::make(ClipKind::Title, TrackKind::Titles, secs(2), secs(3));
  const Clip b = Clip::make(ClipKind::Title, TrackKind::Titles, secs(2), secs(3));
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.id.uuid.bytes[6] >> 4, 4);      // version 4
  EXPECT_EQ(a.id.uuid.bytes[8] & 0xC0, 0x80);  // RFC variant
  const std::string text = rec::to_text(a, rec::Style::pretty);
  // Compared in order as well as by name. The media id and the label are written even though they
  // hold nothing, as the null checks below show.
  EXPECT_EQ(keys_in_order(text),
            (std::vector<std::string>{"id", "kind", "track", "lane_index", "media_id", "start",
                                      "duration", "source_in", "speed", "volume", "muted", "label",
                                      "transform"}));
  const json tree = json::parse(text);
  EXPECT_TRUE(tree["media_id"].is_null());
  EXPECT_TRUE(tree["label"].is_null());
  // Times are written as whole microseconds, so 2 seconds becomes 2000000.
  EXPECT_EQ(tree["start"], 2000000);
  EXPECT_EQ(tree["speed"], 1.0);
  EXPECT_EQ(tree["transform"], rec::to_tree(clip::Transform{}));
  EXPECT_EQ(read_same<Clip>(text), a);
  // Everything else at the defaults the reader gives absent keys.
  Clip expected;
  // Copied over because it is made anew for each clip and could not be predicted; the other fields
  // set here are the arguments given to make.
  expected.id = a.id;
  expected.kind = ClipKind::Title;
  expected.track = TrackKind::Titles;
  expected.start = secs(2);
  expected.duration = secs(3);
  EXPECT_EQ(a, expected);
}

TEST(ClipReader, EachRequiredKeyIsMissedByName) {
  // Eleven of the thirteen written keys. The other two, media_id and label, may be absent and are
  // tried at the end of this test.
  const char* required[] = {"id",       "kind",      "track", "lane_index", "start",    "duration",
                            "source_in", "speed",    "volume", "muted",     "transform"};
  for (const char* k : required) {
    // Rebuilt on each pass so that only the key under test is missing.
    json t = make_tree();
    t.erase(k);
    expect_error<Clip>(rec::dump_json(t), rec::msg::missing_field(k));
  }
  // Of two missing keys the first in declaration order is named, whatever the order given.
  json t = make_tree();
  // Erased in the opposite of declaration order, so the expected "id" can't come from the order of
  // erasing.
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
  // Writing the clip gives the starting text again, so an absent key and a null one end up as the
  // same value.
  EXPECT_EQ(rec::to_text(c), make_text());
}

TEST(ClipReader, UnknownKeysAreSkippedWhateverTheyHold) {
  json t = make_tree();
  // Names must match exactly. If capitals or a trailing space were ignored, the first of these
  // would turn the title into broll and the second would fail on a number.
  t["Kind"] = "broll";
  t["kind "] = 5;
  // Deep nesting checks that the reader steps over a whole unknown value and picks up again at the
  // right place.
  t["extra"] = json::parse(R"({"a":[[[{"b":[1,2,{"c":null}]}]]],"d":"e"})");
  EXPECT_EQ(rec::to_text(read_same<Clip>(rec::dump_json(t))), make_text());
}

TEST(ClipReader, RepeatedKeyIsRefusedWhereTheInputStillHoldsIt) {
  std::string text = make_text();
  // Position 1 is just after the opening brace, so "caption" comes first and the clip's own
  // "title" second.
  text.insert(1, R"("kind":"caption",)");
  const Reads<Clip> r = read_all<Clip>(text);
  ASSERT_FALSE(r.text);
  EXPECT_TRUE(r.text.error().message.starts_with(rec::msg::duplicate_field("kind") + " at line"))
      << r.text.error().message;
  ASSERT_FALSE(r.content);
  EXPECT_EQ(r.content.error().message, rec::msg::duplicate_field("kind"));
  // Building the tree has already merged the two keys, so its reader has nothing to refuse.
  ASSERT_TRUE(r.tree) << r.tree.error().message;  // the tree kept the last one
  EXPECT_EQ(r.tree->kind, ClipKind::Title);
}

TEST(ClipReader, WrongValuesFailWithTheReadersTexts) {
  // Replaces a single value in an otherwise valid clip, so the error can only come from that key.
  const auto with = [](const char* key, const json& value) {
    json t = make_tree();
    t[key] = value;
    return rec::dump_json(t);
  };
  // A default applies to a missing key only, never to null.
  {
    const std::string text = with("duck", nullptr);
    const Reads<Clip> r = read_all<Clip>(text);
    // Checked by hand because expect_error wants one message for all sources, while null is worded
    // differently by the tree reader and the content reader.
    ASSERT_FALSE(r.tree);
    EXPECT_EQ(r.tree.error().message, rec::msg::invalid_type(rec::msg::found_null, "f32"));
    ASSERT_FALSE(r.content);
    EXPECT_EQ(r.content.error().message,
              rec::msg::invalid_type(rec::msg::found_unit_value, "f32"));
    ASSERT_FALSE(r.text);
  }
  expect_error<Clip>(with("keyframes", json::parse("[5]")),
                     rec::msg::invalid_type("integer `5`", "struct Keyframe"));
  // The largest u16 is 65535, so 70000 is a valid integer that doesn't fit.
  expect_error<Clip>(with("lane_index", 70000),
                     rec::msg::invalid_value("integer `70000`", "u16"));
  // A whole number written as 1.0 is still refused for a time; nothing is converted quietly.
  expect_error<Clip>(with("start", 1.0), rec::msg::invalid_type("floating point `1.0`", "i64"));
  expect_error<Clip>(with("muted", 0), rec::msg::invalid_type("integer `0`", "a boolean"));
  expect_error<Clip>(with("pivot", json::parse("[1]")),
                     rec::msg::invalid_length(1, "an array of length 2"));
  // Kinds and tracks have separate names: "titles" is no kind, and "title" below is no track.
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
  json array = json::array();
  // Takes the values from the content form, whose order is that of the file and so of the
  // declaration. Taking them from a tree would give them in alphabetical order and put them in the
  // wrong fields.
  for (const auto& [k, v] : std::get<rec::ContentMap>(c->v)) array.push_back(rec::content_to_tree(v));
  ASSERT_EQ(array.size(), 86u);
  EXPECT_EQ(read_same<Clip>(rec::dump_json(array)), full);

  json longer = array;
  // One element more than there are fields, hence the 87 in the message.
  longer.push_back(0);
  auto tree = rec::from_tree<Clip>(longer);
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error().message, rec::msg::invalid_length(87, "fewer elements in array"));
  EXPECT_FALSE(rec::from_text<Clip>(rec::dump_json(longer)));

  // The skeleton may be left out; the id may not.
  expect_error<Clip>("[null]", rec::msg::invalid_length(1, "struct Clip with 86 elements"));
}

TEST(ClipWriter, AmountsAtExactlyZeroAndDefaultsAreLeftOut) {
  struct Case {
    // The key looked for in the written object, a change made to a fresh clip, and whether the key
    // should then appear.
    const char* key;
    void (*set)(Clip&);
    bool written;
  };
  // Zero is tested exactly: -0.0 equals 0 and is left out, while 1e-9 and not-a-number don't equal
  // it and are written. The rule depends on the field, though: lens_correction set to 0 is
  // written, while duck at 0 is not.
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
    // Starts again from a new clip each time, so an earlier case can't add a key to a later one.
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
  // The content is held inside the clip by value in effect: the copy has its own shape, and the
  // original keeps its red fill.
  EXPECT_NE(copy, full);
  EXPECT_EQ(std::get<clip::ShapeContent>(*full.content).fill, "#FF0000");

  Clip swapped = full;
  // The same keyframes in another order make a different clip, so code that reorders them changes
  // the clip even if it plays alike.
  std::swap(swapped.keyframes[0], swapped.keyframes[1]);
  EXPECT_NE(swapped, full);

  Clip nan = full;
  nan.transform.rotation = kNaN;
  // An exact copy, yet unequal, because not-a-number differs from itself. Code that uses equality
  // to detect changes will see one here each time.
  const Clip nan_copy = nan;
  EXPECT_NE(nan_copy, nan);

  Clip zero = full;
  zero.transform.rotation = -0.0f;
  EXPECT_EQ(zero, full);

  Clip empty_grade = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, {}, secs(1));
  // Copied, not made again, so both share one id and the grade is the only difference.
  Clip default_grade = empty_grade;
  default_grade.grade = clip::ColorGrade{};
  EXPECT_NE(empty_grade, default_grade);

  Keyframe stored = key(AnimProp::X, 5, 0.5f, anim::easing::CubicBezier{0.1f, 0, 0.2f, 1});
  Keyframe unlocked = stored;
  // Set after the copy above was taken, so the two keyframes differ in nothing but the lock.
  stored.locked = true;
  const std::vector<Keyframe> keys = {key(AnimProp::Y, 0, 0), stored};
  // The search wants a keyframe equal in all its parts; the same property and time with another
  // lock state or easing curve doesn't count.
  EXPECT_TRUE(clip::holds_keyframe(keys, stored));
  EXPECT_FALSE(clip::holds_keyframe(keys, unlocked));
  Keyframe other_curve = stored;
  other_curve.easing = anim::easing::CubicBezier{0.1f, 0, 0.3f, 1};
  EXPECT_FALSE(clip::holds_keyframe(keys, other_curve));
  EXPECT_FALSE(clip::holds_keyframe({}, stored));
}

TEST(ClipMediaShot, SettingsCopyAndRestoreTheSevenVisualParts) {
  const Clip full = full_clip();
  // Taken before anything is changed, so it can put the full clip back at the end.
  const clip::MediaShotSettings s = clip::media_shot_settings_of(full);
  EXPECT_EQ(s.transform, full.transform);
  EXPECT_EQ(s.keyframes, full.keyframes);
  EXPECT_EQ(s.expressions, full.expressions);
  EXPECT_EQ(s.frame, full.frame);
  EXPECT_EQ(s.content, full.content);
  EXPECT_EQ(s.crop, full.crop);
  EXPECT_EQ(s.fit, full.fit);

  Clip other = full;
  // Default settings overwrite as well: parts that are empty in the settings are cleared in the
  // clip, not kept.
  clip::apply_media_shot_settings(other, clip::MediaShotSettings{});
  EXPECT_FALSE(other.frame);
  EXPECT_FALSE(other.content);
  EXPECT_FALSE(other.crop);
  EXPECT_TRUE(other.keyframes.empty());
  EXPECT_EQ(other.transform, clip::Transform{});
  EXPECT_EQ(other.label, full.label);  // the rest stays
  clip::apply_media_shot_settings(other, s);
  // Full equality shows that the settings carry everything that applying them replaces, and that
  // no other field was disturbed.
  EXPECT_EQ(other, full);
}

TEST(ClipBackdropKey, TheDefaultGreenOnlyWhenKeyingABackdrop) {
  Clip c = Clip::make(ClipKind::CameraVideo, TrackKind::Camera, {}, secs(1));
  // Two conditions must hold, the removal switched on and its kind set to backdrop. The steps
  // below turn them on one at a time and then switch the first off again.
  EXPECT_FALSE(clip::backdrop_key_in_use(c));
  c.remove_background = true;
  EXPECT_FALSE(clip::backdrop_key_in_use(c));  // by subject
  c.remove_kind = clip::RemoveKind::backdrop;
  const auto key = clip::backdrop_key_in_use(c);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->color, "#00C853");
  EXPECT_EQ(key->similarity, 0.4f);
  EXPECT_EQ(key->softness, 0.15f);
  EXPECT_EQ(key->spill, 0.25f);
  c.backdrop = clip::BackdropKey{"#0000FF", 0.3f, 0.1f, 0.2f};
  // The clip's own key replaces the default as a whole. Even so, it isn't returned once removal is
  // switched off.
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
    // The kind the clip has after the move, or none where the track refuses it.
    std::optional<K> result;
  };
  // A kind already allowed on the track stays as it is, as with Broll on Screen; otherwise a
  // related kind may take over, as when CameraVideo becomes ScreenVideo there. FreezeFrame shows
  // the limit: it stays on Broll but is refused on Camera instead of turning into CameraVideo.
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
  // The casts rely on the values running from 0 without gaps, 18 kinds by 14 tracks. A new kind or
  // track needs these limits raised.
  for (int k = 0; k < 18; ++k) {
    bool placed = false;
    for (int t = 0; t < 14; ++t) {
      const bool b = clip::belongs_on(static_cast<K>(k), static_cast<T>(t));
      // Adds 1 for a pair that belongs together and 0 otherwise.
      belonging += b;
      placed = placed || b;
    }
    EXPECT_TRUE(placed) << k;
  }
  // With at least one track for each of the 18 kinds, 20 pairs leave just two beyond that minimum.
  EXPECT_EQ(belonging, 20);
}

TEST(ClipKindForTrack, MessagesPrintTheDisplayNames) {
  EXPECT_EQ(clip::kind_refused_text(ClipKind::Music, TrackKind::InteractionSounds),
            "a Music clip can't go on InteractionSounds");
  EXPECT_EQ(clip::kind_not_on_track_text(ClipKind::FreezeFrame, TrackKind::Camera),
            "a FreezeFrame clip can't go on the Camera track");
  // Listed in the order of the enumeration, since the index is cast straight to a track. Inserting
  // a value in the middle shifts the names after it.
  const char* tracks[] = {"Screen",      "Camera",       "Broll",  "Titles",      "Captions",
                          "Images",      "Shapes",       "Effects", "Microphone", "SystemAudio",
                          "Music",       "SoundEffects", "InteractionSounds", "Group"};
  for (int t = 0; t < 14; ++t) EXPECT_EQ(clip::display_name(static_cast<TrackKind>(t)), tracks[t]);
  const char* kinds[] = {"ScreenVideo", "CameraVideo", "Broll",   "FreezeFrame",     "Title",
                         "Caption",     "Image",       "Overlay", "Shape",           "Path",
                         "Effect",      "Layout",      "MicrophoneAudio", "SystemAudio", "Music",
                         "SoundEffect", "InteractionSound", "Group"};
  for (int k = 0; k < 18; ++k) EXPECT_EQ(clip::display_name(static_cast<ClipKind>(k)), kinds[k]);
}

// ---- the schema ----

TEST(ClipSchema, MatchesTheGoldenFile) {
  json schema = rec::root_schema<Clip>();
  // Every reference resolves; the golden keeps the definitions of this header's own types.
  const json defs = schema["$defs"];
  std::vector<std::string> refs;
  // The lambda is handed to itself as the first argument, because it has no name it could call
  // itself by.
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
    // Must hold before the next line, which cuts off these 8 characters to get the bare definition
    // name.
    ASSERT_TRUE(r.starts_with("#/$defs/")) << r;
    EXPECT_TRUE(defs.contains(r.substr(8))) << r;
  }
  json own = schema;
  // Only the two enumerations are kept, so a change to a type defined elsewhere, such as the
  // transform, doesn't alter the golden comparison.
  own["$defs"] = json{{"ClipKind", defs["ClipKind"]}, {"TrackKind", defs["TrackKind"]}};
  auto golden = rec::parse_json(test_file("golden", "clip_schema.json"));
  ASSERT_TRUE(golden) << golden.error().message;
  EXPECT_TRUE(rec::json_equal(own, *golden)) << rec::dump_json(own, rec::Style::pretty);

  // The same eleven keys that the reader refuses to do without.
  EXPECT_EQ(schema["required"],
            json::parse(R"(["id","kind","track","lane_index","start","duration","source_in",
                            "speed","volume","muted","transform"])"));
  EXPECT_EQ(schema["properties"].size(), 86u);
  // Defaults are applied by the reader but not announced in the schema.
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
  const auto types = clip::clip_types();
  ASSERT_EQ(types.size(), 3u);
  // The order is part of the check: the two enumerations first, then the record.
  EXPECT_EQ(types[0], rec::ops<ClipKind>());
  EXPECT_EQ(types[1], rec::ops<TrackKind>());
  EXPECT_EQ(types[2], rec::ops<Clip>());
  EXPECT_EQ(rec::ops<ClipKind>()->enumeration().values.size(), 18u);
  EXPECT_EQ(rec::ops<TrackKind>()->enumeration().values.size(), 14u);
}


// ---- the time map and cutting a clip down ----

sc::SpeedCurve curve_of(std::vector<sc::SpeedPoint> points) {
  // The preset stays unset, which matters where a cut is expected to leave it so.
  sc::SpeedCurve c;
  c.points = std::move(points);
  return c;
}

TEST(ClipTimeMap, TakesTheClipsTimingWithoutEdgeRamps) {
  Clip c = full_clip();
  // Frozen comes from the kind alone here; switching to Broll below clears it with the other
  // fields unchanged.
  c.kind = ClipKind::FreezeFrame;
  const timing::TimeMap m = c.time_map();
  EXPECT_EQ(m.start, c.start);
  EXPECT_EQ(m.duration, c.duration);
  EXPECT_EQ(m.source_in, c.source_in);
  // The clip's own speed. The curve isn't mixed into it but sits in the table, and the two are
  // multiplied when offsets are worked out.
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
    // Spreads the points evenly from 0 to 1. A single point is put at 0, since dividing by n - 1
    // would divide by zero.
    for (std::size_t i = 0; i < n; ++i)
      curve.points.push_back({n == 1 ? 0.0f : float(i) / float(n - 1), 2, std::nullopt});
    c.speed_curve = curve;
    EXPECT_FALSE(c.time_map().table) << n;
  }
  c.speed_curve.reset();
  EXPECT_FALSE(c.time_map().table);
}

TEST(ClipTimeMap, OffsetsThroughTheSpeedAndTheCurve) {
  timing::TimeMap plain;
  plain.duration = secs(2);
  plain.speed = 1.5;
  // At speed 1.5, one second on the timeline uses 1.5 seconds of source. Offsets before the clip's
  // start follow the same line.
  EXPECT_EQ(timing::source_offset(plain, 1e6), 1.5e6);
  EXPECT_EQ(timing::source_offset(plain, -2e6), -3e6);
  EXPECT_EQ(timing::timeline_offset(plain, 3e6), 2e6);
  // Going back to the timeline divides by the speed, so zero is raised to 0.01 first: 1 / 0.01
  // gives 100.
  plain.speed = 0;
  EXPECT_EQ(timing::timeline_offset(plain, 1.0), 100.0);  // at least 0.01

  // Speeds 1 to 3 along a straight ramp: the source runs u + u² of the clip's length.
  timing::TimeMap ramp;
  ramp.duration = secs(2);
  // The slope of 2 at both ends equals the rise from 1 to 3, which makes the ramp a straight line
  // instead of an S shape.
  ramp.table = timing::speed_table(curve_of({{0, 1, 2.0f}, {1, 3, 2.0f}}));
  ASSERT_TRUE(ramp.table);
  struct Case {
    double offset, source;
  };
  // With a length of 2 s, an offset of 1 s is u = 0.5, and 0.5 + 0.25 = 0.75 of 2 s gives 1.5 s.
  // Outside the clip the end speeds carry on: 3 s is 4 s of source plus 1 s at speed 3, and -1 s
  // runs at speed 1.
  const Case cases[] = {
      {0, 0}, {1e6, 1.5e6}, {2e6, 4e6}, {0.5e6, 0.625e6}, {3e6, 7e6}, {-1e6, -1e6},
  };
  // Each case is tried in both directions, so the two functions must undo each other, also outside
  // the clip.
  for (const Case& k : cases) {
    EXPECT_NEAR(timing::source_offset(ramp, k.offset), k.source, 1e-3) << k.offset;
    EXPECT_NEAR(timing::timeline_offset(ramp, k.source), k.offset, 1e-3) << k.source;
  }
  // The clip's speed multiplies the curve's result: 1.5 s of source at the middle becomes 3 s.
  ramp.speed = 2;
  EXPECT_NEAR(timing::source_offset(ramp, 1e6), 3e6, 1e-3);
  EXPECT_NEAR(timing::timeline_offset(ramp, 3e6), 1e6, 1e-3);

  // Unset slopes are filled; a stopped point still moves at the slowest speed.
  const auto flat = timing::speed_table(curve_of({{0, 2, std::nullopt}, {1, 2, std::nullopt}}));
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->slope, (std::vector<double>{0, 0}));
  // The integral's last entry is the average speed over the whole clip, here a steady 2.
  EXPECT_NEAR(flat->integral.back(), 2, 1e-12);
  const auto stopped = timing::speed_table(curve_of({{0, 0, 0.0f}, {1, 0, 0.0f}}));
  // A curve stopped throughout still adds up to 0.001 and not 0, so the source keeps moving
  // forward and an offset can be traced back.
  EXPECT_NEAR(stopped->integral.back(), 0.001, 1e-9);
}

TEST(ClipTimeMap, FillSlopesIsMonotone) {
  sc::SpeedCurve c = curve_of({{0, 1, std::nullopt},
                               {0.5f, 2, std::nullopt},
                               {0.75f, 1, std::nullopt},
                               {1, 1, 5.0f}});
  timing::fill_slopes(c);
  EXPECT_EQ(c.points[0].slope, 0.0f);   // an end
  // The speed falls from 2 to 1 before this point and is level after it. Any slope but zero would
  // carry the curve past 1 on one side.
  EXPECT_EQ(c.points[2].slope, 0.0f);   // the secants turn round
  EXPECT_EQ(c.points[3].slope, 5.0f);   // given, kept
  // Rising on both sides, so the middle point gets a slope of its own: 3 / 1.125, about 2.67,
  // which lies between the two secants and nearer the gentler one.
  c = curve_of({{0, 1, std::nullopt}, {0.5f, 2, std::nullopt}, {1, 4, std::nullopt}});
  timing::fill_slopes(c);
  // h = 0.5 both sides, secants 2 and 4: (w1 + w2) / (w1/2 + w2/4) with w1 = w2 = 1.5.
  EXPECT_NEAR(*c.points[1].slope, 3.0f / (0.75f + 0.375f), 1e-6f);
}

// Ten seconds long, starting at 10 s on the timeline and at 1 s in the source; the expected
// in-points are counted from that 1 s.
Clip cut_clip(float speed, bool reverse = false) {
  Clip c = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, secs(10), secs(10));
  c.source_in = secs(1);
  c.speed = speed;
  c.reverse = reverse;
  return c;
}

TEST(ClipKeepPart, MovesTheInPointAndKeepsTheStart) {
  struct Case {
    const char* name;
    Clip clip;
    Time offset, duration;
    // Wrapping takes effect only with a looped clip and a media length; the cases below leave out
    // one of these at a time.
    bool wrap;
    Time media;
    Time source_in;
  };
  Clip looped = cut_clip(1);
  looped.looped = true;
  looped.duration = secs(40);
  looped.source_in = secs(8);
  // An in-point of -3 s must wrap to 7 s in media 10 s long. A plain remainder would leave it at
  // -3.
  Clip before_zero = looped;
  before_zero.source_in = secs(-3);
  // Forward, the in-point moves by offset times speed: 1 + 2 × 2 = 5. Reversed, it moves by what
  // is cut off the end, 10 - 2 - 3 = 5 s, giving 6 at speed 1 and 11 at speed 2. Looped, 8 + 25 =
  // 33 wraps to 3 in media of 10 s.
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
    // The part stays at the old start even though its offset was not zero, so a caller that wants
    // it elsewhere has to move it.
    EXPECT_EQ(c.start, k.clip.start);
  }
}

TEST(ClipKeepPart, RoundsHalvesAwayAndSaturates) {
  struct Case {
    float speed;
    std::int64_t offset;
    std::int64_t source_in;
  };
  // With the in-point at zero, the result is just offset times speed, rounded. Products beyond the
  // 64-bit range stop at its ends.
  const Case cases[] = {
      {0.5f, 3, 2},          // 1.5
      {0.5f, -3, -2},        // -1.5
      {0.5f, 1, 1},          // 0.5
      {kNaN, 1000, 0},       // not a number
      {1e30f, 1000000, kMaxUs},
      {-1e30f, 1000000, kMinUs},
  };
  for (const Case& k : cases) {
    Clip c = cut_clip(k.speed);
    c.source_in = {};
    c.keep_part(us(k.offset), secs(1), false, {});
    EXPECT_EQ(c.source_in.us, k.source_in) << k.speed << " " << k.offset;
  }
}

TEST(ClipKeepPart, FlatCurveFoldsIntoTheSpeed) {
  // Speed 2 over the first half, rising to 4 over the second.
  const sc::SpeedCurve curve = curve_of({{0, 2, 0.0f}, {0.5f, 2, 0.0f}, {1, 4, 0.0f}});
  Clip c = cut_clip(1.5f);
  c.speed_curve = curve;
  // Keeps the first half, where the curve is level at 2. The curve is dropped and the speed
  // becomes 1.5 × 2 = 3, so the part plays as before.
  c.keep_part(secs(0), secs(5), false, {});
  EXPECT_FALSE(c.speed_curve);
  EXPECT_EQ(c.speed, 3.0f);
  // Nothing was cut from the front, so the in-point stays where it was.
  EXPECT_EQ(c.source_in, secs(1));

  // The rising half keeps a curve, cut to its own length.
  c = cut_clip(1.5f);
  c.speed_curve = curve;
  // Set so the test can see the preset change: a cut curve no longer has the named shape.
  c.speed_curve->preset = sc::SpeedPreset::Hero;
  c.keep_part(secs(5), secs(5), false, {});
  ASSERT_TRUE(c.speed_curve);
  EXPECT_EQ(c.speed, 1.5f);
  EXPECT_EQ(c.speed_curve->preset, sc::SpeedPreset::Custom);
  ASSERT_EQ(c.speed_curve->points.size(), 2u);
  // The kept points are spread over the new length, so the old 0.5 becomes 0 and the old 1 stays
  // 1. Their speeds don't change.
  EXPECT_EQ(c.speed_curve->points[0].at, 0.0f);
  EXPECT_EQ(c.speed_curve->points[0].speed, 2.0f);
  EXPECT_EQ(c.speed_curve->points[1].at, 1.0f);
  EXPECT_EQ(c.speed_curve->points[1].speed, 4.0f);
  // In-point: 1 s + the first half's 5 s at 2 × 1.5.
  EXPECT_EQ(c.source_in, secs(16));

  // Cut from the middle of a ramp: end speeds and slopes taken there, slopes scaled.
  c = cut_clip(1);
  c.speed_curve = curve_of({{0, 1, 2.0f}, {0.5f, 2, 2.0f}, {1, 3, 2.0f}});
  // Keeps 0.25 to 0.75 of the clip. On this straight ramp the speeds there are 1.5 and 2.5, and
  // the middle point lands at (0.5 - 0.25) / 0.5 = 0.5. Half the length means each slope of 2
  // becomes 1.
  c.keep_part(secs(2.5), secs(5), false, {});
  ASSERT_TRUE(c.speed_curve);
  // A curve without a preset stays without one; it isn't marked Custom by the cut.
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

TEST(ClipRetainGroupRecords, KeepsTheGroupAndItsPartsOnly) {
  // Belongs to neither the group nor a part, so its records are the ones that must go.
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
  // The stranger sits at both ends and the others are out of the group's own order, so the checks
  // below also show that those kept stay in the order they had.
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
  // Its record names the part, and it remains because parts count as well as the group itself.
  EXPECT_EQ(c.group_drawn_masks.size(), 1u);
  EXPECT_EQ(c.group_multicams.size(), 1u);

  // Without a group there is nothing for a record to belong to, so all four lists are emptied.
  c.group.reset();
  c.retain_group_records();
  EXPECT_TRUE(c.group_motions.empty());
  EXPECT_TRUE(c.group_masks.empty());
  EXPECT_TRUE(c.group_drawn_masks.empty());
  EXPECT_TRUE(c.group_multicams.empty());
}

}  // namespace
