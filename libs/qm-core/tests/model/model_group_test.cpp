/*
 * Pins down how the group records of the clip model are read from JSON, written back and described
 * by their schemas, and how ClipGroup's own operations behave. Sample text goes through helpers of
 * the test support header, which read it from three sources: the text itself, buffered content and
 * a parsed tree. Accepted input is compared as a value, refused input mostly by its exact message.
 * nested() is the sample behind the membership tests, and rich_group() extends it for the
 * clip_group fixture, so a change to it reaches both. The tests share just constants and builders,
 * so their order does not matter.
 */
#include <cmath>
#include <array>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/group.hpp"
#include "qm/core/model/clip/group_motion.hpp"
#include "qm/core/model/clip/preset_ref.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace model_group_test {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace msg = qm_core::rec::msg;
namespace clip = qm_core::model::clip;
namespace animation = qm_core::model::animation;
namespace mask = qm_core::model::mask;
using json = nlohmann::json;
using qm_core::ClipId;
using qm_core::GroupId;
using qm_core::MediaId;
using qm_core::Time;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Precondition: the text is a well-formed id, because the parse result is dereferenced with no
// check. It must stay above the constants below, which call it while the static data is set up,
// before a test body runs.
GroupId gid(std::string_view text) { return *GroupId::parse(text); }
// The four ids have fixed roles: kG is the outer group, kCard and kTitle are its two parts in
// nested(), and kOther is in neither place, which makes it the id for lookups that must find
// nothing. They have to differ, or a lookup could hit the wrong level.
const GroupId kG = gid("6f1c2d3e-4a5b-4c6d-8e7f-101112131415");
const GroupId kCard = gid("7a2b3c4d-5e6f-4a1b-9c2d-202122232425");
const GroupId kTitle = gid("8b3c4d5e-6f7a-4b2c-8d3e-303132333435");
const GroupId kOther = gid("9c4d5e6f-7a8b-4c3d-9e4f-404142434445");

// ---- written forms ----

