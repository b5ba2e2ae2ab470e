/*
 * Pins the JSON form of strokes, trims, gradients, code variables, effect targets and subjects,
 * and keyed controls, along with the way a control's value is worked out over time. Values go out
 * through rec::to_text and are compared as exact text, so field order and left-out defaults are
 * part of what is checked; texts come in through read_same, or through expect_error when a given
 * message must result. Later tests cover control values between keys, equality, and the generated
 * schemas, whose defaults and required keys have to agree with the reading and writing rules
 * tested earlier. The tests share only constants, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/effect_layer.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace clip = qm_core::model::clip;
namespace animation = qm_core::model::animation;
using json = nlohmann::json;
using qm_core::ClipId;
using qm_core::Time;

// Lower case with hyphens is the form the writer gives, and the text is compared verbatim, so this
// constant has to stay in that form.
constexpr std::string_view kClipId = "0f8e5d3c-1a2b-4c3d-8e9f-a0b1c2d3e4f5";

// The value read from JSON text, from its parsed tree and from its buffered content; each is
// checked against the others by the callers.

// ---- stroke style ----

TEST(StrokeStyle, WrittenWithOnlyTheFieldsAwayFromTheDefault) {
  struct Case {
    clip::StrokeStyle style;
    std::string_view text;
  };
  // Center is the default alignment and is left out, but join, cap and dash default to absent. A
  // join of miter is therefore written when it is set. The dash rows reach both ends of the 16-bit
  // range, 0 and 65535.
  const Case cases[] = {
      {{}, "{}"},
      {{clip::StrokeAlign::inside, std::nullopt, std::nullopt, std::nullopt},
       R"({"align":"inside"})"},
      {{clip::StrokeAlign::center, clip::StrokeJoin::miter, std::nullopt, std::nullopt},
       R"({"join":"miter"})"},
      {{clip::StrokeAlign::center, std::nullopt, clip::StrokeCap::round,
        std::pair<std::uint16_t, std::uint16_t>{0, 8}},
       R"({"cap":"round","dash":[0,8]})"},
      {{clip::StrokeAlign::outside, clip::StrokeJoin::bevel, clip::StrokeCap::square,
        std::pair<std::uint16_t, std::uint16_t>{65535, 2}},
       R"({"align":"outside","join":"bevel","cap":"square","dash":[65535,2]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rec::to_text(c.style), c.text);
    // is_default has to agree with the writer: it is true exactly for the row that writes an empty
    // object.
    EXPECT_EQ(c.style.is_default(), c.text == "{}") << c.text;
    EXPECT_EQ(read_same<clip::StrokeStyle>(c.text), c.style) << c.text;
  }
}

TEST(StrokeStyle, EmptyObjectEmptyArrayAndNullMembersAreTheDefault) {
  EXPECT_TRUE(read_same<clip::StrokeStyle>("{}").is_default());
  EXPECT_TRUE(read_same<clip::StrokeStyle>("[]").is_default());
  EXPECT_TRUE(read_same<clip::StrokeStyle>(R"({"join":null,"cap":null,"dash":null})").is_default());
  // The array form fills fields by position, align then join, and the missing tail takes its
  // defaults. An enumeration value may also come as an object with one key whose content is null.
  EXPECT_EQ(read_same<clip::StrokeStyle>(R"(["inside",{"round":null}])"),
            (clip::StrokeStyle{clip::StrokeAlign::inside, clip::StrokeJoin::round, std::nullopt,
                               std::nullopt}));
}

// Nothing is rounded, wrapped or clamped on the way in: 65536 is one past the range, and 4.0 is
// refused for being a floating point number although its value is whole.
TEST(StrokeStyle, DashIsExactlyTwoUnsigned16BitNumbers) {
  expect_error<clip::StrokeStyle>(R"({"dash":[4]})",
                                  "invalid length 1, expected a tuple of size 2");
  expect_error<clip::StrokeStyle>(R"({"dash":[65536,1]})",
                                  "invalid value: integer `65536`, expected u16");
  expect_error<clip::StrokeStyle>(R"({"dash":[-1,1]})",
                                  "invalid value: integer `-1`, expected u16");
  expect_error<clip::StrokeStyle>(R"({"dash":[4.0,1]})",
                                  "invalid type: floating point `4.0`, expected u16");
  // Too many: each source reports the leftover its own way.
  Reads<clip::StrokeStyle> r = read_all<clip::StrokeStyle>(R"({"dash":[4,8,2]})");
  // All three reads must have failed before error() is called, since error() on a result that
  // holds a value is undefined. The wording is then pinned for the tree and the buffered content;
  // for the text only the failure itself is checked.
  ASSERT_FALSE(r.tree || r.content || r.text);
  EXPECT_EQ(r.tree.error().message, "invalid length 3, expected fewer elements in array");
  EXPECT_EQ(r.content.error().message, "invalid length 3, expected 2 elements in sequence");
}

// Null stands for a missing value in the join, cap and dash members, but not for the style as a
// whole.
TEST(StrokeStyle, NullIsNotTheDefaultStyle) {
  auto r = rec::from_tree<clip::StrokeStyle>(json(nullptr));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid type: null, expected struct StrokeStyle");
}

// ---- trims, gradients and the small shape records ----

TEST(ShapeTrim, WrittenWithEndAlwaysAndTheRestAwayFromDefault) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    clip::ShapeTrim trim;
    std::string_view text;
  };
  // Negative zero compares equal to zero, so that start is left out as a default. NaN is unequal
  // to zero, so it counts as set, and it goes out as null because JSON has no NaN. An end of 1.0
  // is written even though it is the default.
  const Case cases[] = {
      {{}, R"({"end":1.0})"},
      {{.start = -0.0f}, R"({"end":1.0})"},
      {{.end = 0.0f}, R"({"end":0.0})"},
      {{0.25f, 0.75f, -0.5f, clip::TrimOrder::one_by_one},
       R"({"start":0.25,"end":0.75,"offset":-0.5,"order":"one_by_one"})"},
      {{.start = nan, .offset = nan}, R"({"start":null,"end":1.0,"offset":null})"},
  };
  // These rows are only written, not read back; a trim holding NaN would not compare equal even to
  // itself.
  for (const Case& c : cases) EXPECT_EQ(rec::to_text(c.trim), c.text);
  EXPECT_EQ(read_same<clip::ShapeTrim>("{}"), clip::ShapeTrim{});
  EXPECT_EQ(read_same<clip::ShapeTrim>("[]"), clip::ShapeTrim{});
  // Read as given, even when start lies after end.
  EXPECT_EQ(read_same<clip::ShapeTrim>(R"({"start":0.9,"end":0.1,"order":"one_by_one"})"),
            (clip::ShapeTrim{0.9f, 0.1f, 0, clip::TrimOrder::one_by_one}));
}

TEST(Gradient, FromAndToAloneReadAsLinearAndWriteKindAndAngle) {
  // Kind and angle are filled in on reading and then written out, so the text grows on its first
  // round trip. Stops, center and size stay out while they are empty or absent.
  const auto g = read_same<clip::Gradient>(R"({"from":"#000000","to":"#FFFFFF"})");
  EXPECT_EQ(
      g, (clip::Gradient{
             clip::GradientKind::linear, "#000000", "#FFFFFF", 0, {}, std::nullopt, std::nullopt}));
  EXPECT_EQ(rec::to_text(g), R"({"kind":"linear","from":"#000000","to":"#FFFFFF","angle":0.0})");
}

TEST(Gradient, EveryFieldRoundTrips) {
  // The keys stand in the writer's order, which lets one string serve as both the input and the
  // expected output.
  constexpr std::string_view text =
      R"({"kind":"radial","from":"#000000","to":"#FFFFFF80","angle":90.0,)"
      R"("stops":[{"at":0.0,"color":"#FF0000"},{"at":0.5,"color":"#00FF00"}],)"
      R"("center":[0.5,0.25],"size":[0.75,0.5]})";
  const clip::Gradient expected{clip::GradientKind::radial,
                                "#000000",
                                "#FFFFFF80",
                                90,
                                {{0, "#FF0000"}, {0.5f, "#00FF00"}},
                                std::array<float, 2>{0.5f, 0.25f},
                                std::array<float, 2>{0.75f, 0.5f}};
  EXPECT_EQ(read_same<clip::Gradient>(text), expected);
  EXPECT_EQ(rec::to_text(expected), text);
}

// Colours are read as plain text here: "#0" and "#1" pass, and the complaint is about the
// one-number center. Spokes refuses an empty array because start is required, unlike StrokeStyle
// and ShapeTrim, whose fields all have defaults.
TEST(ShapeRecords, RequiredKeys) {
  // Stops do not stand in for the two colours.
  expect_error<clip::Gradient>(
      R"({"to":"#FFFFFF","stops":[{"at":0,"color":"#000"},{"at":1,"color":"#FFF"}]})",
      "missing field `from`");
  expect_error<clip::Gradient>(R"({"from":"#000000"})", "missing field `to`");
  expect_error<clip::Gradient>(R"({"from":"#0","to":"#1","center":[0.5]})",
                               "invalid length 1, expected an array of length 2");
  expect_error<clip::ColorStop>(R"({"color":"#FFFFFF"})", "missing field `at`");
  expect_error<clip::ColorStop>(R"({"at":0.5})", "missing field `color`");
  expect_error<clip::Perforation>("{}", "missing field `size`");
  expect_error<clip::Perforation>(R"({"size":4})", "missing field `gap`");
  expect_error<clip::Spokes>(R"({"vary":0.5})", "missing field `start`");
  expect_error<clip::Spokes>("[]", "invalid length 0, expected struct Spokes with 2 elements");
}

TEST(ShapeRecords, WrittenInFieldOrderWithDefaultsThatAreAlwaysWritten) {
  EXPECT_EQ(rec::to_text(clip::ColorStop{0.5f, "#FFFFFF"}), R"({"at":0.5,"color":"#FFFFFF"})");
  EXPECT_EQ(rec::to_text(clip::Perforation{6, 3}), R"({"size":6.0,"gap":3.0})");
  // Only start is given, so vary is filled in as 0 and is then written. The 0.3 comes back out as
  // 0.3, meaning the float is printed by its own shortest digits and not widened to a double
  // first.
  const auto spokes = read_same<clip::Spokes>(R"({"start":0.3})");
  EXPECT_EQ(spokes, (clip::Spokes{0.3f, 0}));
  EXPECT_EQ(rec::to_text(spokes), R"({"start":0.3,"vary":0.0})");
  // Ranges are not checked on reading.
  EXPECT_EQ(read_same<clip::Spokes>(R"({"start":0.3,"vary":3})").vary, 3.0f);
}

TEST(CodeVar, FourRequiredTextsAndOptionalOptions) {
  for (std::string_view key : {"name", "label", "kind", "default"}) {
    // Built afresh for each key, because the erase below would otherwise leave the object short of
    // the keys removed in earlier passes.
    json j = {{"name", "title"}, {"label", "Title"}, {"kind", "text"}, {"default", "Hello"}};
    j.erase(std::string(key));
    expect_error<clip::CodeVar>(j.dump(), "missing field `" + std::string(key) + "`");
  }
  // A choice without options and an unknown kind are both kept as given.
  const auto choice =
      read_same<clip::CodeVar>(R"({"default":"a","kind":"choice","label":"Pick","name":"pick"})");
  // The input has its keys in alphabetical order, and the text written below returns to
  // declaration order. With no options given the list is empty, and an empty list is not written.
  EXPECT_EQ(choice, (clip::CodeVar{"pick", "Pick", "choice", "a", {}}));
  EXPECT_EQ(rec::to_text(choice),
            R"({"name":"pick","label":"Pick","kind":"choice","default":"a"})");
  // An empty default text is still written, unlike an empty options list.
  const clip::CodeVar odd{"n", "N", "sparkles", "", {"x", "y"}};
  EXPECT_EQ(rec::to_text(odd),
            R"({"name":"n","label":"N","kind":"sparkles","default":"","options":["x","y"]})");
  EXPECT_EQ(read_same<clip::CodeVar>(rec::to_text(odd)), odd);
}

// ---- enumerations ----

template <class E>
std::string unknown_name_message() {
  // Gives the error for a name no enumeration here has. Should the name be accepted, it returns
  // "read", so the comparison in the table fails with a clear text and error() is not called on a
  // good result.
  auto r = rec::from_tree<E>(json("Nope"));
  return r ? std::string("read") : r.error().message;
}

// clang-format off
const std::vector<std::string_view> kGeneratorNames = {
    "truchet", "particle_sphere", "particle_torus", "dot_grid", "burst", "rings", "waveform",
    "audio_wave", "audio_meter", "audio_ring", "starfield", "confetti", "perspective_grid",
    "spiral", "orbits", "radar", "matrix_rain", "bokeh", "hexagons", "stripes", "flow_field",
    "bar_chart", "line_chart", "donut", "ripple", "scanline", "light_sweep", "grain", "glow_orbs",
    "light_leak", "glitch_strips"};
// clang-format on

TEST(ShapeEnumerations, NamesInDeclarationOrder) {
  struct Case {
    std::string_view type;
    // A plain function pointer lets enumerations of different types share one table; each row
    // picks its own instance of the template.
    std::string (*unknown)();
    std::vector<std::string_view> names;
  };
  const Case cases[] = {
      {"StrokeAlign", &unknown_name_message<clip::StrokeAlign>, {"inside", "center", "outside"}},
      {"StrokeJoin", &unknown_name_message<clip::StrokeJoin>, {"miter", "round", "bevel"}},
      {"StrokeCap", &unknown_name_message<clip::StrokeCap>, {"butt", "round", "square"}},
      {"ShapeKind",
       &unknown_name_message<clip::ShapeKind>,
       {"rectangle", "ellipse", "line", "arrow", "star", "scallop", "polygon", "asterisk", "path"}},
      {"GradientKind", &unknown_name_message<clip::GradientKind>, {"linear", "radial"}},
      {"TrimOrder", &unknown_name_message<clip::TrimOrder>, {"together", "one_by_one"}},
      {"ImageFit", &unknown_name_message<clip::ImageFit>, {"cover", "contain", "fill"}},
      {"GeneratorKind", &unknown_name_message<clip::GeneratorKind>, kGeneratorNames},
      {"LightKind", &unknown_name_message<clip::LightKind>, {"point", "spot"}},
      {"FilmLook",
       &unknown_name_message<clip::FilmLook>,
       {"film_burn", "light_leak", "grunge", "scratches", "dust", "gate_weave", "flicker", "grain",
        "lens_flare", "projector"}},
  };
  // The message lists the accepted names in order, so this one comparison catches a name that is
  // added, dropped, renamed or moved.
  for (const Case& c : cases)
    EXPECT_EQ(c.unknown(), rec::msg::unknown_variant("Nope", c.names)) << c.type;
}

TEST(ShapeEnumerations, ReadByExactNameOrAOneKeyObject) {
  EXPECT_EQ(read_same<clip::GeneratorKind>(R"("glitch_strips")"),
            clip::GeneratorKind::glitch_strips);
  // The object form needs null as its content when read from all sources alike.
  EXPECT_EQ(read_same<clip::GeneratorKind>(R"({"rings":null})"), clip::GeneratorKind::rings);
  EXPECT_EQ(rec::to_text(clip::GeneratorKind::particle_torus), R"("particle_torus")");
  EXPECT_EQ(rec::to_text(clip::TrimOrder::one_by_one), R"("one_by_one")");
  // An empty object as the unit's content only inside buffered content.
  EXPECT_EQ(rec::from_content<clip::ShapeKind>(*rec::parse_content(R"({"star":{}})")),
            clip::ShapeKind::star);
  // The parsed tree refuses the empty object that buffered content accepts just above, so this
  // input cannot go through read_same.
  EXPECT_FALSE(rec::from_tree<clip::ShapeKind>(json::parse(R"({"star":{}})")));
  // Names match by case: "Dust" is unknown although "dust" is in the list.
  expect_error<clip::FilmLook>(
      R"("Dust")", rec::msg::unknown_variant(
                       "Dust", std::vector<std::string_view>{
                                   "film_burn", "light_leak", "grunge", "scratches", "dust",
                                   "gate_weave", "flicker", "grain", "lens_flare", "projector"}));
  // A number is not taken as an index into the names; the failure is one of type, not of an
  // unknown variant.
  auto number = rec::from_tree<clip::FilmLook>(json(4));
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error().message, "invalid type: integer `4`, expected string or map");
}

// ---- effect layers ----

TEST(EffectTarget, BelowIsTheDefaultAndClipCarriesItsId) {
  // The result is dereferenced without a check, which holds only while kClipId is a well-formed
  // id.
  const ClipId id = *ClipId::parse(kClipId);
  EXPECT_TRUE(clip::EffectTarget{}.is_below());
  EXPECT_EQ(rec::to_text(clip::EffectTarget::below()), R"("below")");
  EXPECT_EQ(rec::to_text(clip::EffectTarget::clip(id)),
            R"({"clip":")" + std::string(kClipId) + R"("})");

  EXPECT_EQ(read_same<clip::EffectTarget>(R"("below")"), clip::EffectTarget::below());
  EXPECT_EQ(read_same<clip::EffectTarget>(R"({"below":null})"), clip::EffectTarget::below());
  // The same id as kClipId in upper case and without hyphens. Reading takes both spellings, and
  // equality compares the id and not its text.
  const auto upper =
      read_same<clip::EffectTarget>(R"({"clip":"0F8E5D3C1A2B4C3D8E9FA0B1C2D3E4F5"})");
  // Ends the test before the next line would dereference a null pointer.
  ASSERT_NE(upper.clip_id(), nullptr);
  EXPECT_EQ(*upper.clip_id(), id);
}

TEST(EffectTarget, RefusedForms) {
  expect_error<clip::EffectTarget>(R"("clip")",
                                   "invalid type: unit variant, expected newtype variant");
  expect_error<clip::EffectTarget>(R"({"clip":5})",
                                   "invalid type: integer `5`, expected a formatted UUID string");
  // The tail is taken from ClipId::parse itself, so this pins how the two messages are joined and
  // not the parser's own wording.
  expect_error<clip::EffectTarget>(R"({"clip":"not-a-uuid"})",
                                   "UUID parsing failed: " + ClipId::parse("not-a-uuid").error());
  // No key and two keys fail alike, with the same message. These go through the tree alone.
  for (std::string_view two_or_none : {R"({"clip":null,"below":null})", "{}"}) {
    auto r = rec::from_tree<clip::EffectTarget>(json::parse(two_or_none));
    ASSERT_FALSE(r) << two_or_none;
    EXPECT_EQ(r.error().message, "invalid value: map, expected map with a single key");
  }
  // Clip comes before below in the list, and the schema's choices further down keep the same
  // order.
  expect_error<clip::EffectTarget>(
      R"("Below")",
      rec::msg::unknown_variant("Below", std::vector<std::string_view>{"clip", "below"}));
}

TEST(EffectSubject, PersonMatteAndRefusedBareMatte) {
  EXPECT_EQ(read_same<clip::EffectSubject>(R"("person")"), clip::EffectSubject::person());
  EXPECT_EQ(read_same<clip::EffectSubject>(R"({"matte":"hair"})"),
            clip::EffectSubject::matte("hair"));
  EXPECT_EQ(rec::to_text(clip::EffectSubject::matte("hair")), R"({"matte":"hair"})");
  EXPECT_EQ(rec::to_text(clip::EffectSubject::person()), R"("person")");
  // Matte needs a text to go with it, so the bare name is refused, while person stands alone.
  expect_error<clip::EffectSubject>(R"("matte")",
                                    "invalid type: unit variant, expected newtype variant");

  qm_core::model::mask::LayerMask mask;
  mask.id = "m1";
  // A triangle whose points set only their first two numbers. The four zeros after them are left
  // out of the text, as the prefix checked below shows.
  mask.points = {{0.1f, 0.2f, 0, 0, 0, 0}, {0.9f, 0.2f, 0, 0, 0, 0}, {0.5f, 0.8f, 0, 0, 0, 0}};
  const auto shape = clip::EffectSubject::shape(mask);
  const std::string text = rec::to_text(shape);
  // Only the start of the text is fixed here; the rest of the mask is covered by reading the text
  // back and comparing it with the original.
  EXPECT_TRUE(text.starts_with(R"({"shape":{"id":"m1","name":"","points":[{"x":0.1,"y":0.2},)"))
      << text;
  EXPECT_EQ(read_same<clip::EffectSubject>(text), shape);
  expect_error<clip::EffectSubject>(R"({"shape":"m1"})",
                                    R"(invalid type: string "m1", expected struct LayerMask)");
  expect_error<clip::EffectSubject>(R"({"matte":7})",
                                    "invalid type: integer `7`, expected a string");
}

TEST(ControlKey, EaseDefaultsToEaseInOutAndIsAlwaysWritten) {
  // Times are whole microseconds, so 250000 is a quarter of a second. A time of 1.5 is refused
  // below and not rounded.
  const auto key = read_same<clip::ControlKey>(R"({"at":250000,"value":0.5})");
  EXPECT_EQ(key, (clip::ControlKey{Time::from_us(250000), 0.5f, animation::Easing{}}));
  EXPECT_EQ(rec::to_text(key), R"({"at":250000,"value":0.5,"ease":"ease_in_out"})");
  expect_error<clip::ControlKey>(R"({"value":1})", "missing field `at`");
  expect_error<clip::ControlKey>(R"({"at":0})", "missing field `value`");
  expect_error<clip::ControlKey>(R"({"at":1.5,"value":1})",
                                 "invalid type: floating point `1.5`, expected i64");
}

TEST(ControlSetting, KeysLeftOutWhenEmpty) {
  const clip::ControlSetting plain{"amount", 0.75f, {}};
  EXPECT_EQ(rec::to_text(plain), R"({"id":"amount","value":0.75})");
  EXPECT_EQ(read_same<clip::ControlSetting>(R"({"id":"amount","value":0.75})"), plain);
  expect_error<clip::ControlSetting>(R"({"value":1})", "missing field `id`");
  expect_error<clip::ControlSetting>(R"({"id":"a"})", "missing field `value`");

  // The first key names its easing and the second leaves it at the default, which still appears in
  // the text as ease_in_out.
  const clip::ControlSetting keyed{
      "angle",
      0,
      {{Time::from_us(0), 1, animation::easing::Linear{}}, {Time::from_us(1000), 2, {}}}};
  const std::string text = rec::to_text(keyed);
  EXPECT_EQ(text, R"({"id":"angle","value":0.0,"keys":[{"at":0,"value":1.0,"ease":"linear"},)"
                  R"({"at":1000,"value":2.0,"ease":"ease_in_out"}]})");
  EXPECT_EQ(read_same<clip::ControlSetting>(text), keyed);
}

TEST(ControlSetting, ValueAtHoldsOutsideTheKeysAndEasesBetweenThem) {
  const animation::Easing in_out{};
  // The easing belongs to the key a stretch starts from: linear up to 3000, in_out up to 7000,
  // hold up to 9000. The last key's easing has no stretch to act on. The setting's own value of -1
  // lies outside every expected result, so it would show up if it were used while keys exist.
  const clip::ControlSetting s{"x",
                               -1,
                               {{Time::from_us(1000), 10, animation::easing::Linear{}},
                                {Time::from_us(3000), 20, in_out},
                                {Time::from_us(7000), 40, animation::easing::Hold{}},
                                {Time::from_us(9000), 0, {}}}};
  struct Case {
    std::int64_t t;
    float value;
  };
  // Progress is the time since the earlier key over the gap between the two. At 1500 that is 500 /
  // 2000, or 0.25, and 10 + 0.25 * 10 is 12.5. At 4000 it is 1000 / 4000, again 0.25, eased before
  // it scales the rise of 20. At 8000 it is 0.5 of a fall of 40. Times before the first key give
  // 10, and times after the last give 0.
  const Case cases[] = {
      {-50, 10},
      {1000, 10},
      {1500, 12.5f},  // linear: a quarter of the way
      {2999, 10 + 10 * (1999.0f / 2000.0f)},
      {3000, 20},
      {4000, 20 + in_out.apply(0.25f) * 20},
      {8000, 40 + animation::Easing(animation::easing::Hold{}).apply(0.5f) * -40},
      {9000, 0},
      {123456, 0},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(s.value_at(Time::from_us(c.t)), c.value) << c.t;
  // Without keys the setting's own value holds at any time asked for.
  EXPECT_EQ((clip::ControlSetting{"x", 3.5f, {}}).value_at(Time::from_us(77)), 3.5f);
  // A single key has no stretch to ease over, so its 2 holds on both sides and the setting's own 0
  // is not used.
  const clip::ControlSetting one{"x", 0, {{Time::from_us(500), 2, {}}}};
  EXPECT_EQ(one.value_at(Time::from_us(0)), 2.0f);
  EXPECT_EQ(one.value_at(Time::from_us(900)), 2.0f);
}

TEST(ControlSetting, ValueAtStaysInsideUnorderedKeys) {
  // Keys are meant to be in time order; out of order they still give one of their values.
  const clip::ControlSetting s{"x",
                               0,
                               {{Time::from_us(0), 1, animation::easing::Linear{}},
                                {Time::from_us(5000), 2, animation::easing::Linear{}},
                                {Time::from_us(1000), 3, animation::easing::Linear{}},
                                {Time::from_us(6000), 4, animation::easing::Linear{}}}};
  // The times fall between keys in and around the misplaced pair, 5000 before 1000. Only the range
  // 1 to 4 is promised, not an exact value. The setting's own value of 0 lies outside that range,
  // so both falling back to it and running past the keys would fail.
  for (std::int64_t t : {1, 999, 2000, 5500, 5999}) {
    const float v = s.value_at(Time::from_us(t));
    EXPECT_TRUE(v >= 1 && v <= 4) << t << " gave " << v;
  }
}

// ---- equality ----

TEST(ShapeEquality, StructuralWithoutTolerance) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  // The stops are given in order of position. Swapping them below makes a different gradient,
  // since the list is compared item by item and not sorted first.
  const clip::Gradient g{clip::GradientKind::linear, "#000",       "#FFF",      0,
                         {{0, "#000"}, {1, "#FFF"}}, std::nullopt, std::nullopt};
  clip::Gradient reordered = g;
  std::swap(reordered.stops[0], reordered.stops[1]);
  EXPECT_NE(g, reordered);
  clip::Gradient centred = g;
  centred.center = std::array<float, 2>{0.5f, 0.5f};  // the default spot, but present
  // An absent center and a present one differ even if they would mean the same spot.
  EXPECT_NE(g, centred);
  EXPECT_EQ((clip::ShapeTrim{.start = 0.0f}), (clip::ShapeTrim{.start = -0.0f}));
  const clip::ShapeTrim with_nan{.offset = nan};
  // NaN follows the usual float rule and is unequal to itself, so a trim holding one differs from
  // its own copy. Code that looks for changes by comparing trims would see one each time.
  EXPECT_NE(with_nan, with_nan);
  EXPECT_NE((clip::CodeVar{"a", "A", "text", "x", {}}), (clip::CodeVar{"a", "A", "Text", "x", {}}));
  // Even with a default-made id a clip target stays distinct from below; the kind of target is
  // compared as well as the id.
  EXPECT_NE(clip::EffectTarget::below(), clip::EffectTarget::clip(ClipId{}));
}

// ---- schemas ----

TEST(ShapeSchemas, EnumerationsAndTargetsAsChoices) {
  // An enumeration becomes a oneOf with one constant for each name, in declaration order, each
  // able to carry its own description.
  const json align = rec::root_schema<clip::StrokeAlign>();
  ASSERT_TRUE(align.contains("oneOf"));
  EXPECT_EQ(align["description"], "Where a stroke sits on the outline.");
  ASSERT_EQ(align["oneOf"].size(), 3u);
  EXPECT_EQ(align["oneOf"][0]["const"], "inside");
  EXPECT_EQ(align["oneOf"][0]["description"], "Inside the outline: the shape keeps its size.");
  // Has to match the length of kGeneratorNames, so a new generator means changing both.
  EXPECT_EQ(rec::root_schema<clip::GeneratorKind>()["oneOf"].size(), 31u);

  const json target = rec::root_schema<clip::EffectTarget>();
  ASSERT_EQ(target["oneOf"].size(), 2u);
  // The clip choice is an object that must have the key clip and may have no other, which matches
  // the reader's refusal of empty and two-key objects. The id is described by reference to a
  // shared definition.
  const json& by_clip = target["oneOf"][0];
  EXPECT_EQ(by_clip["required"], json::array({"clip"}));
  EXPECT_EQ(by_clip["additionalProperties"], false);
  EXPECT_EQ(by_clip["properties"]["clip"], json({{"$ref", "#/$defs/ClipId"}}));
  EXPECT_EQ(target["oneOf"][1]["const"], "below");
}

TEST(ShapeSchemas, DefaultsOnlyWhereAlwaysWritten) {
  const json trim = rec::root_schema<clip::ShapeTrim>();
  // Start and order are left out of the text at their defaults, so the schema states no default
  // for them; end is written every time and shows its 1.0.
  EXPECT_FALSE(trim["properties"]["start"].contains("default"));
  EXPECT_EQ(trim["properties"]["end"]["default"], 1.0);
  EXPECT_FALSE(trim["properties"]["order"].contains("default"));
  // Written every time does not mean required: an empty object still reads as a trim, so no key is
  // demanded.
  EXPECT_FALSE(trim.contains("required"));

  const json gradient = rec::root_schema<clip::Gradient>();
  // Only the two colours lack a fallback on reading. Kind and angle show defaults because they are
  // always written, while stops, which are dropped when empty, show none.
  EXPECT_EQ(gradient["required"], json::array({"from", "to"}));
  EXPECT_EQ(gradient["properties"]["kind"]["default"], "linear");
  EXPECT_EQ(gradient["properties"]["angle"]["default"], 0.0);
  EXPECT_FALSE(gradient["properties"]["stops"].contains("default"));

  const json style = rec::root_schema<clip::StrokeStyle>();
  // Every member of a stroke style can be missing on reading and is left out on writing at its
  // default, so the schema has neither required keys nor defaults.
  EXPECT_FALSE(style.contains("required"));
  for (const char* key : {"align", "join", "cap", "dash"})
    EXPECT_FALSE(style["properties"][key].contains("default")) << key;

  const json key = rec::root_schema<clip::ControlKey>();
  // Ease is filled in on reading and always written, so it carries a default and stays off the
  // required list.
  EXPECT_EQ(key["required"], json::array({"at", "value"}));
  EXPECT_EQ(key["properties"]["ease"]["default"], "ease_in_out");
}

}  // namespace
