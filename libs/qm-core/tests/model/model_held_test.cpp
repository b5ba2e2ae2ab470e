/*
 * Checks the records behind a clip's other settings: skeletons, speed curves, effects, layer
 * animations, follow, preset variables, flex layout, blur and focus, motion tools and sound. A
 * record is built by hand or read from JSON text, then compared as a value, as written text and as
 * a schema. The refusal helpers near the top run a text through the text, buffered-content and
 * parsed-tree readers and compare the messages. The rich_ builders feed one stored fixture apiece.
 * Last, a walk over held_types() checks that the types these records hold are listed too. No test
 * depends on another.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "qm/core/model/clip/blur.hpp"
#include "qm/core/model/clip/follow.hpp"
#include "qm/core/model/clip/held.hpp"
#include "qm/core/model/clip/layer_anim.hpp"
#include "qm/core/model/clip/locks.hpp"
#include "qm/core/model/clip/preset_vars.hpp"
#include "qm/core/model/clip/repeat.hpp"
#include "qm/core/model/clip/rig.hpp"
#include "qm/core/model/clip/sound.hpp"
#include "qm/core/model/clip/speed.hpp"
#include "qm/core/model/clip_effect/clip_effect.hpp"
#include "qm/core/model/flex/flex.hpp"
#include "qm/core/rec/api.hpp"
#include "support/rec_test_support.hpp"

namespace model_held_test {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace model = qm_core::model;
namespace sk = qm_core::model::skeleton;
namespace sc = qm_core::model::speed_curve;
namespace ce = qm_core::model::clip_effect;
namespace la = qm_core::model::layer_anim;
namespace fx = qm_core::model::flex;
namespace br = qm_core::model::blur_ramp;
namespace fo = qm_core::model::focus;
namespace mt = qm_core::model::motion_tools;
namespace snd = qm_core::model::sound;
using json = nlohmann::json;
using qm_core::ClipId;
using qm_core::EffectId;
using qm_core::Time;

// JSON has no form for NaN or infinity. The tests use both constants to show that a writer puts
// null in their place and does not drop the key.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

constexpr std::string_view kUuid = "6f1c2d3e-4b5a-4c6d-8e7f-0a1b2c3d4e5f";

// Falls back to a default id after recording the failure. EXPECT is used because a failing ASSERT
// returns from the function without a value, which does not compile in one that returns something.
template <class I>
I id(std::string_view text = kUuid) {
  auto v = I::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(I{});
}

// The same message from every source (buffered content calls null "unit value"); the text
// reader adds where it stopped.
template <class T>
void expect_error(std::string_view text, const std::string& message) {
  // An ASSERT that fails leaves this helper but not the test that called it, so later cases still
  // run, and error() is not asked of a result that succeeded. The name declared here is found
  // ahead of one brought in by the using-directive, so calls in this namespace reach this version.
  Reads<T> r = read_all<T>(text);
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message, message) << text;
  ASSERT_FALSE(r.content.has_value()) << text;
  std::string in_content = message;
  // The word null starts at index 14, right after `invalid type: `, and is four letters long. So
  // `invalid type: null, expected i64` becomes `invalid type: unit value, expected i64`.
  if (in_content.starts_with("invalid type: null,")) in_content.replace(14, 4, "unit value");
  EXPECT_EQ(r.content.error().message, in_content) << text;
  ASSERT_FALSE(r.text.has_value()) << text;
  EXPECT_TRUE(r.text.error().message.starts_with(message + " at line "))
      << text << ": " << r.text.error().message;
}

// A refusal that JSON text words its own way (a reader of names meeting a number, say).
template <class T>
void expect_error_text_apart(std::string_view text, const std::string& message,
                             const std::string& text_message) {
  // Takes the same steps as expect_error but with a second message for the text reader. For an
  // enumeration given the number 3, the tree and the content name the type they met, while the
  // text says `expected value`.
  Reads<T> r = read_all<T>(text);
  ASSERT_FALSE(r.tree.has_value()) << text;
  EXPECT_EQ(r.tree.error().message, message) << text;
  ASSERT_FALSE(r.content.has_value()) << text;
  std::string in_content = message;
  if (in_content.starts_with("invalid type: null,")) in_content.replace(14, 4, "unit value");
  EXPECT_EQ(r.content.error().message, in_content) << text;
  ASSERT_FALSE(r.text.has_value()) << text;
  EXPECT_TRUE(r.text.error().message.starts_with(text_message + " at line "))
      << text << ": " << r.text.error().message;
}

// For the few refusals whose wording depends on the source: the parsed tree's message.
template <class T>
void expect_tree_error(std::string_view text, const std::string& message) {
  // The text must be well-formed JSON, because a parse failure ends the check before the record is
  // read. The tree is moved into from_tree, so it must not be used after that line.
  auto tree = rec::parse_json(text);
  ASSERT_TRUE(tree.has_value()) << text;
  auto r = rec::from_tree<T>(std::move(*tree));
  ASSERT_FALSE(r.has_value()) << text;
  EXPECT_EQ(r.error().message, message) << text;
}

template <class T>
json schema() {
  return rec::root_schema<T>();
}

// Turns a literal of expected JSON into a value, so schemas are compared by content and not by
// spacing or key order. Text that does not parse is recorded as a failure and gives null, which an
// expected object will not match.
json parse(std::string_view text) {
  auto j = rec::parse_json(text);
  EXPECT_TRUE(j.has_value()) << text;
  return j.value_or(json());
}

// Texts with the names of an enumeration, as the unknown-variant error lists them.
std::string unknown(std::string_view name, std::string_view names) {
  // names is the whole phrase and not a list, because the wording depends on the count: two names
  // read `round` or `wide`, while a longer list starts with `one of`.
  return "unknown variant `" + std::string(name) + "`, expected " + std::string(names);
}

// ---- skeleton ----

sk::Skeleton rich_skeleton() {
  namespace easing = model::animation::easing;
  // Two bones and a one-vertex mesh that fit together: the arm's parent 0 is the torso's index in
  // bones, the vertex uses bones 0 and 1 with weights 0.75 and 0.25, which add up to 1, and the
  // single triangle uses vertex 0 three times. Changing the order in bones would break these
  // links.
  sk::Skeleton s;
  s.time_offset = Time::from_us(250000);
  s.animation_duration = Time::from_secs(4);
  s.aspect = 1.5f;
  sk::Bone torso;
  torso.name = "torso";
  torso.from = {0.5f, 0.75f};
  torso.to = {0.5f, 0.4f};
  sk::Bone arm;
  arm.name = "upper arm";
  arm.parent = 0;
  arm.from = {0.5f, 0.45f};
  arm.to = {0.7f, 0.5f};
  arm.angle = -12.5f;
  arm.keys = {{Time{}, 0, {}}, {Time::from_us(1500000), 30, easing::SpringBounce{0.3f}}};
  s.bones = {torso, arm};
  s.mesh = sk::SkinMesh{{{{0, 1}, {0, 1, 0, 0}, {0.75f, 0.25f, 0, 0}}}, {0, 0, 0}};
  return s;
}

TEST(SkeletonFixture, EveryFieldFromEverySourceAndBack) {
  check_fixture("skeleton", rich_skeleton());
}

// time_offset is left out at zero and written for other values, a negative one included. The span,
// the mesh and a bone's parent are written even when there is none, as null. The text must also
// read back to an equal skeleton.
TEST(SkeletonWriter, OffsetOnlyWhenTrimmedAndNullsForNoSpanOrMesh) {
  sk::Skeleton s;
  s.aspect = 1;
  s.bones.push_back(sk::Bone{"root", std::nullopt, {0, 0}, {0, 1}, 0, {}});
  const std::string text = rec::to_text(s);
  EXPECT_EQ(text,
            R"({"animation_duration":null,"aspect":1.0,"bones":[{"name":"root","parent":null,)"
            R"("from":[0.0,0.0],"to":[0.0,1.0],"angle":0.0,"keys":[]}],"mesh":null})");
  EXPECT_EQ(read_same<sk::Skeleton>(text), s);

  s.time_offset = Time::from_us(-1);  // any offset but zero is written
  EXPECT_TRUE(rec::to_text(s).starts_with(R"({"time_offset":-1,"animation_duration":null,)"));
}

// An unknown key such as color is skipped together with its value. A null parent and an absent one
// both mean no parent, but 0 is a real index and must stay distinct from none, which is why that
// check compares with an optional holding 0.
TEST(SkeletonReader, AbsentFieldsTakeTheirDefaults) {
  const auto bone = read_same<sk::Bone>(R"({"name":"a","from":[0,0],"to":[1,1],"color":[1,2]})");
  EXPECT_EQ(bone, (sk::Bone{"a", std::nullopt, {0, 0}, {1, 1}, 0, {}}));
  EXPECT_EQ(read_same<sk::Bone>(R"({"name":"a","parent":null,"from":[0,0],"to":[1,1]})"), bone);
  EXPECT_EQ(read_same<sk::Bone>(R"({"name":"a","parent":0,"from":[0,0],"to":[1,1]})").parent,
            std::optional<std::uint16_t>(0));

  const auto key = read_same<sk::BoneKeyframe>(R"({"time":10,"angle":30})");
  EXPECT_EQ(key.angle, 30.0f);
  EXPECT_EQ(key.easing, model::animation::Easing(model::animation::easing::EaseInOut{}));

  const auto s = read_same<sk::Skeleton>(R"({"aspect":2,"bones":[]})");
  EXPECT_EQ(s.time_offset, Time{});
  EXPECT_FALSE(s.animation_duration);
  EXPECT_FALSE(s.mesh);
  EXPECT_EQ(read_same<sk::Skeleton>(R"({"aspect":2,"bones":[],"mesh":null})"), s);

  const auto mesh = read_same<sk::SkinMesh>(R"({"vertices":[],"triangles":[]})");
  EXPECT_TRUE(mesh.vertices.empty() && mesh.triangles.empty());
  const auto v = read_same<sk::SkinVertex>(R"({"uv":[0,1],"bones":[0,1,2,3],"weights":[1,0,0,0]})");
  EXPECT_EQ(v.weights, (std::array<float, 4>{1, 0, 0, 0}));
}

// Missing fields are reported in declaration order: with both aspect and bones absent, aspect is
// named. A null is not the same as an absent key for a field that is not optional, so a null
// time_offset is refused although leaving it out is fine. A whole number out of range gives
// `invalid value`, a number of another kind `invalid type`: 65536 and 1.5 for the u16 parent show
// the two.
TEST(SkeletonReader, Refusals) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const Case skeleton[] = {
      {"no aspect nor bones", R"({"time_offset":0})", "missing field `aspect`"},
      {"aspect alone", R"({"aspect":1})", "missing field `bones`"},
      {"null offset", R"({"time_offset":null,"aspect":1,"bones":[]})",
       "invalid type: null, expected i64"},
      {"bone in error", R"({"aspect":1,"bones":[{"name":"a","from":[0],"to":[1,1]}]})",
       "invalid length 1, expected an array of length 2"},
  };
  for (const auto& c : skeleton) {
    // A failure is reported at a line inside the helper, so the trace adds which case was running.
    SCOPED_TRACE(c.what);
    expect_error<sk::Skeleton>(c.text, c.message);
  }
  const Case bone[] = {
      {"name not a string", R"({"name":5,"from":[0,0],"to":[1,1]})",
       "invalid type: integer `5`, expected a string"},
      {"negative parent", R"({"name":"a","parent":-1,"from":[0,0],"to":[1,1]})",
       "invalid value: integer `-1`, expected u16"},
      {"parent too big", R"({"name":"a","parent":65536,"from":[0,0],"to":[1,1]})",
       "invalid value: integer `65536`, expected u16"},
      {"fractional parent", R"({"name":"a","parent":1.5,"from":[0,0],"to":[1,1]})",
       "invalid type: floating point `1.5`, expected u16"},
      {"no from", R"({"name":"a","to":[1,1]})", "missing field `from`"},
  };
  for (const auto& c : bone) {
    SCOPED_TRACE(c.what);
    expect_error<sk::Bone>(c.text, c.message);
  }
  expect_error<sk::BoneKeyframe>(R"({"time":1.5,"angle":0})",
                                 "invalid type: floating point `1.5`, expected i64");
  expect_error<sk::BoneKeyframe>(R"({"angle":0})", "missing field `time`");
  const Case vertex[] = {
      {"nothing", R"({})", "missing field `uv`"},
      {"short uv", R"({"uv":[0],"bones":[0,0,0,0],"weights":[1,0,0,0]})",
       "invalid length 1, expected an array of length 2"},
      {"three bones", R"({"uv":[0,0],"bones":[0,0,0],"weights":[1,0,0,0]})",
       "invalid length 3, expected an array of length 4"},
      {"negative bone", R"({"uv":[0,0],"bones":[0,-1,0,0],"weights":[1,0,0,0]})",
       "invalid value: integer `-1`, expected u16"},
      {"bone too big", R"({"uv":[0,0],"bones":[70000,0,0,0],"weights":[1,0,0,0]})",
       "invalid value: integer `70000`, expected u16"},
      {"uv not an array", R"({"uv":null,"bones":[0,0,0,0],"weights":[1,0,0,0]})",
       "invalid type: null, expected an array of length 2"},
  };
  for (const auto& c : vertex) {
    SCOPED_TRACE(c.what);
    expect_error<sk::SkinVertex>(c.text, c.message);
  }
  // Too many numbers: the parsed tree says so; text and buffered content word it their way.
  expect_tree_error<sk::SkinVertex>(R"({"uv":[0,0,0],"bones":[0,0,0,0],"weights":[1,0,0,0]})",
                                    "invalid length 3, expected fewer elements in array");
  expect_error<sk::SkinMesh>(R"({"vertices":[],"triangles":[-1]})",
                             "invalid value: integer `-1`, expected u32");
  expect_error<sk::SkinMesh>(R"({"vertices":[],"triangles":[0.5]})",
                             "invalid type: floating point `0.5`, expected u32");
}

// Missing positions are filled in from the front until a required one is reached, and the message
// gives that position as the length. For [] the offset and the span take defaults at 0 and 1, and
// aspect at 2 is required, so it says length 2, not 0. A bone with just a name gets no parent at 1
// and fails at from, position 2. With four elements, the mesh at the end may be missing.
TEST(SkeletonArrayForm, DefaultsBeforeARequiredPositionStillNeedIt) {
  expect_error<sk::Skeleton>("[]", "invalid length 2, expected struct Skeleton with 5 elements");
  expect_error<sk::Skeleton>("[0,null,1.5]",
                             "invalid length 3, expected struct Skeleton with 5 elements");
  const auto s = read_same<sk::Skeleton>("[0,null,1.5,[]]");
  EXPECT_EQ(s.aspect, 1.5f);
  EXPECT_FALSE(s.mesh);

  expect_error<sk::Bone>(R"(["a"])", "invalid length 2, expected struct Bone with 6 elements");
  EXPECT_EQ(read_same<sk::Bone>(R"(["a",null,[0,0],[1,1]])"),
            (sk::Bone{"a", std::nullopt, {0, 0}, {1, 1}, 0, {}}));
  expect_error<sk::BoneKeyframe>("[0]",
                                 "invalid length 1, expected struct BoneKeyframe with 3 elements");
  EXPECT_EQ(read_same<sk::BoneKeyframe>("[0,5]").easing, model::animation::Easing{});
  expect_error<sk::SkinMesh>("[[]]", "invalid length 1, expected struct SkinMesh with 2 elements");
  expect_error<sk::SkinVertex>("[[0,0]]",
                               "invalid length 1, expected struct SkinVertex with 3 elements");
}

// Collects the names under $defs to compare the exact set, so a type that the skeleton newly
// reaches, or no longer reaches, shows here. p, bone and vertex are references into s, so s must
// not be replaced while they are in use. Arrays of fixed size carry equal minItems and maxItems, 2
// for a point and 4 for a vertex's bones.
TEST(SkeletonSchema, DefinitionsRequiredFieldsAndFixedArrays) {
  json s = schema<sk::Skeleton>();
  std::set<std::string> defs;
  for (const auto& [k, v] : s["$defs"].items()) defs.insert(k);
  EXPECT_EQ(defs, (std::set<std::string>{"Bone", "BoneKeyframe", "Easing", "SkinMesh", "SkinVertex",
                                         "Time"}));
  EXPECT_EQ(s["required"], json::array({"aspect", "bones"}));
  EXPECT_EQ(s["description"],
            "A cut-out's editable skeleton and skin; no external runtime or licence required.");
  json& p = s["properties"];
  // The \n inside the raw string stays two characters for C++ and becomes a line break when
  // parse() reads the JSON, which is how the description holds it.
  EXPECT_EQ(p["time_offset"], parse(R"({"$ref":"#/$defs/Time","description":"Source animation )"
                                    R"(offset after trimming/splitting. Tool times remain )"
                                    R"(relative\nto the current clip; retained source keys )"
                                    R"(preserve easing exactly across cuts."})"));
  EXPECT_EQ(p["mesh"]["anyOf"], parse(R"([{"$ref":"#/$defs/SkinMesh"},{"type":"null"}])"));

  json& bone = s["$defs"]["Bone"];
  EXPECT_EQ(bone["required"], json::array({"name", "from", "to"}));
  EXPECT_EQ(bone["properties"]["keys"]["default"], json::array());
  EXPECT_EQ(bone["properties"]["angle"]["default"], 0.0);
  EXPECT_EQ(bone["properties"]["from"],
            parse(R"({"type":"array","items":{"type":"number","format":"float"},"minItems":2,)"
                  R"("maxItems":2,"description":"Rest head, fractions of the image box."})"));
  json& vertex = s["$defs"]["SkinVertex"]["properties"];
  EXPECT_EQ(vertex["bones"]["minItems"], 4);
  EXPECT_EQ(vertex["bones"]["maxItems"], 4);
  EXPECT_EQ(vertex["bones"]["items"]["format"], "uint16");
  EXPECT_EQ(s["$defs"]["BoneKeyframe"]["properties"]["easing"]["default"], "ease_in_out");
  EXPECT_EQ(s["$defs"]["SkinMesh"]["properties"]["triangles"]["items"]["format"], "uint32");
}

// An optional field that the writer always writes shows its absent default, null.
// One rule for every schema: an optional value carries no "default", even where the writer
// always writes it (as null).
TEST(SkeletonSchema, OptionalsCarryNoDefault) {
  // s is not const, so nlohmann's operator[] adds a null under a name that does not exist, and
  // contains() is false on a null. The property names used here therefore have to match the
  // schema's exactly for these checks to mean something.
  json s = schema<sk::Skeleton>();
  EXPECT_FALSE(s["properties"]["animation_duration"].contains("default"));
  EXPECT_FALSE(s["properties"]["mesh"].contains("default"));
  EXPECT_EQ(s["$defs"]["Bone"]["properties"]["parent"],
            parse(R"({"type":["integer","null"],"format":"uint16","minimum":0,"maximum":65535,)"
                  R"("description":"Parent index, or null for an independent root."})"));
}

// ---- speed curve ----

TEST(SpeedCurveWriter, SlopeAndPresetOnlyWhenSet) {
  // The two points show both forms: the first has no slope and writes no key for it, the second
  // writes 0.5. The preset is likewise absent until it is set, and then it follows the points.
  sc::SpeedCurve c;
  c.points = {{0, 1, std::nullopt}, {1, 2, 0.5f}};
  const std::string text = rec::to_text(c);
  EXPECT_EQ(text, R"({"points":[{"at":0.0,"speed":1.0},{"at":1.0,"speed":2.0,"slope":0.5}]})");
  EXPECT_EQ(read_same<sc::SpeedCurve>(text), c);

  c.preset = sc::SpeedPreset::JumpCut;
  c.points[0].slope = kInf;  // not a number JSON can hold: null, which reads as none
  const std::string text2 = rec::to_text(c);
  EXPECT_EQ(text2, R"({"points":[{"at":0.0,"speed":1.0,"slope":null},)"
                   R"({"at":1.0,"speed":2.0,"slope":0.5}],"preset":"jump_cut"})");
  // The infinite slope became null in the text, and null reads as no slope. The value does not
  // survive the round trip, so this looks at the slope alone and does not compare the whole curve
  // with c.
  EXPECT_FALSE(read_same<sc::SpeedCurve>(text2).points[0].slope);
}

// The reader checks names and types, not whether the points make sense together. An enumeration
// value can also be given as an object with the name as its single key and null as its value, so
// {"bullet":null} reads the same as "bullet".
TEST(SpeedCurveReader, FormOnlyIsChecked) {
  const auto empty = read_same<sc::SpeedCurve>(R"({"points":[]})");
  EXPECT_TRUE(empty.points.empty());
  EXPECT_FALSE(empty.preset);
  EXPECT_EQ(read_same<sc::SpeedCurve>(R"({"points":[],"preset":null})"), empty);
  EXPECT_EQ(read_same<sc::SpeedCurve>(R"({"points":[],"preset":{"bullet":null}})").preset,
            sc::SpeedPreset::Bullet);
  // Points in any order and number: whether they make a curve is the edit's business.
  EXPECT_EQ(read_same<sc::SpeedCurve>(R"({"points":[{"at":1,"speed":0},{"at":0,"speed":9}]})")
                .points.size(),
            2u);
  const auto p = read_same<sc::SpeedPoint>(R"({"at":0.5,"speed":2,"slope":null})");
  EXPECT_EQ(p, (sc::SpeedPoint{0.5f, 2, std::nullopt}));

  const std::string presets =
      "one of `montage`, `hero`, `bullet`, `jump_cut`, `flash_in`, "
      "`flash_out`, `custom`";
  struct Case {
    std::string text, message;
  } cases[] = {
      {R"({})", "missing field `points`"},
      {R"({"points":null})", "invalid type: null, expected a sequence"},
      {R"({"points":[],"preset":"Bullet"})", unknown("Bullet", presets)},
      {R"({"points":[{"at":0.5}]})", "missing field `speed`"},
      {R"({"points":[{"speed":1}]})", "missing field `at`"},
      {R"({"points":[],"points":[]})", "duplicate field `points`"},
  };
  for (const auto& c : cases) {
    // expect_error wants the tree to refuse as well, so it does not fit this case. The text and
    // the content are checked by hand: the text's message goes on with the place where it stopped,
    // so its start is compared, while the content's must match in full. The continue then skips
    // the common check.
    if (c.message.starts_with("duplicate")) {
      // A parsed tree holds each key once; text and buffered content see both.
      auto r = rec::from_text<sc::SpeedCurve>(c.text);
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().message.starts_with(c.message + " at line ")) << r.error().message;
      auto content = rec::from_content<sc::SpeedCurve>(*rec::parse_content(c.text));
      ASSERT_FALSE(content);
      EXPECT_EQ(content.error().message, c.message);
      continue;
    }
    expect_error<sc::SpeedCurve>(c.text, c.message);
  }
  expect_error_text_apart<sc::SpeedCurve>(R"({"points":[],"preset":3})",
                                          "invalid type: integer `3`, expected string or map",
                                          "expected value");
}

// Read from the outside in, [[[0,1],[1.5,3,0.2]]] is a curve whose first element is its list of
// points, and the inner arrays are at, speed and an optional slope. The preset may be missing
// because nothing required comes after it. [] fails at length 0, as the points themselves are
// needed.
TEST(SpeedCurveArrayForm, TrailingOptionalsMayBeMissing) {
  EXPECT_EQ(read_same<sc::SpeedPoint>("[0.5,2]"), (sc::SpeedPoint{0.5f, 2, std::nullopt}));
  expect_error<sc::SpeedPoint>("[0.5]",
                               "invalid length 1, expected struct SpeedPoint with 3 elements");
  const auto two = read_same<sc::SpeedCurve>("[[[0,1],[1.5,3,0.2]]]");
  EXPECT_EQ(two.points, (std::vector<sc::SpeedPoint>{{0, 1, std::nullopt}, {1.5f, 3, 0.2f}}));
  const auto hero = read_same<sc::SpeedCurve>(R"([[],"hero"])");
  EXPECT_TRUE(hero.points.empty());
  EXPECT_EQ(hero.preset, sc::SpeedPreset::Hero);
  expect_error<sc::SpeedCurve>("[]",
                               "invalid length 0, expected struct SpeedCurve with 2 elements");
  expect_error<sc::SpeedCurve>("5", "invalid type: integer `5`, expected struct SpeedCurve");
}

TEST(SpeedCurveSchema, OptionalsCarryNoDefault) {
  json s = schema<sc::SpeedCurve>();
  EXPECT_EQ(s["required"], json::array({"points"}));
  EXPECT_EQ(
      s["properties"]["preset"],
      parse(R"({"anyOf":[{"$ref":"#/$defs/SpeedPreset"},{"type":"null"}],"description":)"
            R"("The ready shape it was made from (a label; editing points makes it Custom)."})"));
  json& point = s["$defs"]["SpeedPoint"];
  EXPECT_EQ(point["required"], json::array({"at", "speed"}));
  EXPECT_EQ(point["properties"]["slope"]["type"], json::array({"number", "null"}));
  EXPECT_FALSE(point["properties"]["slope"].contains("default"));
  json& preset = s["$defs"]["SpeedPreset"];
  // The seven alternatives follow the declared order, so index 2 is bullet, after montage and
  // hero. Inserting a value ahead of it moves the index used below.
  ASSERT_EQ(preset["oneOf"].size(), 7u);
  EXPECT_EQ(preset["oneOf"][2],
            parse(R"({"type":"string","const":"bullet",)"
                  R"("description":"A long slow-motion stretch in the middle (bullet time)."})"));
  EXPECT_EQ(preset["description"], "Ready speed curves.");
}

// ---- clip effects ----

ce::ClipEffect rich_effect() {
  // Sets the eight fields to something other than their defaults, so that none can be lost
  // unnoticed. The two controls differ: strength has two keys, the first with the default easing
  // and the second linear, and glow has none.
  ce::ClipEffect e;
  e.effect = id<EffectId>();
  e.variant = 2;
  e.span = ce::EffectSpan::Length;
  e.length = Time::from_ms(1500);
  e.at = Time::from_ms(250);
  e.amount = 0.6f;
  model::clip::ControlSetting strength;
  strength.id = "strength";
  strength.value = 0.8f;
  strength.keys = {{Time{}, 0, {}}, {Time::from_secs(1), 1, model::animation::easing::Linear{}}};
  model::clip::ControlSetting glow;
  glow.id = "glow";
  glow.value = 1;
  e.controls = {strength, glow};
  e.off = true;
  return e;
}

TEST(ClipEffectFixture, EveryFieldFromEverySourceAndBack) {
  check_fixture("clip_effect", rich_effect());
}

// An effect id alone is a complete effect: it covers the whole clip at amount 1. The unknown shade
// key is skipped along with the nested data under it, and length and at accept null as absent. An
// amount of 2 is read as it stands, since the reader checks the type and not the range.
TEST(ClipEffect, OnlyTheEffectGivenReadsAsTheWholeClipAtFullAmount) {
  const std::string text = R"({"effect":")" + std::string(kUuid) + R"(","shade":[1,{"x":2}]})";
  const auto e = read_same<ce::ClipEffect>(text);
  ce::ClipEffect expected;
  expected.effect = id<EffectId>();
  EXPECT_EQ(e, expected);
  EXPECT_EQ(rec::to_text(e),
            R"({"effect":")" + std::string(kUuid) + R"(","span":"whole","amount":1.0})");
  EXPECT_EQ(read_same<ce::ClipEffect>(R"([")" + std::string(kUuid) + R"("])"), expected);
  EXPECT_EQ(read_same<ce::ClipEffect>(R"({"effect":")" + std::string(kUuid) +
                                      R"(","length":null,"at":null,"amount":2})")
                .amount,
            2.0f);
}

// Integers are judged by how they are written as well as by size: 1.0 is refused for the u8
// variant although its value is whole, and 256 is one past the top. The message for a bad id is
// put together from what Uuid::parse itself reports, so the test follows that parser's wording.
// Asking for error() there relies on not-an-id being no valid UUID.
TEST(ClipEffect, Refusals) {
  const std::string effect = R"("effect":")" + std::string(kUuid) + R"(")";
  struct Case {
    std::string text, message;
  } cases[] = {
      {"{}", "missing field `effect`"},
      {"[]", "invalid length 0, expected struct ClipEffect with 8 elements"},
      {"{" + effect + R"(,"length":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {"{" + effect + R"(,"variant":256})", "invalid value: integer `256`, expected u8"},
      {"{" + effect + R"(,"variant":1.0})", "invalid type: floating point `1.0`, expected u8"},
      {"{" + effect + R"(,"span":"all"})",
       unknown("all", "one of `whole`, `length`, `intro`, `outro`")},
      {"{" + effect + R"(,"controls":null})", "invalid type: null, expected a sequence"},
      {R"({"effect":"not-an-id"})",
       "UUID parsing failed: " + qm_core::rec::Uuid::parse("not-an-id").error()},
  };
  for (const auto& c : cases) expect_error<ce::ClipEffect>(c.text, c.message);
}

TEST(ClipEffectSchema, OnlyTheEffectIsRequired) {
  json s = schema<ce::ClipEffect>();
  EXPECT_EQ(s["required"], json::array({"effect"}));
  json& p = s["properties"];
  EXPECT_EQ(p["effect"]["$ref"], "#/$defs/EffectId");
  EXPECT_EQ(p["span"]["default"], "whole");
  EXPECT_EQ(p["amount"]["default"], 1.0);
  // These five keys are left out of the text at rest, and the schema shows no default for them;
  // span and amount are written regardless and show theirs.
  for (const char* k : {"variant", "length", "at", "controls", "off"}) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(p[k].contains("default"));
  }
  EXPECT_EQ(p["variant"]["format"], "uint8");
  EXPECT_EQ(p["off"]["description"],
            "Switched off (kept with its settings, not drawn): the eye on its row in\nAdjust › "
            "Effects.");
  EXPECT_EQ(s["$defs"]["EffectSpan"]["oneOf"][1]["description"],
            "`duration` from where it's dropped (the playhead, or the clip's start).");
}

// ---- layer animations ----

TEST(LayerAnims, WrittenOnlyWithWhatIsSet) {
  // The two writers order keys differently: the tree sorts them by name, so duration precedes
  // preset, and the text keeps declaration order. A duration left out becomes 500000 µs, half a
  // second, and is then written. LayerAnims writes a key for an animation that is set, so an empty
  // one gives {} and setting out alone gives one key.
  const auto fade = read_same<la::LayerAnim>(R"({"preset":"fade"})");
  EXPECT_EQ(fade, (la::LayerAnim{"fade", Time::from_us(500000)}));
  EXPECT_EQ(rec::dump_json(rec::to_tree(fade)), R"({"duration":500000,"preset":"fade"})");
  EXPECT_EQ(rec::to_text(fade), R"({"preset":"fade","duration":500000})");

  la::LayerAnims anims;
  EXPECT_TRUE(anims.empty());
  EXPECT_EQ(rec::to_text(anims), "{}");
  anims.out = la::LayerAnim{"pop", Time::from_ms(300)};
  EXPECT_FALSE(anims.empty());
  EXPECT_EQ(rec::to_text(anims), R"({"out":{"preset":"pop","duration":300000}})");
  EXPECT_EQ(read_same<la::LayerAnims>(R"({"in":null,"out":{"preset":"pop","duration":300000}})"),
            anims);
  EXPECT_EQ(read_same<la::LayerAnims>("{}"), la::LayerAnims{});
}

// The first two positions are in and out. In [null,["fade",300000]] the null leaves in unset, and
// the inner array gives out its preset and 300000 µs, which is 300 ms. In [["fade"]] the duration
// is missing and becomes 500 ms. [[]] is refused by the inner record, since LayerAnim needs a
// preset, though [] is a valid LayerAnims.
TEST(LayerAnims, ArrayFormAndRefusals) {
  EXPECT_EQ(read_same<la::LayerAnims>("[]"), la::LayerAnims{});
  const auto out = read_same<la::LayerAnims>(R"([null,["fade",300000]])");
  EXPECT_FALSE(out.in);
  EXPECT_EQ(out.out, (la::LayerAnim{"fade", Time::from_ms(300)}));
  EXPECT_EQ(read_same<la::LayerAnims>(R"([["fade"]])").in,
            (la::LayerAnim{"fade", Time::from_ms(500)}));
  expect_error<la::LayerAnims>("[[]]",
                               "invalid length 0, expected struct LayerAnim with 2 elements");
  expect_error<la::LayerAnims>(R"({"combo":5})",
                               "invalid type: integer `5`, expected struct LayerAnim");
  expect_error<la::LayerAnims>(R"("fade")",
                               "invalid type: string \"fade\", expected struct LayerAnims");
  expect_error<la::LayerAnim>(R"({"duration":1})", "missing field `preset`");
  expect_error<la::LayerAnim>(R"({"preset":1})", "invalid type: integer `1`, expected a string");
  expect_error<la::LayerAnim>(R"({"preset":"fade","duration":0.5})",
                              "invalid type: floating point `0.5`, expected i64");
}

TEST(LayerAnimsSchema, OnlyThePresetIsRequired) {
  json s = schema<la::LayerAnims>();
  EXPECT_FALSE(s.contains("required"));
  EXPECT_EQ(s["description"], "A layer's In, Out and Combo.");
  for (const char* k : {"in", "out", "combo"}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(s["properties"][k]["anyOf"],
              parse(R"([{"$ref":"#/$defs/LayerAnim"},{"type":"null"}])"));
    EXPECT_FALSE(s["properties"][k].contains("default"));
  }
  json& anim = s["$defs"]["LayerAnim"];
  EXPECT_EQ(anim["required"], json::array({"preset"}));
  EXPECT_EQ(anim["properties"]["duration"]["default"], 500000);
  // nlohmann compares 500000 and 500000.0 as equal, so the line above would accept a float; this
  // one makes sure that the default is an integer.
  EXPECT_TRUE(anim["properties"]["duration"]["default"].is_number_integer());
}

// ---- follow ----

TEST(Follow, ScalesButDoesNotTurnByDefaultAndWritesEveryKey) {
  // target, region and at are required; size, turn and smooth take defaults and are written even
  // then. size is true when absent, but an explicit null for it is refused and does not count as
  // absent, because the flag is not optional.
  const std::string target = R"("target":")" + std::string(kUuid) + R"(")";
  const auto f = read_same<qm_core::model::follow::Follow>(
      "{" + target + R"(,"region":[0.25,0.5,0.125,0.25],"at":2000000})");
  EXPECT_EQ(f.target, id<ClipId>());
  EXPECT_EQ(f.region, (std::array<float, 4>{0.25f, 0.5f, 0.125f, 0.25f}));
  EXPECT_EQ(f.at, Time::from_secs(2));
  EXPECT_TRUE(f.size);
  EXPECT_FALSE(f.turn);
  EXPECT_EQ(f.smooth, 0.2f);
  EXPECT_EQ(rec::to_text(f), "{" + target +
                                 R"(,"region":[0.25,0.5,0.125,0.25],"at":2000000,"size":true,)"
                                 R"("turn":false,"smooth":0.2})");
  EXPECT_EQ(
      read_same<qm_core::model::follow::Follow>("[" + std::string(R"(")") + std::string(kUuid) +
                                                R"(",[0.25,0.5,0.125,0.25],2000000])"),
      f);

  struct Case {
    std::string text, message;
  } cases[] = {
      {"{" + target + R"(,"region":[0,0,1,1],"at":0,"size":null})",
       "invalid type: null, expected a boolean"},
      {"{" + target + R"(,"region":[0,0,1],"at":0})",
       "invalid length 3, expected an array of length 4"},
      {"{" + target + "}", "missing field `region`"},
      {R"({"region":[0,0,1,1],"at":0})", "missing field `target`"},
      {"{" + target + R"(,"region":[0,0,1,1],"at":0.5})",
       "invalid type: floating point `0.5`, expected i64"},
  };
  for (const auto& c : cases) expect_error<qm_core::model::follow::Follow>(c.text, c.message);
  expect_error<qm_core::model::follow::Follow>(
      "[\"" + std::string(kUuid) + "\",[0,0,1,1]]",
      "invalid length 2, expected struct Follow with 6 elements");
}

TEST(FollowSchema, DefaultsOfTheAlwaysWrittenOptions) {
  json s = schema<qm_core::model::follow::Follow>();
  EXPECT_EQ(s["required"], json::array({"target", "region", "at"}));
  EXPECT_EQ(s["properties"]["size"]["default"], true);
  EXPECT_EQ(s["properties"]["turn"]["default"], false);
  // smooth is a 32-bit 0.2, which is slightly more than 0.2. A JSON tree stores doubles, so
  // widening shows the extra digits here, while the text writer prints 0.2, the shortest form that
  // gives the same 32-bit float. Comparing this default with the double 0.2 would fail.
  EXPECT_EQ(rec::dump_json(s["properties"]["smooth"]["default"]), "0.20000000298023224");
  EXPECT_EQ(s["properties"]["region"],
            parse(R"({"type":"array","items":{"type":"number","format":"float"},"minItems":4,)"
                  R"("maxItems":4,"description":"The box round what to follow, in that clip's )"
                  R"(own space (0–1 across and down its\npicture): x, y, width, height."})"));
  EXPECT_EQ(s["properties"]["at"]["$ref"], "#/$defs/Time");
  EXPECT_EQ(s["description"], "What a layer follows, and how.");
}

// ---- preset variables ----

qm_core::model::preset::VarBinding rich_binding() {
  namespace pr = qm_core::model::preset;
  // max is 0 and not unset, which checks that an optional holding zero is still written. The label
  // has letters outside ASCII, so the fixture covers those too. 8 and 200.5 are exact in binary,
  // which keeps rounding out of the range.
  pr::VarBinding b;
  b.name = "size";
  b.label = "Größe";
  b.kind = pr::VarKind::Number;
  b.field = pr::VarField::Size;
  b.value = "64";
  b.max = 0;
  b.range = std::array<float, 2>{8, 200.5f};
  b.options = {"small", "large"};
  return b;
}

TEST(VarBindingFixture, EveryFieldFromEverySourceAndBack) {
  check_fixture("var_binding", rich_binding());
}

// max, range and options leave no key when unset or empty, while value is written even as an empty
// string. In the aggregates below they are the three {} after the value. max 0 must read as a
// limit that is set, and a null range as none.
TEST(VarBinding, LimitsAndOptionsOnlyWhenSet) {
  namespace pr = qm_core::model::preset;
  const auto b = read_same<pr::VarBinding>(
      R"({"name":"title","label":"Title","kind":"text","field":"text","hint":{"a":[1]}})");
  EXPECT_EQ(
      b, (pr::VarBinding{"title", "Title", pr::VarKind::Text, pr::VarField::Text, "", {}, {}, {}}));
  EXPECT_EQ(rec::dump_json(rec::to_tree(b)),
            R"({"field":"text","kind":"text","label":"Title","name":"title","value":""})");
  EXPECT_EQ(read_same<pr::VarBinding>(R"(["n","N","number","size"])"),
            (pr::VarBinding{"n", "N", pr::VarKind::Number, pr::VarField::Size, "", {}, {}, {}}));

  const auto r = read_same<pr::VarBinding>(
      R"({"name":"n","label":"N","kind":{"toggle":null},"field":"visible","range":[0,100],"max":0})");
  EXPECT_EQ(r.kind, pr::VarKind::Toggle);
  EXPECT_EQ(r.range, (std::array<float, 2>{0, 100}));
  EXPECT_EQ(r.max, std::optional<std::uint16_t>(0));
  EXPECT_FALSE(read_same<pr::VarBinding>(
                   R"({"name":"n","label":"N","kind":"number","field":"size","range":null})")
                   .range);

  // A bound that JSON cannot hold is written as null inside the pair.
  pr::VarBinding nan = b;
  // nan starts as a copy of b, so the range is the one difference. The pair is written whole, with
  // null in place of the bound, so the other bound keeps its position.
  nan.range = std::array<float, 2>{kNaN, 1};
  EXPECT_NE(rec::to_text(nan).find(R"("range":[null,1.0])"), std::string::npos)
      << rec::to_text(nan);
}

// The two enumerations spell one word differently: kind has colour, field has color. The first two
// cases give each of them the other's spelling and must be refused with that enumeration's own
// list, so neither spelling may become an alias. The positional case has three elements and stops
// at field, which is position 3.
TEST(VarBinding, Refusals) {
  namespace pr = qm_core::model::preset;
  const std::string head = R"("name":"n","label":"N",)";
  struct Case {
    std::string text, message;
  } cases[] = {
      {"{" + head + R"("kind":"color","field":"color"})",
       unknown("color", "one of `text`, `colour`, `media`, `number`, `toggle`, `choice`")},
      {"{" + head + R"("kind":"colour","field":"colour"})",
       unknown("colour",
               "one of `text`, `color`, `stroke`, `media`, `size`, `opacity`, "
               "`radius`, `blur`, `visible`, `font`, `align`")},
      {"{" + head + R"("kind":"text"})", "missing field `field`"},
      {R"({"label":"N","kind":"text","field":"text"})", "missing field `name`"},
      {"{" + head + R"("kind":"number","field":"size","range":[5]})",
       "invalid length 1, expected an array of length 2"},
      {"{" + head + R"("kind":"text","field":"text","max":70000})",
       "invalid value: integer `70000`, expected u16"},
      {"{" + head + R"("kind":"text","field":"text","max":-1})",
       "invalid value: integer `-1`, expected u16"},
      {R"(["n","N","text"])", "invalid length 3, expected struct VarBinding with 8 elements"},
  };
  for (const auto& c : cases) expect_error<pr::VarBinding>(c.text, c.message);
  // Neither a number nor an empty object names a value. An object is allowed when it holds one
  // key, the name, so {} is refused for its size. The tree tells the two cases apart; the text
  // answers both with the same words.
  expect_error_text_apart<pr::VarBinding>("{" + head + R"("kind":3,"field":"text"})",
                                          "invalid type: integer `3`, expected string or map",
                                          "expected value");
  expect_error_text_apart<pr::VarBinding>("{" + head + R"("kind":{},"field":"text"})",
                                          "invalid value: map, expected map with a single key",
                                          "expected value");
  expect_tree_error<pr::VarBinding>(
      "{" + head + R"("kind":"number","field":"size","range":[0,1,2]})",
      "invalid length 3, expected fewer elements in array");
}

// The texts agents read when they fill a preset's variables: the record, each key, and each
// value of both enumerations, in their declared order.
TEST(VarBindingSchema, DescribesTheRecordItsKeysAndEveryValue) {
  json s = schema<qm_core::model::preset::VarBinding>();
  EXPECT_EQ(s["required"], json::array({"name", "label", "kind", "field"}));
  EXPECT_EQ(s["description"],
            "A saved preset's variable as a layer it sets keeps it, once the preset is added: "
            "its\ndefinition, the property it sets on this layer and its value now.");

  const std::pair<const char*, const char*> keys[] = {
      {"name", "The name agents fill it by."},
      {"label", "What it is, for people."},
      {"kind", "What it holds."},
      {"field", "The property it sets on this layer."},
      {"value", "Its value now (a media variable: the media id, or blank as designed)."},
      {"max", "Longest text."},
      {"range", "Lowest and highest number."},
      {"options", "What a choice offers."},
  };
  // The count comes before the lookups because s is not const: looking up a key that is missing
  // would add it and change the size. A key added to the record fails here until it has its row in
  // the table above.
  ASSERT_EQ(s["properties"].size(), std::size(keys));
  for (const auto& [key, text] : keys) EXPECT_EQ(s["properties"][key]["description"], text) << key;
  EXPECT_EQ(s["properties"]["kind"]["$ref"], "#/$defs/VarKind");
  EXPECT_EQ(s["properties"]["field"]["$ref"], "#/$defs/VarField");

  // Every value is one described alternative, so none is offered without its meaning.
  const auto alternatives = [](const json& e) {
    // Flattens an enumeration into pairs of name and description, in schema order. One comparison
    // then covers the names, their order, the texts and the number of values, so a new value needs
    // its line in the lists below.
    json out = json::array();
    for (const json& arm : e["oneOf"]) {
      EXPECT_EQ(arm["type"], "string") << arm;
      out.push_back(json::array({arm["const"], arm["description"]}));
    }
    return out;
  };
  const json kind = s["$defs"]["VarKind"];
  EXPECT_EQ(kind["description"], "What a variable holds.");
  EXPECT_EQ(alternatives(kind), parse(R"([
      ["text", "Words."],
      ["colour", "`#RRGGBB`."],
      ["media", "A picture or video file (its path)."],
      ["number", "A number, as text (`64`), inside `range` when it has one."],
      ["toggle", "On or off, as the text `true` or `false`."],
      ["choice", "One of `options`."]])"));
  const json field = s["$defs"]["VarField"];
  EXPECT_EQ(field["description"], "The property a variable sets.");
  EXPECT_EQ(alternatives(field), parse(R"([
      ["text", "A text layer's words."],
      ["color", "A text layer's colour, or a shape's fill."],
      ["stroke", "A shape's stroke."],
      ["media", "A picture or video layer's file."],
      ["size", "A text layer's size, px at 1080p (number)."],
      ["opacity", "A layer's opacity, 0–100 % (number)."],
      ["radius", "A shape's corner radius, px at 1080p (number)."],
      ["blur", "A shape's background blur, px at 1080p (number)."],
      ["visible", "Whether a layer shows (toggle): off makes it fully see-through."],
      ["font", "A text layer's font (choice of font names)."],
      ["align", "A text layer's alignment: `left`, `center` or `right` (choice)."]])"));

  EXPECT_EQ(s["properties"]["value"]["default"], "");
  EXPECT_FALSE(s["properties"]["options"].contains("default"));
  EXPECT_EQ(s["properties"]["range"]["type"], json::array({"array", "null"}));
}

// ---- flex layout ----

fx::ClipFlex rich_flex() {
  // Built from the inside out: title_row is finished first, then boxed as a kid of card, and card
  // goes into the one root. The box is what lets a node have nodes among its kids, as a type
  // cannot contain itself by value. w and set_h are given while h and set_w stay empty, and frame
  // is 0, so a present zero and absent numbers both occur.
  fx::FlexNode title_row;
  title_row.row = true;
  title_row.gap = 12;
  title_row.cross = fx::LayoutAlign::center;
  title_row.wrap = true;
  title_row.kids = {fx::kid::Fixed{1, 48, 48}, fx::kid::Text{2, 2, 640.5f}};

  fx::FlexNode card;
  card.pad = {24, 32, 24, 32};
  card.justify = fx::LayoutAlign::end;
  card.between = true;
  card.fill = true;
  card.w = 320;
  card.set_h = 400;
  card.frame = 0;
  card.kids = {rec::Box<fx::FlexNode>(title_row), fx::kid::Text{3, 4, std::nullopt}};

  fx::FlexLayout layout;
  layout.roots = {fx::FlexRoot{
      card, fx::LayoutAlign::start, fx::LayoutAlign::end, {0.05f, 0.95f}, {0, 0, 1, 1}, -4}};

  fx::ClipFlex f;
  f.slot = 2;
  // rect and own differ in their second number, 0.2 against 0.25, so mixing up the two fields
  // would be noticed.
  f.rect = {0.1f, 0.2f, 0.5f, 0.125f};
  f.own = {0.1f, 0.25f, 0.5f, 0.125f};
  f.size = 72;
  f.shrunk = true;
  f.tree = layout;
  f.with = 7;
  f.room = fx::LevelRoom{true, false, true, false};
  return f;
}

TEST(ClipFlexFixture, EveryFieldFromEverySourceAndBack) { check_fixture("clip_flex", rich_flex()); }

// A node has no required field. The sizes, frame, wrap and fill leave no key at rest, and the
// other keys are written, kids included as an empty list.
TEST(FlexNode, AnEmptyObjectOrArrayIsAPlainColumn) {
  const auto n = read_same<fx::FlexNode>("{}");
  EXPECT_EQ(n, fx::FlexNode{});
  EXPECT_EQ(read_same<fx::FlexNode>("[]"), n);
  EXPECT_EQ(rec::to_text(n), R"({"row":false,"gap":0.0,"pad":[0.0,0.0,0.0,0.0],"cross":"start",)"
                             R"("justify":"start","between":false,"kids":[]})");
  EXPECT_EQ(read_same<fx::FlexNode>(R"({"set_w":null,"w":null,"frame":null})"), n);
}

// The kind key sits in the same object as the fields of the kid it selects, so a node's own keys
// follow it directly. The reader must also accept kind after other keys, as in the fixed kid where
// h comes first. Index 0 is the node alternative, whose value is boxed and so needs the extra
// dereference.
TEST(FlexKid, TaggedByKindWithANodeInline) {
  const std::string text =
      R"({"kind":"node","row":false,"gap":0.0,"pad":[0.0,0.0,0.0,0.0],"cross":"start",)"
      R"("justify":"start","between":false,"kids":[{"kind":"text","slot":3,"max_lines":1}]})";
  const auto kid = read_same<fx::FlexKid>(text);
  ASSERT_EQ(kid.index(), 0u);
  const fx::FlexNode& node = *std::get<0>(kid);
  ASSERT_EQ(node.kids.size(), 1u);
  EXPECT_EQ(node.kids[0], fx::FlexKid(fx::kid::Text{3, 1, std::nullopt}));
  EXPECT_EQ(rec::to_text(kid), text);
  EXPECT_EQ(read_same<fx::FlexKid>(R"({"h":2,"kind":"fixed","slot":1,"w":3})"),
            fx::FlexKid(fx::kid::Fixed{1, 3, 2}));

  // Three levels deep.
  const auto deep = read_same<fx::FlexNode>(
      R"({"kids":[{"kind":"node","kids":[{"kind":"node","kids":[{"kind":"fixed","slot":0,"w":1,"h":1}]}]}]})");
  // at(0) and std::get throw when a level is missing or of another kind, so a wrong nesting ends
  // in a failed test and not in a read past the data.
  const fx::FlexNode& second = *std::get<0>(deep.kids.at(0));
  const fx::FlexNode& third = *std::get<0>(second.kids.at(0));
  EXPECT_EQ(third.kids.at(0), fx::FlexKid(fx::kid::Fixed{0, 1, 1}));

  struct Case {
    std::string text, message;
  } cases[] = {
      {R"({"kind":"text","slot":1})", "missing field `max_lines`"},
      {R"({"slot":1,"w":1,"h":1})", "missing field `kind`"},
      {R"({"kind":"leaf"})", unknown("leaf", "one of `node`, `fixed`, `text`")},
      {"5", "invalid type: integer `5`, expected internally tagged enum FlexKid"},
  };
  for (const auto& c : cases) expect_error<fx::FlexKid>(c.text, c.message);
  EXPECT_EQ(read_same<fx::FlexKid>(R"({"kind":"text","slot":1,"max_lines":2})"),
            fx::FlexKid(fx::kid::Text{1, 2, std::nullopt}));
}

// An object with the three required keys, one that adds nulls for optional keys and an array of
// three elements must give the same value. The flags are left out when false and the optionals
// when unset, so the text shrinks back to slot, rect and own.
TEST(ClipFlex, OptionalPartsLeftOutAndReadAsAbsent) {
  const auto f = read_same<fx::ClipFlex>(R"({"slot":0,"rect":[0,0,1,1],"own":[0,0,1,1]})");
  EXPECT_EQ(f, (fx::ClipFlex{0, {0, 0, 1, 1}, {0, 0, 1, 1}, {}, false, false, {}, {}, {}}));
  EXPECT_EQ(rec::to_text(f), R"({"slot":0,"rect":[0.0,0.0,1.0,1.0],"own":[0.0,0.0,1.0,1.0]})");
  EXPECT_EQ(
      read_same<fx::ClipFlex>(
          R"({"slot":0,"rect":[0,0,1,1],"own":[0,0,1,1],"size":null,"tree":null,"with":null,"room":null})"),
      f);
  EXPECT_EQ(read_same<fx::ClipFlex>("[0,[0,0,1,1],[0,0,1,1]]"), f);
}

// slot is a u32, so 4294967296, which is 2 to the power 32, is the first number too large. A null
// is refused for the plain flag shrunk, though size, tree, with and room take it as absent. Errors
// inside a nested record come out in its own words: a tree of 5 names FlexLayout, and a room with
// no down names that field.
TEST(ClipFlex, Refusals) {
  struct Case {
    std::string text, message;
  } flex[] = {
      {R"({"rect":[0,0,1,1]})", "missing field `slot`"},
      {R"({"slot":0,"own":[0,0,1,1]})", "missing field `rect`"},
      {R"({"slot":0,"rect":[0.1,0.2,0.3],"own":[0,0,1,1]})",
       "invalid length 3, expected an array of length 4"},
      {R"({"slot":-1,"rect":[0,0,1,1],"own":[0,0,1,1]})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"slot":4294967296,"rect":[0,0,1,1],"own":[0,0,1,1]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"slot":1.5,"rect":[0,0,1,1],"own":[0,0,1,1]})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"slot":0,"rect":[0,0,1,1],"own":[0,0,1,1],"shrunk":null})",
       "invalid type: null, expected a boolean"},
      {R"({"slot":0,"rect":[0,0,1,1],"own":[0,0,1,1],"tree":5})",
       "invalid type: integer `5`, expected struct FlexLayout"},
      {R"({"slot":0,"rect":[0,0,1,1],"own":[0,0,1,1],"room":{"across":true,"padding":true}})",
       "missing field `down`"},
  };
  for (const auto& c : flex) expect_error<fx::ClipFlex>(c.text, c.message);
  expect_tree_error<fx::ClipFlex>(R"({"slot":0,"rect":[0,0,1,1,0],"own":[0,0,1,1]})",
                                  "invalid length 5, expected fewer elements in array");

  expect_error<fx::FlexLayout>("{}", "missing field `roots`");
  EXPECT_TRUE(read_same<fx::FlexLayout>(R"({"roots":[]})").roots.empty());
  EXPECT_TRUE(read_same<fx::FlexLayout>("[[]]").roots.empty());
  expect_error<fx::FlexLayout>("[]", "invalid length 0, expected struct FlexLayout with 1 element");
  expect_tree_error<fx::FlexLayout>("[[],[]]",
                                    "invalid length 2, expected fewer elements in array");

  expect_error<fx::FlexRoot>("{}", "missing field `node`");
  expect_error<fx::FlexRoot>(R"({"node":{}})", "missing field `anchor_h`");
  expect_error<fx::FlexRoot>(
      R"({"node":{},"anchor_h":"start","anchor_v":"end","at":[0],"room":[0,0,1,1]})",
      "invalid length 1, expected an array of length 2");
  expect_tree_error<fx::FlexRoot>(
      R"({"node":{},"anchor_h":"start","anchor_v":"end","at":[0,0,0],"room":[0,0,1,1]})",
      "invalid length 3, expected fewer elements in array");
  // node, anchor_h, anchor_v and at fill positions 0 to 3, so room at 4 is missing and the length
  // is 4. With room added the array is accepted, and rot, the sixth field, becomes 0.
  expect_error<fx::FlexRoot>("[{},\"start\",\"end\",[0,0]]",
                             "invalid length 4, expected struct FlexRoot with 6 elements");
  EXPECT_EQ(read_same<fx::FlexRoot>(R"([{},"start","end",[1,2],[0,0,1,1]])").rot, 0.0f);
  expect_error<fx::FlexNode>(R"({"pad":[1,2,3]})",
                             "invalid length 3, expected an array of length 4");
  expect_error<fx::FlexNode>(R"({"frame":-1})", "invalid value: integer `-1`, expected u32");
  expect_error<fx::FlexNode>(R"({"kids":{}})", "invalid type: map, expected a sequence");
  expect_error<fx::LevelRoom>(R"({"across":true,"padding":true})", "missing field `down`");
  EXPECT_FALSE(read_same<fx::LevelRoom>(R"({"across":true,"down":false,"padding":true})").flow);
}

TEST(FlexSchema, RequiredFieldsAndDefaults) {
  json node = schema<fx::FlexNode>();
  EXPECT_FALSE(node.contains("required"));
  EXPECT_EQ(node["properties"]["pad"]["default"], parse("[0.0,0.0,0.0,0.0]"));
  EXPECT_EQ(node["properties"]["cross"]["default"], "start");
  EXPECT_EQ(node["properties"]["justify"]["default"], "start");
  EXPECT_EQ(node["properties"]["kids"]["default"], json::array());
  // These keys are absent from the text of a plain node, and the schema shows no default for them.
  // The keys checked above are written even at rest and show theirs.
  for (const char* k : {"wrap", "fill", "w", "h", "set_w", "set_h", "frame"}) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(node["properties"][k].contains("default"));
  }
  EXPECT_EQ(node["properties"]["pad"]["minItems"], 4);

  json root = schema<fx::FlexRoot>();
  EXPECT_EQ(root["required"], json::array({"node", "anchor_h", "anchor_v", "at", "room"}));
  EXPECT_EQ(root["properties"]["rot"]["default"], 0.0);
  EXPECT_EQ(root["properties"]["at"]["maxItems"], 2);

  json room = schema<fx::LevelRoom>();
  EXPECT_EQ(room["required"], json::array({"across", "down", "padding"}));
  EXPECT_EQ(room["properties"]["flow"]["default"], false);

  json flex = schema<fx::ClipFlex>();
  EXPECT_EQ(flex["required"], json::array({"slot", "rect", "own"}));
  EXPECT_EQ(flex["description"], "A layer's place in its preset's layout.");
  EXPECT_EQ(flex["properties"]["tree"]["anyOf"][0]["$ref"], "#/$defs/FlexLayout");
  EXPECT_TRUE(flex["$defs"].contains("FlexKid"));
  EXPECT_TRUE(flex["$defs"].contains("LayoutAlign"));
}

// ---- blur ramp and focus ----

TEST(BlurRamp, EveryKeyDefaultsAndIsAlwaysWritten) {
  // The six keys are written even at their defaults, so the text of a ramp is complete by itself.
  // start may be larger than end: 0.8 and 0.2 come back in that order, neither swapped nor
  // clamped.
  const auto r = read_same<br::BlurRamp>(R"({"direction":"outwards"})");
  EXPECT_EQ(
      r, (br::BlurRamp{24, 0, 1, br::BlurRampDirection::Outwards, 0, br::BlurRampFalloff::Linear}));
  EXPECT_EQ(read_same<br::BlurRamp>("{}"), br::BlurRamp{});
  EXPECT_EQ(read_same<br::BlurRamp>("[]"), br::BlurRamp{});
  EXPECT_EQ(rec::to_text(br::BlurRamp{}),
            R"({"amount":24.0,"start":0.0,"end":1.0,"direction":"left_to_right","angle":0.0,)"
            R"("falloff":"linear"})");
  EXPECT_EQ(read_same<br::BlurRamp>(R"({"direction":{"angle":null}})").direction,
            br::BlurRampDirection::Angle);
  // A backward ramp is read and written as it is.
  const auto back = read_same<br::BlurRamp>(R"({"start":0.8,"end":0.2,"falloff":"ease_out"})");
  EXPECT_EQ(back.start, 0.8f);
  EXPECT_EQ(back.end, 0.2f);
  EXPECT_EQ(read_same<br::BlurRamp>(rec::to_text(back)), back);

  expect_error<br::BlurRamp>(R"({"direction":"diagonal"})",
                             unknown("diagonal",
                                     "one of `left_to_right`, `right_to_left`, "
                                     "`top_to_bottom`, `bottom_to_top`, `outwards`, `angle`"));
  expect_error<br::BlurRamp>(R"({"falloff":"Smooth"})",
                             unknown("Smooth", "one of `linear`, `ease_in`, `ease_out`, `smooth`"));
  expect_error<br::BlurRamp>(R"({"amount":null})", "invalid type: null, expected f32");
  expect_error<br::BlurRamp>("true", "invalid type: boolean `true`, expected struct BlurRamp");
}

TEST(BlurRampSchema, DefaultsAndEnumerationTexts) {
  json s = schema<br::BlurRamp>();
  EXPECT_FALSE(s.contains("required"));
  EXPECT_EQ(s["properties"]["amount"]["default"], 24.0);
  EXPECT_EQ(s["properties"]["direction"]["default"], "left_to_right");
  EXPECT_EQ(s["properties"]["falloff"]["default"], "linear");
  EXPECT_EQ(s["$defs"]["BlurRampDirection"]["oneOf"][5]["description"],
            "Along `angle` (degrees, 0 = left → right, 90 = top → bottom).");
  EXPECT_EQ(s["$defs"]["BlurRampFalloff"]["description"],
            "How the blur grows between `start` and `end`.");
}

// Some numbers lie outside 0 to 1 or run backwards (x -3, y 1.5, start 0.9 with end 0.1), which
// holds the reader and the writer to passing them on unchanged. softness is 0 while its default is
// 0.4, so a zero must not be taken for a value that was left out.
fo::Focus rich_focus() {
  fo::Focus f;
  f.shape = fo::FocusShape::Fade;
  f.blur = 120;
  f.sharp = 0.25f;
  f.softness = 0;
  f.angle = 90;
  f.x = -3;
  f.y = 1.5f;
  f.spot = fo::FocusSpot::Wide;
  f.look = fo::FocusLook::Bokeh;
  f.follow = fo::FocusFollow::Clicks;
  f.smoothing = 1;
  f.start = 0.9f;
  f.end = 0.1f;
  f.falloff = br::BlurRampFalloff::EaseIn;
  return f;
}

TEST(FocusFixture, EveryFieldFromEverySourceAndBack) { check_fixture("focus", rich_focus()); }

// Focus shares the falloff enumeration with BlurRamp but not its default: smooth here, linear
// there. The default belongs to the record, so changing one must leave the other alone. sharp_more
// is unknown and skipped, and ["lens"] sets the first field, shape.
TEST(Focus, EmptyFormsAreTheDefaultFocus) {
  const auto f = read_same<fo::Focus>(R"({"sharp_more":1})");
  EXPECT_EQ(f, fo::Focus{});
  EXPECT_EQ(f.shape, fo::FocusShape::Band);
  EXPECT_EQ(f.falloff, br::BlurRampFalloff::Smooth);
  EXPECT_EQ(read_same<fo::Focus>("[]"), f);
  fo::Focus lens;
  lens.shape = fo::FocusShape::Lens;
  EXPECT_EQ(read_same<fo::Focus>(R"(["lens"])"), lens);
  EXPECT_EQ(rec::to_text(f),
            R"({"shape":"band","blur":24.0,"sharp":0.3,"softness":0.4,"angle":0.0,"x":0.5,)"
            R"("y":0.5,"spot":"round","look":"clean","follow":"off","smoothing":0.5,"start":0.0,)"
            R"("end":1.0,"falloff":"smooth"})");
  const json tree = rec::to_tree(f);
  EXPECT_EQ(tree.size(), 14u);
  // 0.3 has no exact 32-bit form. The tree holds the float widened to a double and so shows
  // 0.30000001192092896, though the text above has 0.3.
  EXPECT_EQ(rec::dump_json(tree["sharp"]), "0.30000001192092896");
  EXPECT_EQ(rec::dump_json(tree["softness"]), "0.4000000059604645");

  const auto spot = read_same<fo::Focus>(R"({"shape":"spot","shine":true})");
  EXPECT_EQ(spot.shape, fo::FocusShape::Spot);
  EXPECT_EQ(read_same<fo::Focus>(R"({"follow":{"clicks":null}})").follow, fo::FocusFollow::Clicks);
  expect_error<fo::Focus>(R"({"follow":"Pointer"})",
                          unknown("Pointer", "one of `off`, `pointer`, `clicks`"));
  expect_error<fo::Focus>(R"({"spot":"square"})", unknown("square", "`round` or `wide`"));
  expect_error_text_apart<fo::Focus>(
      R"({"look":1})", "invalid type: integer `1`, expected string or map", "expected value");
}

TEST(FocusSchema, EveryPropertyCarriesItsDefault) {
  json s = schema<fo::Focus>();
  EXPECT_FALSE(s.contains("required"));
  EXPECT_EQ(s["description"], "A layer's focus (`clip_set_focus`).");
  ASSERT_EQ(s["properties"].size(), 14u);
  // The writer puts down the 14 keys even at rest, so each of them must show a default, unlike
  // records with optional parts.
  for (const auto& [k, v] : s["properties"].items()) EXPECT_TRUE(v.contains("default")) << k;
  EXPECT_EQ(s["properties"]["shape"]["default"], "band");
  EXPECT_EQ(s["properties"]["falloff"]["default"], "smooth");
  EXPECT_EQ(s["properties"]["falloff"]["$ref"], "#/$defs/BlurRampFalloff");
  EXPECT_EQ(rec::dump_json(s["properties"]["sharp"]["default"]), "0.30000001192092896");
  EXPECT_EQ(s["$defs"]["FocusShape"]["oneOf"].size(), 4u);
  EXPECT_EQ(s["$defs"]["FocusSpot"]["oneOf"].size(), 2u);
  EXPECT_EQ(s["$defs"]["FocusLook"]["oneOf"].size(), 2u);
  EXPECT_EQ(s["$defs"]["FocusFollow"]["oneOf"].size(), 3u);
  EXPECT_EQ(s["$defs"]["FocusFollow"]["description"],
            "What moves the focus point by itself. Off: the point and its keys.");
}

// ---- repeater, matte and locks ----

TEST(Repeater, DefaultsAndEveryKeyWritten) {
  // copies is a float: a whole number is accepted, 2.5 too, and the writer prints 3.0 for the
  // default. Keys left out fall back one by one, so order can be above while offset_x stays at 80.
  const auto r = read_same<mt::Repeater>("{}");
  EXPECT_EQ(r, (mt::Repeater{3, 80, 0, 0, 1, 1, mt::RepeaterOrder::Below}));
  EXPECT_EQ(rec::to_text(r), R"({"copies":3.0,"offset_x":80.0,"offset_y":0.0,"rotation":0.0,)"
                             R"("scale":1.0,"end_opacity":1.0,"order":"below"})");
  EXPECT_EQ(read_same<mt::Repeater>(R"({"copies":4})").copies, 4.0f);
  EXPECT_EQ(read_same<mt::Repeater>(R"({"copies":2.5,"order":"above"})"),
            (mt::Repeater{2.5f, 80, 0, 0, 1, 1, mt::RepeaterOrder::Above}));
  // Ranges are the commands' business: any number reads.
  EXPECT_EQ(read_same<mt::Repeater>(R"({"copies":100,"scale":-2})").copies, 100.0f);
  expect_error<mt::Repeater>(R"({"order":"sideways"})", unknown("sideways", "`below` or `above`"));
}

// mode is written even when it is the default, so a matte read from its source alone comes back
// with one key more. The inverted forms have full names of their own; inverted by itself matches
// none of them.
TEST(TrackMatte, SourceIsRequiredAndModeDefaultsToAlpha) {
  const std::string source = R"("source":")" + std::string(kUuid) + R"(")";
  const auto m = read_same<mt::TrackMatte>("{" + source + "}");
  EXPECT_EQ(m, (mt::TrackMatte{id<ClipId>(), qm_core::model::effect_graph::MatteMode::Alpha}));
  EXPECT_EQ(rec::to_text(m), "{" + source + R"(,"mode":"alpha"})");
  EXPECT_EQ(read_same<mt::TrackMatte>("{" + source + R"(,"mode":"luma_inverted"})").mode,
            qm_core::model::effect_graph::MatteMode::LumaInverted);
  expect_error<mt::TrackMatte>(R"({"mode":"luma"})", "missing field `source`");
  expect_error<mt::TrackMatte>(R"({"source":5})",
                               "invalid type: integer `5`, expected a formatted UUID string");
  expect_error<mt::TrackMatte>("{" + source + R"(,"mode":"inverted"})",
                               unknown("inverted",
                                       "one of `alpha`, `alpha_inverted`, `luma`, "
                                       "`luma_inverted`"));
}

// The option passed as true changes which form the schema describes. In the plain form, required
// holds what a reader insists on: nothing for a Repeater, source for a TrackMatte. With the option
// it holds the keys the writer puts down, so the seven Repeater keys and mode appear as well.
TEST(MotionToolSchemas, DefaultsShowOnlyInTheReadingForm) {
  json r = schema<mt::Repeater>();
  EXPECT_FALSE(r.contains("required"));
  const json defaults = parse(R"({"copies":3.0,"offset_x":80.0,"offset_y":0.0,"rotation":0.0,)"
                              R"("scale":1.0,"end_opacity":1.0,"order":"below"})");
  for (const auto& [k, v] : defaults.items()) EXPECT_EQ(r["properties"][k]["default"], v) << k;
  EXPECT_EQ(r["$defs"]["RepeaterOrder"]["oneOf"][0]["description"],
            "Under the layer: the layer stays on top (a trail, a stack of cards).");
  EXPECT_EQ(
      rec::root_schema<mt::Repeater>({true})["required"],
      json::array({"copies", "offset_x", "offset_y", "rotation", "scale", "end_opacity", "order"}));

  json m = schema<mt::TrackMatte>();
  EXPECT_EQ(m["required"], json::array({"source"}));
  EXPECT_EQ(m["properties"]["source"]["$ref"], "#/$defs/ClipId");
  EXPECT_EQ(m["properties"]["mode"]["$ref"], "#/$defs/MatteMode");
  EXPECT_EQ(m["properties"]["mode"]["default"], "alpha");
  EXPECT_EQ(rec::root_schema<mt::TrackMatte>({true})["required"], json::array({"source", "mode"}));
}

// Names must match in full and in case, and alpha is refused although opacity exists. The list
// mixes plain names with the single-key object form to show that both are read inside an array.
TEST(LockProp, ExactNamesOnly) {
  EXPECT_EQ(read_same<mt::LockProp>(R"("opacity")"), mt::LockProp::Opacity);
  EXPECT_EQ(
      read_same<std::vector<mt::LockProp>>(R"(["position","blend",{"tilt":null}])"),
      (std::vector<mt::LockProp>{mt::LockProp::Position, mt::LockProp::Blend, mt::LockProp::Tilt}));
  const std::string names =
      "one of `position`, `size`, `rotation`, `scale`, `opacity`, `depth`, `tilt`, `blend`";
  expect_error<mt::LockProp>(R"("Opacity")", unknown("Opacity", names));
  expect_error<mt::LockProp>(R"("alpha")", unknown("alpha", names));
  EXPECT_EQ(rec::to_text(mt::LockProp::Depth), R"("depth")");

  json s = schema<mt::LockProp>();
  ASSERT_EQ(s["oneOf"].size(), 8u);
  EXPECT_EQ(s["oneOf"][6],
            parse(R"({"const":"tilt","description":"3D tilt (rotate X and Y).","type":"string"})"));
  EXPECT_EQ(s["description"],
            "A value of a layer that can be locked: the person's drags, presets, batch edits "
            "and\nagents leave it (and its keyframes) as it is.");
}

// ---- sound ----

snd::VoiceFx rich_voice() {
  snd::VoiceFx v;
  v.preset = snd::VoicePreset::Custom;
  v.amount = 1;
  // In order: low_cut 80, low -2, mid 1.5, high 3, high_cut 12000, threshold -20, ratio 4, makeup
  // 6, deess 0.5, then hum and pops on with clicks off between them. The values go by position, so
  // a field inserted into VoiceValues shifts what these numbers mean.
  v.custom = snd::VoiceValues{80, -2, 1.5f, 3, 12000, -20, 4, 6, 0.5f, true, false, true};
  v.enhance = 0.4f;
  v.dereverb = 0.25f;
  v.character = snd::VoiceCharacter::Robot;
  v.character_amount = 0.75f;
  return v;
}

TEST(VoiceFxFixture, EveryFieldFromEverySourceAndBack) { check_fixture("voice_fx", rich_voice()); }

// preset and amount are written regardless. The other fields disappear at their resting value,
// which is 1 for character_amount and 0 or none for the rest. The tree prints amount with more
// digits because it is a 32-bit 0.7 held as a double.
TEST(VoiceFx, RestingValuesAreLeftOut) {
  const auto v = read_same<snd::VoiceFx>("{}");
  EXPECT_EQ(v, snd::VoiceFx{});
  EXPECT_EQ(v.amount, 0.7f);
  EXPECT_EQ(v.character_amount, 1.0f);
  EXPECT_EQ(rec::to_text(v), R"({"preset":"clear_voice","amount":0.7})");
  EXPECT_EQ(rec::dump_json(rec::to_tree(v)),
            R"({"amount":0.699999988079071,"preset":"clear_voice"})");
  EXPECT_EQ(read_same<snd::VoiceFx>(R"({"custom":null,"character":null})"), v);
  EXPECT_EQ(read_same<snd::VoiceFx>("[]"), v);
  // A custom preset does not need its values.
  const auto custom = read_same<snd::VoiceFx>(R"(["custom",1])");
  EXPECT_EQ(custom.preset, snd::VoicePreset::Custom);
  EXPECT_EQ(custom.amount, 1.0f);
  EXPECT_FALSE(custom.custom);

  // The two numbers follow different rules. enhance is left out when it equals zero, so -0.0 goes
  // and 1e-30 stays. character_amount is left out when it is closer to 1 than the float epsilon, 2
  // to the power -23: the float just above 1 is a full epsilon away and is written, the one just
  // below is half that and is not. NaN must be written for both, so the rule has to be put as
  // leaving out what is near; asking whether a value is far away is false for NaN.
  struct Case {
    float enhance, character_amount;
    bool enhance_written, amount_written;
  } cases[] = {
      {-0.0f, 1.00000001f, false, false},  // 1.00000001 is 1 as a 32-bit float
      {kNaN, 0.9999f, true, true},
      {1e-30f, std::nextafter(1.0f, 2.0f), true, true},  // one epsilon away is written
      {0, std::nextafter(1.0f, 0.0f), false, false},     // half an epsilon below is not
      {0, kNaN, false, true},
  };
  for (const auto& c : cases) {
    snd::VoiceFx x;
    x.enhance = c.enhance;
    x.character_amount = c.character_amount;
    const std::string text = rec::to_text(x);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("\"enhance\"") != std::string::npos, c.enhance_written);
    EXPECT_EQ(text.find("\"character_amount\"") != std::string::npos, c.amount_written);
  }
}

// Seven elements reach from low_cut to ratio, so the fields after them keep their defaults. ratio
// rests at 1 and not at 0, which a zero-filled record would get wrong. With 13 elements for 12
// fields, the tree counts the extra one, while the text reader complains of trailing characters.
TEST(VoiceValues, ShortArraysKeepTheRestAtTheirDefaults) {
  const auto v = read_same<snd::VoiceValues>("[0,0,0,0,0,-20,4]");
  snd::VoiceValues expected;
  expected.threshold = -20;
  expected.ratio = 4;
  EXPECT_EQ(v, expected);
  EXPECT_EQ(read_same<snd::VoiceValues>("[]"), snd::VoiceValues{});
  EXPECT_EQ(rec::to_text(snd::VoiceValues{}),
            R"({"low_cut":0.0,"low":0.0,"mid":0.0,"high":0.0,"high_cut":0.0,"threshold":0.0,)"
            R"("ratio":1.0,"makeup":0.0,"deess":0.0,"hum":false,"clicks":false,"pops":false})");
  expect_error<snd::VoiceValues>(R"({"hum":1})", "invalid type: integer `1`, expected a boolean");
  expect_tree_error<snd::VoiceValues>("[0,0,0,0,0,0,1,0,0,false,false,false,0]",
                                      "invalid length 13, expected fewer elements in array");
  auto text = rec::from_text<snd::VoiceValues>("[0,0,0,0,0,0,1,0,0,false,false,false,0]");
  ASSERT_FALSE(text);
  EXPECT_TRUE(text.error().message.starts_with("trailing characters")) << text.error().message;
}

// Input of the wrong shape is answered with the record's name, as in struct Space, and a wrong
// name with the list of allowed ones. Those lists are in declared order and case counts, so Left
// is refused beside left.
TEST(SoundReaders, Refusals) {
  expect_error<snd::VoiceFx>(R"({"amount":"loud"})", "invalid type: string \"loud\", expected f32");
  expect_error<snd::VoiceFx>(R"({"preset":"studio"})",
                             unknown("studio",
                                     "one of `clear_voice`, `podcast`, `warm`, `bright`, "
                                     "`radio`, `telephone`, `custom`"));
  expect_error<snd::VoiceFx>("5", "invalid type: integer `5`, expected struct VoiceFx");
  // null is no name, and the preset is not optional.
  expect_error_text_apart<snd::VoiceFx>(
      R"({"preset":null})", "invalid type: null, expected string or map", "expected value");
  expect_error<snd::Space>(R"("hall")", "invalid type: string \"hall\", expected struct Space");
  expect_error<snd::ChannelMode>(
      R"("Left")", unknown("Left", "one of `stereo`, `left`, `right`, `mono`, `swap`"));
  expect_error<snd::FadeShape>(R"("slow")", unknown("slow", "one of `smooth`, `even`, `fast`"));
  EXPECT_EQ(read_same<snd::ChannelMode>(R"({"swap":null})"), snd::ChannelMode::Swap);
  EXPECT_EQ(read_same<snd::FadeShape>(R"("fast")"), snd::FadeShape::Fast);
}

// kind and mix are written even at their defaults, room and 0.25. By position, one element sets
// the kind and leaves mix at 0.25; a third element has no field to go to and is refused.
TEST(Space, ARoomAtAQuarterAndBothKeysAlwaysWritten) {
  EXPECT_EQ(read_same<snd::Space>("{}"), (snd::Space{snd::SpaceKind::Room, 0.25f}));
  EXPECT_EQ(read_same<snd::Space>("[]"), snd::Space{});
  const snd::Space hall{snd::SpaceKind::Hall, 0.6f};
  EXPECT_EQ(rec::to_text(hall), R"({"kind":"hall","mix":0.6})");
  EXPECT_EQ(read_same<snd::Space>(R"(["hall",0.6])"), hall);
  EXPECT_EQ(read_same<snd::Space>(R"(["plate"])"), (snd::Space{snd::SpaceKind::Plate, 0.25f}));
  expect_tree_error<snd::Space>(R"(["hall",0.5,1])",
                                "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(rec::to_text(snd::Space{}), R"({"kind":"room","mix":0.25})");
}

TEST(SoundSchemas, NoRequiredListsAndDefaultsOnlyWhereAlwaysWritten) {
  json v = schema<snd::VoiceFx>();
  EXPECT_FALSE(v.contains("required"));
  EXPECT_EQ(rec::dump_json(v["properties"]["amount"]["default"]), "0.699999988079071");
  EXPECT_EQ(v["properties"]["preset"]["default"], "clear_voice");
  // The writer leaves these fields out at rest, and the schema gives them no default. The resting
  // 1 of character_amount therefore cannot be seen in the schema.
  for (const char* k : {"custom", "enhance", "dereverb", "character", "character_amount"}) {
    SCOPED_TRACE(k);
    EXPECT_FALSE(v["properties"][k].contains("default"));
  }
  EXPECT_EQ(v["properties"]["character"]["anyOf"],
            parse(R"([{"$ref":"#/$defs/VoiceCharacter"},{"type":"null"}])"));
  EXPECT_EQ(v["properties"]["character"]["description"],
            "Voice changer: a character for the voice (deeper, higher, a robot…), after the\nvoice "
            "sound. None: the voice as it is.");
  json& values = v["$defs"]["VoiceValues"];
  EXPECT_FALSE(values.contains("required"));
  EXPECT_EQ(values["properties"]["ratio"]["default"], 1.0);
  EXPECT_EQ(values["properties"]["hum"]["default"], false);
  EXPECT_EQ(values["properties"]["low"]["description"], "Lows, dB (−12 to 12).");
  EXPECT_EQ(values["properties"]["high_cut"]["description"],
            "High cut, Hz (0 = off, 1 000–20 000): everything above it goes (radio, phone).");
  EXPECT_EQ(v["$defs"]["VoicePreset"]["oneOf"].size(), 7u);
  EXPECT_EQ(v["$defs"]["VoiceCharacter"]["description"],
            "A voice changer character (Audio › Voice changer).");

  json s = schema<snd::Space>();
  EXPECT_FALSE(s.contains("required"));
  EXPECT_EQ(s["properties"]["kind"]["default"], "room");
  EXPECT_EQ(s["properties"]["mix"]["default"], 0.25);
  EXPECT_EQ(schema<snd::FadeShape>()["oneOf"][0]["description"],
            "Even in loudness all the way (the default).");
  EXPECT_EQ(schema<snd::ChannelMode>()["description"],
            "Which of a clip's two channels are heard, to fix a recording that came in wrong.");
}

// ---- every type ----

std::string_view identity_of(const rec::TypeOps& t) {
  // The identity sits in a different descriptor for each kind, so the kind decides which accessor
  // may be called. Other kinds give an empty view, which the test below takes to mean a type with
  // no identity to look up.
  switch (t.kind) {
    case rec::Kind::Record:
      return t.record().identity;
    case rec::Kind::Enum:
      return t.enumeration().identity;
    case rec::Kind::Variant:
      return t.variant().identity;
    default:
      return {};
  }
}

// The described types that `t` holds, through containers.
void held_by(const rec::TypeOps& t, std::vector<const rec::TypeOps*>& out) {
  // A container is followed through inner until the type inside it is reached. From there one
  // level is collected: the field types of a record, or the types that the alternatives of a
  // variant carry. An alternative with no ops is skipped, and an enumeration adds nothing. The
  // entries put in out can be containers themselves, so the caller unwraps them.
  if (t.inner) return held_by(*t.inner, out);
  if (t.kind == rec::Kind::Record)
    for (const auto& f : t.record().fields) out.push_back(f.ops);
  if (t.kind == rec::Kind::Variant)
    for (const auto& a : t.variant().alts)
      if (a.ops) out.push_back(a.ops);
}

// Steps through as many nested containers as there are, so a container of containers of a record
// ends at the record. The result refers to the existing descriptor and not to a copy.
const rec::TypeOps& unwrap(const rec::TypeOps& t) { return t.inner ? unwrap(*t.inner) : t; }

// Two passes are needed, because a record may hold a type that comes later in the list: the first
// fills listed, the second looks the held types up in it. The first also checks that an identity
// ends in the type's name, that it occurs once, and that the schema made from the type is an
// object.
TEST(HeldTypes, EachIsNamedUnderItsModuleAndEveryOwnHeldTypeIsListed) {
  std::set<std::string> listed;
  for (const rec::TypeOps* t : model::clip::held_types()) {
    const std::string identity(identity_of(*t));
    SCOPED_TRACE(identity);
    ASSERT_FALSE(identity.empty());
    std::string_view name = t->kind == rec::Kind::Record ? t->record().name
                            : t->kind == rec::Kind::Enum ? t->enumeration().name
                                                         : t->variant().name;
    EXPECT_TRUE(identity.starts_with("qm_core::model::"));
    EXPECT_TRUE(identity.ends_with("::" + std::string(name)));
    EXPECT_TRUE(listed.insert(identity).second) << "listed twice";
    json s;
    rec::root_schema(*t, s, {});
    EXPECT_TRUE(s.is_object());
  }
  // Types of other modules that these records hold.
  const std::set<std::string> elsewhere = {"qm_core::model::animation::Easing",
                                           "qm_core::model::clip::ControlSetting",
                                           "qm_core::model::clip::LayoutAlign"};
  // Looking one level deep is enough. A held type with an identity must be in the list, and then
  // this loop visits it in turn and checks what it holds. Types with no identity are skipped, and
  // so are the three in elsewhere, so a type borrowed from another module that is not listed has
  // to be added there.
  for (const rec::TypeOps* t : model::clip::held_types()) {
    std::vector<const rec::TypeOps*> inner;
    held_by(*t, inner);
    for (const rec::TypeOps* i : inner) {
      const std::string identity(identity_of(unwrap(*i)));
      if (identity.empty() || elsewhere.contains(identity)) continue;
      EXPECT_TRUE(listed.contains(identity)) << identity << " held by " << identity_of(*t);
    }
  }
}

}  // namespace model_held_test