TEST(GroupRecords, WriterLeavesOutWhatIsUnset) {
  // The required keys are written, while an empty parts list, a missing layout, an unset copy_of
  // and a false scale_contents leave no key. The whole text is compared, so key order counts too.
  clip::ClipGroup bare{.id = kG, .name = "Shot"};
  EXPECT_EQ(rec::to_text(bare), R"({"id":"6f1c2d3e-4a5b-4c6d-8e7f-101112131415","name":"Shot"})");

  clip::GroupPart part{.id = kCard, .name = "Card 3"};
  EXPECT_EQ(rec::to_text(part), R"({"id":"7a2b3c4d-5e6f-4a1b-9c2d-202122232425","name":"Card 3"})");

  // Eight layout keys are written even at their defaults, so they are kept in one string and the
  // optional ones are added after it. With clip set to true the text gains one more key before the
  // closing brace; with false that key is absent.
  const std::string layout_defaults =
      R"("direction":"column","gap":0,"padding":0,"between":false,"frame":"hug","wrap":false,)"
      R"("align":"start","justify":"start")";
  EXPECT_EQ(rec::to_text(clip::GroupLayout{}), "{" + layout_defaults + "}");
  EXPECT_EQ(rec::to_text(clip::GroupLayout{.clip = true}),
            "{" + layout_defaults + R"(,"clip":true})");

  EXPECT_EQ(rec::to_text(clip::GroupBackground{.fill = "#112233"}),
            R"({"fill":"#112233","stroke_width":0,"radius":0})");
  EXPECT_EQ(rec::to_text(clip::LayerSizing{}),
            R"({"width":"fixed","height":"fixed","long_words":"shrink"})");
  EXPECT_EQ(
      rec::to_text(clip::LayerSizing{.absolute = true, .max_height = 400}),
      R"({"absolute":true,"width":"fixed","height":"fixed","long_words":"shrink","max_height":400})");
  EXPECT_EQ(rec::to_text(clip::ClipPin{}), R"({"x":"stretch","y":"stretch"})");
}

// An absent key and an absent array position both mean the default, so {} and [] give the same
// value as a default-constructed record. That works for records with no required field;
// GroupBackground needs its fill, which is why its array form here has one element.
TEST(GroupRecords, EmptyObjectsReadAsTheDefaults) {
  EXPECT_EQ(read_same<clip::GroupLayout>("{}"), clip::GroupLayout{});
  EXPECT_EQ(read_same<clip::GroupLayout>(rec::to_text(clip::GroupLayout{})), clip::GroupLayout{});
  EXPECT_EQ(read_same<clip::LayerSizing>("{}"), clip::LayerSizing{});
  const auto pin = read_same<clip::ClipPin>("{}");
  EXPECT_EQ(pin.x, clip::PinX::stretch);
  EXPECT_EQ(pin.y, clip::PinY::stretch);
  EXPECT_EQ(read_same<clip::ClipPin>("[]"), clip::ClipPin{});
  EXPECT_EQ(read_same<clip::GroupLayout>("[]"), clip::GroupLayout{});

  const auto part = read_same<clip::GroupPart>(
      R"({"id":"7a2b3c4d-5e6f-4a1b-9c2d-202122232425","name":"Card 3"})");
  EXPECT_EQ(part, (clip::GroupPart{.id = kCard, .name = "Card 3"}));

  const auto bg = read_same<clip::GroupBackground>(R"({"fill":"#FF0000"})");
  EXPECT_EQ(bg, clip::GroupBackground{.fill = "#FF0000"});
  EXPECT_EQ(read_same<clip::GroupBackground>(R"(["#FF0000"])"), bg);
}

// Gaps, paddings and sizes of a layout are signed, so negative numbers must come through
// unchanged, neither clamped nor refused. The limits in LayerSizing are unsigned 16-bit, and 0 and
// 65535 are the two ends of that range.
TEST(GroupRecords, NumbersAndSidesKeepTheirKinds) {
  const auto l = read_same<clip::GroupLayout>(
      R"({"gap":-12,"padding":-4,"padding_y":-2,"width":-300,"height":-1,"padding_sides":[8,16,8,16]})");
  EXPECT_EQ(l.gap, -12);
  EXPECT_EQ(l.padding, -4);
  EXPECT_EQ(l.padding_y, -2);
  EXPECT_EQ(l.width, -300);
  EXPECT_EQ(l.height, -1);
  ASSERT_TRUE(l.padding_sides);
  EXPECT_EQ(*l.padding_sides,
            (std::array<std::int32_t, 4>{8, 16, 8, 16}));  // top right bottom left

  const auto s = read_same<clip::LayerSizing>(
      R"({"min_width":0,"max_width":65535,"min_height":10,"max_height":20})");
  EXPECT_EQ(s.min_width, 0);
  EXPECT_EQ(s.max_width, 65535);
}

// Names are matched exactly, letter case included. A number must have the kind the field wants:
// 1.5 is refused for an i32 gap as a wrong type, while a whole number outside the range is refused
// as a wrong value. The messages list the allowed names, so adding a name to an enumeration
// changes these strings.
TEST(GroupRecords, ReaderRefusals) {
  struct Case {
    std::string_view text;
    std::string message;
  };
  const Case layouts[] = {
      {R"({"padding_sides":[8,16,8]})", msg::invalid_length(3, "an array of length 4")},
      {R"({"direction":"Column"})", "unknown variant `Column`, expected `column` or `row`"},
      {R"({"align":"centre"})",
       "unknown variant `centre`, expected one of `start`, `center`, `end`"},
      {R"({"frame":"fit"})",
       "unknown variant `fit`, expected one of `hug`, `as_built`, `fill`, `fill_canvas`, "
       "`safe_area`"},
      {R"({"gap":1.5})", msg::invalid_type(msg::found_f64(1.5), "i32")},
  };
  for (const Case& c : layouts) expect_error<clip::GroupLayout>(c.text, c.message);
  // Each source words a fifth side its own way; all refuse it.
  auto long_sides = read_all<clip::GroupLayout>(R"({"padding_sides":[1,2,3,4,5]})");
  // For the text and the buffered content it is enough that they refuse; the message is compared
  // for the tree alone. The ASSERT before error() is needed, since a result that succeeded has no
  // error to ask for.
  EXPECT_FALSE(long_sides.text);
  EXPECT_FALSE(long_sides.content);
  ASSERT_FALSE(long_sides.tree);
  EXPECT_EQ(long_sides.tree.error().message, msg::invalid_length(5, "fewer elements in array"));
  auto null_flag = read_all<clip::GroupLayout>(R"({"wrap":null})");
  EXPECT_FALSE(null_flag.text);
  EXPECT_FALSE(null_flag.content);
  ASSERT_FALSE(null_flag.tree);
  EXPECT_EQ(null_flag.tree.error().message, msg::invalid_type(msg::found_null, "a boolean"));

  expect_error<clip::GroupBackground>(R"({"stroke_width":2})", msg::missing_field("fill"));
  // u16 runs from 0 to 65535, and both sides are tried. The message shows the number as it was
  // found, so -1 is built with found_i64 and 65536, one past the top, with found_u64.
  expect_error<clip::GroupBackground>(R"({"fill":"#000","stroke_width":-1})",
                                      msg::invalid_value(msg::found_i64(-1), "u16"));
  expect_error<clip::GroupBackground>(R"({"fill":"#000","radius":65536})",
                                      msg::invalid_value(msg::found_u64(65536), "u16"));
  expect_error<clip::LayerSizing>(R"({"min_width":-3})",
                                  msg::invalid_value(msg::found_i64(-3), "u16"));
  expect_error<clip::LayerSizing>(
      R"({"width":"stretch"})",
      "unknown variant `stretch`, expected one of `fixed`, `hug`, `fill`");
  expect_error<clip::ClipPin>(R"({"x":"top"})",
                              "unknown variant `top`, expected one of `left`, `center`, `right`, "
                              "`stretch`");
  expect_error<clip::ClipGroup>(R"({"name":"x"})", msg::missing_field("id"));
  expect_error<clip::ClipGroup>(R"(["6f1c2d3e-4a5b-4c6d-8e7f-101112131415"])",
                                msg::invalid_length(1, "struct ClipGroup with 6 elements"));
  expect_error<clip::GroupPart>(R"({"id":"7a2b3c4d-5e6f-4a1b-9c2d-202122232425"})",
                                msg::missing_field("name"));
}

// ---- membership operations ----

clip::ClipGroup nested() {
  // A fresh group on each call, with three levels: the group kG, the card at parts[0] and the
  // title at parts[1], which is marked inner. The tests rely on those positions, and on the card
  // having no layout while the group (gap 24) and the title (a row with gap 8) have different
  // ones, so a layout put on the wrong level shows up.
  clip::GroupLayout row{.direction = clip::LayoutDirection::row, .gap = 8};
  return clip::ClipGroup{
      .id = kG,
      .name = "Shot",
      .parts = {clip::GroupPart{.id = kCard, .name = "Card 3"},
                clip::GroupPart{.id = kTitle, .name = "Title", .layout = row, .inner = true}},
      .layout = clip::GroupLayout{.gap = 24},
      .copy_of = "preset:Lower third",
      .scale_contents = true,
  };
}

TEST(ClipGroupOps, ContainsTheGroupAndItsParts) {
  const auto g = nested();
  EXPECT_TRUE(g.contains(kG));
  EXPECT_TRUE(g.contains(kCard));
  EXPECT_TRUE(g.contains(kTitle));
  EXPECT_FALSE(g.contains(kOther));
  EXPECT_FALSE(clip::ClipGroup{.id = kG}.contains(kCard));
}

// Each case applies set_layout to one fresh group and the expected edit, written out by hand, to
// another, then compares the groups whole. That also catches a change to a level that was not
// named. An empty optional removes the layout, and an id found nowhere leaves the group as it was.
TEST(ClipGroupOps, SetLayoutReachesTheLevelItNames) {
  const clip::GroupLayout wide{.padding = 40, .clip = true};
  struct Case {
    GroupId id;
    std::optional<clip::GroupLayout> layout;
    std::function<void(clip::ClipGroup&)> expect;
  };
  const Case cases[] = {
      {kG, wide, [&](clip::ClipGroup& g) { g.layout = wide; }},
      {kG, std::nullopt, [](clip::ClipGroup& g) { g.layout.reset(); }},
      {kCard, wide, [&](clip::ClipGroup& g) { g.parts[0].layout = wide; }},
      {kTitle, std::nullopt, [](clip::ClipGroup& g) { g.parts[1].layout.reset(); }},
      {kOther, wide, [](clip::ClipGroup&) {}},
  };
  for (const Case& c : cases) {
    auto got = nested();
    got.set_layout(c.id, c.layout);
    auto want = nested();
    c.expect(want);
    EXPECT_EQ(got, want) << c.id.to_string();
  }
  // The first part with the id gets it when two share one.
  auto twice = nested();
  // Gives both parts the card's id. The search stops at parts[0], so that one takes the new layout
  // and parts[1] keeps its row layout.
  twice.parts[1].id = kCard;
  twice.set_layout(kCard, wide);
  EXPECT_EQ(twice.parts[0].layout, wide);
  EXPECT_EQ(twice.parts[1].layout, nested().parts[1].layout);
}

// as_seen_from gives an empty optional for an id the group lacks, and the unchanged group for its
// own id. For a part it builds a new ClipGroup from the part's id and name. The expected values
// leave copy_of, scale_contents and layout unset, so carrying one of them along would fail the
// comparison.
TEST(ClipGroupOps, AsSeenFromALevel) {
  const auto g = nested();
  EXPECT_EQ(g.as_seen_from(kG), g);
  EXPECT_EQ(g.as_seen_from(kOther), std::nullopt);

  // The card sees the title as its only part, and nothing of the group's own settings.
  EXPECT_EQ(g.as_seen_from(kCard),
            (clip::ClipGroup{.id = kCard, .name = "Card 3", .parts = {g.parts[1]}}));
  // The innermost level has no parts inside it; its own layout is not carried over.
  EXPECT_EQ(g.as_seen_from(kTitle), (clip::ClipGroup{.id = kTitle, .name = "Title"}));
}

// ---- group motion, masks and multicam ----

TEST(GroupMotionRecord, DefaultsAndWhatIsWritten) {
  // Kept without braces so that the cases can join their own keys to it. The group alone is
  // required; scale and opacity default to 1 and not to 0, so a motion read from its id leaves
  // size and opacity as they are.
  const std::string id = R"("group":"6f1c2d3e-4a5b-4c6d-8e7f-101112131415")";
  const auto m = read_same<clip::GroupMotion>("{" + id + "}");
  EXPECT_EQ(m, clip::GroupMotion{.group = kG});
  EXPECT_EQ(m.scale, 1.0f);
  EXPECT_EQ(m.opacity, 1.0f);
  EXPECT_EQ(read_same<clip::GroupMotion>(R"(["6f1c2d3e-4a5b-4c6d-8e7f-101112131415"])"), m);

  // x, y, scale, rotation and opacity are written even at their defaults, while rotate_x, rotate_y
  // and z appear when they differ from zero. Negative zero equals zero, so it leaves no key; NaN
  // equals nothing, so it is written, as null.
  struct Case {
    clip::GroupMotion motion;
    std::string tail;  // after the fixed keys
  };
  const std::string fixed = R"(,"x":0.0,"y":0.0,"scale":1.0,"rotation":0.0,"opacity":1.0)";
  const Case cases[] = {
      {{.group = kG}, ""},
      {{.group = kG, .rotate_x = -0.0f}, ""},
      {{.group = kG, .rotate_x = 15}, R"(,"rotate_x":15.0)"},
      {{.group = kG, .rotate_y = kNaN}, R"(,"rotate_y":null)"},
      {{.group = kG, .z = 0.25f}, R"(,"z":0.25)"},
  };
  for (const Case& c : cases) EXPECT_EQ(rec::to_text(c.motion), "{" + id + fixed + c.tail + "}");
  EXPECT_EQ(rec::to_text(clip::GroupMotion{.group = kG, .pivot = std::array{0.5f, 0.25f}}),
            "{" + id + R"(,"pivot":[0.5,0.25])" + fixed + "}");

  const auto p = read_same<clip::GroupMotion>("{" + id + R"(,"pivot":[0.5,0.5]})");
  EXPECT_EQ(p.pivot, (std::array{0.5f, 0.5f}));
  expect_error<clip::GroupMotion>("{" + id + R"(,"pivot":[0.5]})",
                                  msg::invalid_length(1, "an array of length 2"));
  expect_error<clip::GroupMotion>(R"({"x":0.1})", msg::missing_field("group"));
}

// A motion is 3D when rotate_x, rotate_y or z differs from zero, or when a keyframe animates one
// of those three. Hence -0.0 is flat and NaN is not. In the case with X and RotateY keys the
// second key alone makes the answer true, so looking at just the first key would fail here.
TEST(GroupMotionRecord, Is3dByValueOrKey) {
  auto key = [](animation::AnimProp p) {
    return animation::Keyframe{.property = p, .time = Time{1000}, .value = 10};
  };
  struct Case {
    clip::GroupMotion motion;
    bool is_3d;
  };
  const Case cases[] = {
      {{.group = kG}, false},
      {{.group = kG, .x = 0.3f, .scale = 2, .rotation = 45, .opacity = 0}, false},
      {{.group = kG, .rotate_x = 10}, true},
      {{.group = kG, .rotate_y = -0.5f}, true},
      {{.group = kG, .z = 1}, true},
      {{.group = kG, .z = kNaN}, true},
      {{.group = kG, .rotate_x = -0.0f}, false},
      {{.group = kG,
        .keyframes = {key(animation::AnimProp::X), key(animation::AnimProp::Rotation)}},
       false},
      {{.group = kG, .keyframes = {key(animation::AnimProp::X), key(animation::AnimProp::RotateY)}},
       true},
      {{.group = kG, .keyframes = {key(animation::AnimProp::Z)}}, true},
      {{.group = kG, .keyframes = {key(animation::AnimProp::RotateX)}}, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].motion.is_3d(), cases[i].is_3d) << "case " << i;
}

// x, y, width and height are required, while shape, radius, feather, rotation and follow fall back
// to defaults and are still written. invert is written when true. follow defaults to true, so a
// false must reach the text, or the reader would turn it back on.
TEST(GroupMaskRecords, RequiredEdgesAndWrittenFlags) {
  const std::string id = R"("group":"6f1c2d3e-4a5b-4c6d-8e7f-101112131415")";
  const auto m =
      read_same<clip::GroupMask>("{" + id + R"(,"x":0.1,"y":0.2,"width":0.5,"height":0.25})");
  EXPECT_EQ(m.shape, clip::GroupMaskShape::rectangle);
  EXPECT_TRUE(m.follow);
  EXPECT_FALSE(m.invert);
  EXPECT_EQ(rec::to_text(m),
            "{" + id +
                R"(,"shape":"rectangle","x":0.1,"y":0.2,"width":0.5,"height":0.25,)"
                R"("radius":0.0,"feather":0.0,"rotation":0.0,"follow":true})");
  auto off = m;
  off.follow = false;
  off.invert = true;
  EXPECT_EQ(rec::to_text(off),
            "{" + id +
                R"(,"shape":"rectangle","x":0.1,"y":0.2,"width":0.5,"height":0.25,)"
                R"("radius":0.0,"feather":0.0,"rotation":0.0,"invert":true,"follow":false})");

  for (std::string_view missing : {"x", "y", "width", "height"}) {
    json j = json::parse("{" + id + R"(,"x":0.1,"y":0.2,"width":0.5,"height":0.25})");
    j.erase(std::string(missing));
    expect_error<clip::GroupMask>(j.dump(), msg::missing_field(missing));
  }
  expect_error<clip::GroupMask>("{" + id + R"(,"shape":"circle","x":0,"y":0,"width":1,"height":1})",
                                "unknown variant `circle`, expected `rectangle` or `ellipse`");

  // Unlike the parts of a group, an empty mask list is written as [], and it has to be: the reader
  // requires the key, so leaving it out would give text that cannot be read back.
  clip::GroupDrawnMasks none{.group = kG};
  EXPECT_EQ(rec::to_text(none), "{" + id + R"(,"masks":[]})");
  expect_error<clip::GroupDrawnMasks>("{" + id + "}", msg::missing_field("masks"));
}

// An empty cuts list and an unset audio leave no key. Angle numbers are checked against their type
// and not against the list: with a single angle given, 7 and 3 are accepted, but -1 is refused
// because the field is unsigned.
TEST(GroupMulticamRecords, ReadAsGivenAndWrittenSparingly) {
  const std::string id = R"("group":"6f1c2d3e-4a5b-4c6d-8e7f-101112131415")";
  const std::string angles = R"("angles":["0e0e0e0e-0000-4000-8000-000000000001"])";
  clip::GroupMulticam plain = read_same<clip::GroupMulticam>("{" + id + "," + angles + "}");
  EXPECT_TRUE(plain.cuts.empty());
  EXPECT_EQ(plain.audio, std::nullopt);
  EXPECT_EQ(rec::to_text(plain), "{" + id + "," + angles + "}");

  // No cross-checks: an angle past the end and cuts out of order are taken as they are.
  const auto loose = read_same<clip::GroupMulticam>(
      "{" + id + "," + angles +
      R"(,"cuts":[{"time":900,"angle":7},{"time":100,"angle":0}],"audio":3})");
  EXPECT_EQ(loose.cuts, (std::vector<clip::MulticamCut>{{Time{900}, 7}, {Time{100}, 0}}));
  EXPECT_EQ(loose.audio, 3u);

  expect_error<clip::MulticamCut>(R"({"time":0,"angle":-1})",
                                  msg::invalid_value(msg::found_i64(-1), "u32"));
  expect_error<clip::MulticamCut>(R"({"angle":1})", msg::missing_field("time"));
  expect_error<clip::GroupMulticam>("{" + id + "}", msg::missing_field("angles"));
  expect_error<clip::GroupInOut>(R"({"kind":"entrance","name":"Slide up","from":0})",
                                 msg::missing_field("to"));
  // Any kind text is read.
  EXPECT_EQ(read_same<clip::GroupInOut>(R"({"kind":"wobble","name":"","from":5,"to":1})").kind,
            "wobble");
}

// For a group carried by several clips the smallest start wins. In the first list kG is on clips
// at 5 s and 2 s, which gives 2 s; h is on the 5 s clip alone; the 9 s clip carries no group and
// adds nothing. The result is compared as a list, so the order of the pairs counts.
TEST(GroupMulticamRecords, StartsAreTheEarliestCarrier) {
  const GroupId h = kCard;
  const std::vector<clip::GroupMulticam> a_cams = {{.group = kG}, {.group = h}};
  const std::vector<clip::GroupMulticam> b_cams = {{.group = kG}};
  const std::vector<clip::GroupMulticam> none;
  using Starts = std::vector<std::pair<GroupId, Time>>;

  const clip::MulticamHolder clips[] = {
      {Time::from_secs(5), a_cams}, {Time::from_secs(9), none}, {Time::from_secs(2), b_cams}};
  EXPECT_EQ(clip::multicam_group_starts(clips),
            (Starts{{kG, Time::from_secs(2)}, {h, Time::from_secs(5)}}));
  EXPECT_EQ(clip::multicam_group_starts({}), Starts{});

  // A tie keeps the time; negative starts compare as signed.
  const clip::MulticamHolder later[] = {{Time{-3}, b_cams}, {Time{-3}, a_cams}, {Time{-7}, b_cams}};
  EXPECT_EQ(clip::multicam_group_starts(later), (Starts{{kG, Time{-7}}, {h, Time{-3}}}));
}

TEST(PathKeyRecord, EasingDefaultsAndIsWritten) {
  const auto k = read_same<clip::PathKey>(R"({"time":40000,"path":"M0 0 L10 10"})");
  EXPECT_EQ(k.easing, animation::Easing(animation::easing::EaseInOut{}));
  EXPECT_EQ(rec::to_text(k), R"({"time":40000,"path":"M0 0 L10 10","easing":"ease_in_out"})");
  expect_error<clip::PathKey>(R"({"time":0})", msg::missing_field("path"));
  expect_error<clip::PathKey>(R"([0])", msg::invalid_length(1, "struct PathKey with 3 elements"));
}

// ---- preset references and media shots ----

TEST(PresetRefRecords, ValuesAndTargetForms) {
  const auto r = read_same<clip::PresetRef>(R"({"id":"lower-third"})");
  EXPECT_TRUE(r.values.empty());
  EXPECT_EQ(rec::to_text(r), R"({"id":"lower-third","values":{}})");
  expect_error<clip::PresetRef>(R"({"values":{}})", msg::missing_field("id"));
  expect_error<clip::PresetRef>(R"({"id":"a","values":[]})",
                                msg::invalid_type(msg::found_seq, "a map"));

  const auto with = read_same<clip::PresetRef>(
      R"({"id":"x","values":{"b":[1,"two"],"a":null},"target":"0f8e5d3c-1a2b-4c3d-8e9f-a0b1c2d3e4f5"})");
  ASSERT_TRUE(with.target);
  EXPECT_EQ(
      rec::to_text(with),
      R"({"id":"x","values":{"a":null,"b":[1,"two"]},"target":"0f8e5d3c-1a2b-4c3d-8e9f-a0b1c2d3e4f5"})");
}

// transform, keyframes and expressions are required, though an empty transform object is enough
// and fills in its own defaults. The other four may be left out or null in the object form and are
// written as null. By position it is stricter: three elements are refused at length 3, where frame
// would stand.
TEST(PresetRefRecords, MediaShotSettingsNeedTheirListsAndWriteNulls) {
  const std::string transform = R"("transform":{})";
  expect_error<clip::MediaShotSettings>("{" + transform + R"(,"expressions":[]})",
                                        msg::missing_field("keyframes"));
  const auto s = read_same<clip::MediaShotSettings>(
      "{" + transform + R"(,"keyframes":[],"expressions":[],"frame":null})");
  EXPECT_EQ(s, clip::MediaShotSettings{});
  EXPECT_EQ(
      rec::to_text(s),
      R"({"transform":{"x":0.0,"y":0.0,"width":1.0,"height":1.0,"rotation":0.0,"opacity":1.0,)"
      R"("flip_h":false,"flip_v":false,"rotate_x":0.0,"rotate_y":0.0},"keyframes":[],)"
      R"("expressions":[],"frame":null,"content":null,"crop":null,"fit":null})");
  // The four optional settings hold positions of their own in the array form.
  expect_error<clip::MediaShotSettings>(
      R"([{},[],[]])", msg::invalid_length(3, "struct MediaShotSettings with 7 elements"));
  expect_error<clip::MediaShot>(
      R"({"kind":"push_in","before":{"transform":{},"keyframes":[],"expressions":[]}})",
      msg::missing_field("strength"));
}

// ---- schemas ----

TEST(GroupSchemas, DefaultsAndRequiredKeys) {
  // A schema shows a default for keys the writer puts down regardless and none for keys it may
  // leave out, so this test and the writer tests change together. These copies are const, and
  // nlohmann's const operator[] needs the key to exist, which is why absence is checked with
  // contains().
  const json layout = rec::root_schema<clip::GroupLayout>();
  EXPECT_FALSE(layout.contains("required"));
  const json lp = layout["properties"];
  EXPECT_EQ(lp["direction"]["default"], "column");
  EXPECT_EQ(lp["gap"]["default"], 0);
  EXPECT_EQ(lp["justify"]["default"], "start");
  EXPECT_FALSE(lp["clip"].contains("default"));       // left out when false
  EXPECT_FALSE(lp["padding_y"].contains("default"));  // left out when none

  EXPECT_EQ(rec::root_schema<clip::ClipGroup>()["required"], json({"id", "name"}));
  EXPECT_EQ(rec::root_schema<clip::GroupPart>()["required"], json({"id", "name"}));
  EXPECT_EQ(rec::root_schema<clip::GroupBackground>()["required"], json({"fill"}));
  EXPECT_EQ(rec::root_schema<clip::ClipPin>()["properties"]["x"]["default"], "stretch");

  const json motion = rec::root_schema<clip::GroupMotion>();
  EXPECT_EQ(motion["required"], json({"group"}));
  const json mp = motion["properties"];
  EXPECT_EQ(mp["scale"]["default"], 1.0);
  EXPECT_EQ(mp["opacity"]["default"], 1.0);
  EXPECT_EQ(mp["x"]["default"], 0.0);
  EXPECT_FALSE(mp["rotate_x"].contains("default"));

  const json gm = rec::root_schema<clip::GroupMask>();
  EXPECT_EQ(gm["required"], json({"group", "x", "y", "width", "height"}));
  EXPECT_EQ(gm["properties"]["shape"]["default"], "rectangle");
  EXPECT_EQ(gm["properties"]["follow"]["default"], true);
  EXPECT_FALSE(gm["properties"]["invert"].contains("default"));

  EXPECT_EQ(rec::root_schema<clip::PathKey>()["properties"]["easing"]["default"], "ease_in_out");
  EXPECT_EQ(rec::root_schema<clip::GroupInOut>()["required"], json({"kind", "name", "from", "to"}));
  EXPECT_EQ(rec::root_schema<clip::GroupDrawnMasks>()["required"], json({"group", "masks"}));
  EXPECT_EQ(rec::root_schema<clip::GroupMulticam>()["required"], json({"group", "angles"}));

  const json preset = rec::root_schema<clip::PresetRef>();
  EXPECT_EQ(preset["required"], json({"id"}));
  EXPECT_EQ(preset["properties"]["values"]["default"], json::object());
  const json settings = rec::root_schema<clip::MediaShotSettings>();
  EXPECT_EQ(settings["required"], json({"transform", "keyframes", "expressions"}));
  for (const char* k : {"frame", "content", "crop", "fit"})
    EXPECT_FALSE(settings["properties"][k].contains("default")) << k;
  EXPECT_EQ(rec::root_schema<clip::MediaShot>()["required"], json({"kind", "strength", "before"}));
}

// ---- fixtures: every source reads the same value, and both writers give the files back ----

clip::ClipGroup rich_group() {
  // Starts from nested() and replaces the group's layout with one whose fields all differ from
  // their defaults, so a field dropped on reading or writing changes the comparison.
  auto g = nested();
  g.layout = clip::GroupLayout{
      .background =
          clip::GroupBackground{
              .fill = "#101820CC", .stroke = "#FFFFFF", .stroke_width = 2, .radius = 24},
      .direction = clip::LayoutDirection::row,
      .gap = 16,
      .padding = 32,
      .between = true,
      .frame = clip::FrameSize::safe_area,
      .wrap = true,
      .align = clip::LayoutAlign::center,
      .padding_y = 12,
      .padding_sides = std::array<std::int32_t, 4>{8, 16, 8, 16},
      .justify = clip::LayoutAlign::end,
      .width = 960,
      .height = -20,
      .clip = true,
  };
  return g;
}

// check_fixture ties a value built here to the stored file of that name, so a value changed here
// needs the matching change in the file. Designated initialisers must keep the declaration order
// of the fields, or the code does not compile.
TEST(GroupFixtures, EveryFieldFromEverySourceAndBack) {
  check_fixture("clip_group", rich_group());

  using animation::AnimProp;
  animation::Easing bezier = animation::easing::CubicBezier{0.2f, 0, 0.1f, 1};
  clip::GroupMotion motion{
      .group = kCard,
      .pivot = std::array{0.5f, 0.75f},
      .x = -0.125f,
      .y = 0.3f,
      .scale = 1.5f,
      .rotation = -12.5f,
      .opacity = 0.8f,
      .rotate_x = 20,
      .rotate_y = -7.5f,
      .z = 140,
      .keyframes = {{AnimProp::X, Time{0}, -0.5f, animation::easing::ExpoOut{}, false},
                    {AnimProp::X, Time{400000}, 0, bezier, true},
                    {AnimProp::RotateY, Time{0}, 30, {}, false}},
      .in_out = {{"entrance", "Slide up", Time{0}, Time{400000}},
                 {"exit", "Fade out", Time{2600000}, Time{3000000}}},
  };
  check_fixture("group_motion", motion);

  // The first mask relies on the defaults for shape, invert and follow, the second sets all three.
  // The second also reaches outside 0 to 1 (x -0.1, width 1.2), which must be kept as given.
  const std::vector<clip::GroupMask> masks = {
      {.group = kG,
       .x = 0.05f,
       .y = 0.1f,
       .width = 0.9f,
       .height = 0.8f,
       .radius = 36,
       .feather = 4},
      {.group = kTitle,
       .shape = clip::GroupMaskShape::ellipse,
       .x = -0.1f,
       .y = 0.25f,
       .width = 1.2f,
       .height = 0.5f,
       .rotation = 15,
       .invert = true,
       .follow = false},
  };
  check_fixture("group_masks", masks);

  clip::GroupDrawnMasks drawn{
      .group = kG,
      .masks = {mask::LayerMask{
                    .id = "m1",
                    .name = "Window",
                    .points = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.5f, 0.9f, -0.2f, 0, 0.2f, 0}},
                    .mode = mask::MaskMode::subtract,
                    .feather = 12},
                mask::LayerMask{.id = "m2",
                                .keys = {{Time{0}, {{0, 0}, {1, 0}, {1, 1}}},
                                         {Time{500000}, {{0.1f, 0}, {1, 0.1f}, {0.9f, 1}}}},
                                .opacity = 0.5f,
                                .hidden = true}},
  };
  check_fixture("group_drawn_masks", drawn);

  clip::GroupMulticam cams{
      .group = kOther,
      .angles = {*MediaId::parse("0e0e0e0e-0000-4000-8000-000000000001"),
                 *MediaId::parse("0e0e0e0e-0000-4000-8000-000000000002")},
      .cuts = {{Time{1500000}, 1}, {Time{4000000}, 0}},
      .audio = 1,
  };
  check_fixture("group_multicam", cams);

  const std::vector<clip::PathKey> keys = {
      {Time{0}, "M0 0 L100 0 L50 80 Z", {}},
      {Time{250000}, "M0 0 C20 -10 80 -10 100 0 L50 90 Z", animation::easing::Spring{}},
      {Time{500000}, "M0 0 L100 0 L50 100 Z", animation::easing::SpringBounce{0.4f}},
  };
  check_fixture("path_keys", keys);
}

TEST(PresetFixtures, EveryFieldFromEverySourceAndBack) {
  clip::PresetRef ref{
      .id = "lower-third-2",
      .values = {{"title", json("Ada Lovelace")},
                 {"accent", json("#FFB020")},
                 {"lines", json(2)},
                 {"scale", json(1.25)},
                 {"extras", json::parse(R"({"z":[1,-2,3.5],"a":{"b":null},"t":true})")}},
      .target = *ClipId::parse("0f8e5d3c-1a2b-4c3d-8e9f-a0b1c2d3e4f5"),
  };
  check_fixture("preset_ref", ref);

  // Within before, crop is given while frame, content and fit stay unset, so the stored file
  // covers both a filled optional and an empty one.
  clip::MediaShot shot{
      .kind = "push_in",
      .strength = 1.25f,
      .before =
          {
              .transform = {.x = 0.1f,
                            .y = 0.05f,
                            .width = 0.8f,
                            .height = 0.9f,
                            .rotation = 2,
                            .flip_h = true,
                            .z = 30},
              .keyframes = {{animation::AnimProp::Scale, Time{0}, 1, {}, false},
                            {animation::AnimProp::Scale, Time{1000000}, 1.2f,
                             animation::easing::Linear{}, false}},
              .expressions = {animation::expression::Wiggle{animation::AnimProp::X, 4, 2, 7}},
              .crop = clip::Crop{.left = 0.1f, .bottom = 0.05f},
          },
  };
  check_fixture("media_shot", shot);
}

// The identity lives in a different descriptor for each kind, so the kind is tested before the
// matching accessor is called. The set's insert reports false for an identity seen before, which
// catches a type listed twice. Adding a type to group_types() means raising the 24.
TEST(GroupTypes, EveryTypeListedOnceWithItsIdentity) {
  const auto types = clip::group_types();
  EXPECT_EQ(types.size(), 24u);
  std::set<std::string_view> ids;
  for (const rec::TypeOps* o : types) {
    const std::string_view id = o->kind == rec::Kind::Record ? o->record().identity
                                : o->kind == rec::Kind::Enum ? o->enumeration().identity
                                                             : o->variant().identity;
    EXPECT_TRUE(id.starts_with("qm_core::model::clip::")) << id;
    EXPECT_TRUE(ids.insert(id).second) << id;
  }
}

}  // namespace model_group_test
