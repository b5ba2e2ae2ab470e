/*
 * Checks a clip's colour grade and colour keys from storage through to the numbers used for
 * drawing. Some tests compare JSON text, reader errors and schemas with literals or fixtures;
 * others run validate and normalize, which answer a bad value with a message or an error. The last
 * group checks arithmetic: which settings count as a change, how tint and posterize alter a
 * colour, and how a key is built from a picked colour and turned into twelve pass values. Many are
 * tables of small setter functions applied to a fresh default, so cases don't affect each other.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/clip/grade.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace model_grade_test {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace clip = qm_core::model::clip;
using json = nlohmann::json;

// NaN fails every ordered comparison, so a check written as "refuse if below or above" would let
// it through; many cases below exist for that reason.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The hue is stored before the callback runs, so the callback may replace it. A
// default-constructed std::function tests false and is skipped, since calling it would throw.
clip::ClipColorKey color_key(float hue, const std::function<void(clip::ClipColorKey&)>& set = {}) {
  clip::ClipColorKey k;
  k.hue = hue;
  if (set) set(k);
  return k;
}

// The wheels, curves and bands not touched here stay at their defaults, so the fixture also shows
// how a half-filled sub-record is stored. Changing a value means changing the color_grade fixture
// with it.
clip::ColorGrade rich_grade() {
  clip::ColorGrade g;
  g.look = "teal-orange";
  g.brightness = 10.5f, g.contrast = -20, g.saturation = 15, g.warmth = 30;
  g.vignette = 40, g.blur = 2.5f, g.fisheye = 0;
  g.lut = clip::LutRef{"luts/kodak-2383.cube", "Kodak 2383", 33, 80, true};
  g.exposure = 12.5f, g.highlights = -30, g.shadows = 25, g.whites = 5, g.blacks = 8;
  g.tint = -4, g.vibrance = 20;
  // Wheels, curves and hsl are optionals, so each is emplaced before its members are reached
  // through the arrow.
  g.wheels.emplace();
  g.wheels->shadows = {0.1f, -0.2f, 5};
  g.wheels->highlights = {0.25f, 0, -10};
  g.wheels->mix = 75;
  g.curves.emplace();
  g.curves->master = {{0, 0}, {0.5f, 0.6f}, {1, 1}};
  g.curves->hue_sat = {{0.33f, 0.7f}};
  g.hsl.emplace();
  g.hsl->orange = {5, -10, 3};
  g.hsl->blue = {-20, 12, -6.5f};
  g.footage = clip::FootageKind::slog3;
  g.protect_skin = 50;
  g.gradient_map = clip::GradientMap{{"#101820", "#F2AA4C"}, 60, true};
  g.posterize = clip::Posterize{6, 25, 100};
  g.grain = clip::FilmGrain{20, 1.5f, true};
  return g;
}

TEST(ColorGradeFixture, EveryFieldFromEverySourceAndBack) {
  check_fixture("color_grade", rich_grade());
}

TEST(ClipColorKeyFixture, EveryFieldFromEverySourceAndBack) {
  // Moves the stored fields away from their defaults; show_selection is left alone because it
  // isn't written.
  check_fixture("clip_color_key", color_key(215.5f, [](auto& k) {
                  k.hue_width = 60, k.sat_min = 10, k.sat_max = 90, k.luma_min = 5;
                  k.luma_max = 95, k.softness = 35, k.invert = true;
                }));
}

// ---- reading and writing ----

TEST(ColorGrade, DefaultIsTheSevenFirstSlidersAndReadsFromEmpty) {
  EXPECT_EQ(rec::to_text(clip::ColorGrade{}),
            R"({"brightness":0.0,"contrast":0.0,"saturation":0.0,"warmth":0.0,"vignette":0.0,)"
            R"("blur":0.0,"fisheye":0.0})");
  EXPECT_EQ(read_same<clip::ColorGrade>("{}"), clip::ColorGrade{});
  EXPECT_EQ(read_same<clip::ColorGrade>(R"({"look":"teal-orange"})").look, "teal-orange");
}

TEST(ColorGrade, LaterSlidersAreLeftOutAtZeroButNaNIsWritten) {
  struct Case {
    std::function<void(clip::ColorGrade&)> set;
    std::string_view tail;  // what follows the seven first sliders
  };
  // -0.0 equals zero and adds nothing, while NaN doesn't equal zero, so it is written and becomes
  // null. Curves that are present but empty are written as {}, and inside them a curve without
  // points is left out, so red appears alone.
  const Case cases[] = {
      {[](auto& g) { g.exposure = -0.0f; }, ""},
      {[](auto& g) { g.exposure = 1; }, R"(,"exposure":1.0)"},
      {[](auto& g) { g.vibrance = kNaN; }, R"(,"vibrance":null)"},
      {[](auto& g) { g.protect_skin = 0.5f; }, R"(,"protect_skin":0.5)"},
      {[](auto& g) { g.footage = clip::FootageKind::apple_log; }, R"(,"footage":"apple_log")"},
      {[](auto& g) { g.curves = clip::ColorCurves{}; }, R"(,"curves":{})"},
      {[](auto& g) { g.curves.emplace().red = {{0.25f, 0.5f}}; },
       R"(,"curves":{"red":[{"x":0.25,"y":0.5}]})"},
  };
  const std::string head =
      R"({"brightness":0.0,"contrast":0.0,"saturation":0.0,"warmth":0.0,"vignette":0.0,)"
      R"("blur":0.0,"fisheye":0.0)";
  for (const Case& c : cases) {
    clip::ColorGrade g;
    c.set(g);
    EXPECT_EQ(rec::to_text(g), head + std::string(c.tail) + "}");
  }
}

TEST(ColorGrade, NestedRecordsReadWithTheirDefaults) {
  EXPECT_EQ(read_same<clip::ColorWheels>("{}"), clip::ColorWheels{});
  EXPECT_EQ(read_same<clip::ColorWheels>("{}").mix, 100.0f);
  EXPECT_EQ(read_same<clip::ColorCurves>("{}"), clip::ColorCurves{});
  // One value of one band is given; the other 23 have to come out as zero.
  clip::HslBands blue;
  blue.blue.hue = -20;
  EXPECT_EQ(read_same<clip::HslBands>(R"({"blue":{"hue":-20}})"), blue);
  EXPECT_EQ(read_same<clip::GradientMap>(R"({"stops":["#000000","#FFFFFF"]})"),
            (clip::GradientMap{{"#000000", "#FFFFFF"}, 100, false}));
  EXPECT_EQ(read_same<clip::FilmGrain>(R"({"amount":30})"), (clip::FilmGrain{30, 1, false}));
  EXPECT_EQ(read_same<clip::LutRef>(R"({"path":"a.cube","name":"A","size":17})"),
            (clip::LutRef{"a.cube", "A", 17, 100, false}));
  EXPECT_EQ(read_same<clip::Posterize>(R"({"levels":4})"), (clip::Posterize{4, 0, 100}));
  EXPECT_EQ(read_same<clip::ClipColorKey>(R"({"hue":200})"), color_key(200));
  // show_selection is accepted without an error and has no effect: the result equals a key given
  // just its hue.
  EXPECT_EQ(read_same<clip::ClipColorKey>(R"({"hue":200,"show_selection":true})"), color_key(200));
}

TEST(ColorGrade, ReaderRefusals) {
  expect_error<clip::CurvePoint>(R"({"x":0.5})", "missing field `y`");
  expect_error<clip::GradientMap>(R"({"mix":50})", "missing field `stops`");
  expect_error<clip::FilmGrain>(R"({"size":2})", "missing field `amount`");
  expect_error<clip::LutRef>(R"({"path":"a.cube","name":"A"})", "missing field `size`");
  // 65535 is the largest u16, so one more is refused instead of wrapping to 0. The same goes for
  // 256 in a u8 below.
  expect_error<clip::LutRef>(R"({"path":"a.cube","name":"A","size":65536})",
                             "invalid value: integer `65536`, expected u16");
  expect_error<clip::Posterize>(R"({"levels":256})", "invalid value: integer `256`, expected u8");
  // A number with a decimal point is a float to the reader even when it is whole, and isn't
  // converted.
  expect_error<clip::Posterize>(R"({"levels":4.0})",
                                "invalid type: floating point `4.0`, expected u8");
  expect_error<clip::ClipColorKey>(R"({"hue_width":40})", "missing field `hue`");
  expect_error<clip::BackdropKey>(R"({"color":"#00FF00","similarity":0.4,"softness":0.1})",
                                  "missing field `spill`");
  // Null is no default: what a NaN is written as does not read back.
  Reads<clip::ColorGrade> null = read_all<clip::ColorGrade>(R"({"exposure":null})");
  // All three must have failed before error() is read, as it may not be called on a result that
  // holds a value.
  ASSERT_FALSE(null.tree || null.content || null.text);
  EXPECT_EQ(null.tree.error().message, "invalid type: null, expected f32");
  EXPECT_EQ(null.content.error().message, "invalid type: unit value, expected f32");
  EXPECT_EQ(null.text.error().message, "invalid type: null, expected f32 at line 1 column 16");
  expect_error<clip::ColorGrade>(
      R"({"footage":"log"})",
      rec::msg::unknown_enum_value("log",
                                   clip::describe(static_cast<const clip::FootageKind*>(nullptr))));
  expect_error<clip::RemoveKind>(
      R"("green")", rec::msg::unknown_enum_value(
                        "green", clip::describe(static_cast<const clip::RemoveKind*>(nullptr))));
}

TEST(ColorGrade, ArrayFormFillsFieldsInDeclarationOrder) {
  EXPECT_EQ(read_same<clip::CurvePoint>("[0.25,0.75]"), (clip::CurvePoint{0.25f, 0.75f}));
  // Two elements fill hue and hue_width; the fields after them keep their defaults.
  EXPECT_EQ(read_same<clip::ClipColorKey>("[120,30]"),
            color_key(120, [](auto& k) { k.hue_width = 30; }));
  // The hue has no default, so an empty array is refused. The 8 counts hue through softness, which
  // makes seven, and invert; show_selection isn't among them.
  expect_error<clip::ClipColorKey>(
      "[]", "invalid length 0, expected struct ClipColorKey with 8 elements");
}

TEST(ColorGrade, TheUnstoredSelectionFlagIsNeverWritten) {
  const clip::ClipColorKey key = color_key(10, [](auto& k) { k.show_selection = true; });
  // The key invert is absent too, but for another reason: it is a stored field that is left out
  // while false.
  EXPECT_EQ(rec::to_text(key),
            R"({"hue":10.0,"hue_width":40.0,"sat_min":0.0,"sat_max":100.0,"luma_min":0.0,)"
            R"("luma_max":100.0,"softness":20.0})");
}

// ---- checks ----

TEST(ColorGradeValidate, FirstFailedCheckInOrder) {
  using Set = std::function<void(clip::ColorGrade&)>;
  struct Case {
    Set set;
    // An empty optional stands for a grade that passes. validate gives one message, not a list.
    std::optional<std::string> message;
  };
  // The returned lambda runs after this one has ended, so it copies w and mix; references to them
  // would dangle.
  const auto wheels = [](clip::ColorWheel w, float mix = 100) {
    return [=](clip::ColorGrade& g) {
      g.wheels.emplace().shadows = w;
      g.wheels->mix = mix;
    };
  };
  // One point over the limit of 16, with coordinates in range so that the count is what fails. A
  // case captures it by reference, so it has to outlive the loop.
  std::vector<clip::CurvePoint> seventeen(17, clip::CurvePoint{0.5f, 0.5f});
  // With two bad sliders the earlier check is reported: contrast 150 wins over exposure 200. The
  // wheel's rim is allowed: 0.8² + 0.6² = 0.64 + 0.36 = 1 passes, while 0.8² + 0.7² = 0.64 + 0.49
  // = 1.13 doesn't. Vignette has no range, so 500 passes, but NaN is still refused. The hsl
  // messages name the value and not the band.
  const Case cases[] = {
      {[](auto&) {}, std::nullopt},
      {[](auto& g) { g.exposure = 101; }, "grade.exposure must be −100…100, got 101"},
      {[](auto& g) { g.brightness = -100.5f; }, "grade.brightness must be −100…100, got -100.5"},
      {[](auto& g) { g.vibrance = kNaN; }, "grade.vibrance must be −100…100, got NaN"},
      {[](auto& g) { g.tint = -kInf; }, "grade.tint must be −100…100, got -inf"},
      {[](auto& g) { g.contrast = 150, g.exposure = 200; },
       "grade.contrast must be −100…100, got 150"},
      {[](auto& g) { g.vignette = 500; }, std::nullopt},
      {[](auto& g) { g.protect_skin = -1; }, "grade.protect_skin must be 0–100"},
      {[](auto& g) { g.protect_skin = kNaN; }, "grade.protect_skin must be 0–100"},
      {wheels({0.8f, 0.6f, 0}), std::nullopt},
      {wheels({0.8f, 0.7f, 0}),
       "grade.wheels.shadows: x and y must stay inside the wheel (x² + y² ≤ 1)"},
      {wheels({kNaN, 0, 0}),
       "grade.wheels.shadows: x and y must stay inside the wheel (x² + y² ≤ 1)"},
      {wheels({0, 0, 120}), "grade.wheels.shadows.level must be −100…100, got 120"},
      {wheels({0, 0, 0}, 100.5f), "grade.wheels.mix must be 0–100"},
      {wheels({0, 0, 0}, kNaN), "grade.wheels.mix must be 0–100"},
      {[](auto& g) { g.wheels.emplace().offset = {0, 0, -101}; },
       "grade.wheels.offset.level must be −100…100, got -101"},
      {[&](auto& g) { g.curves.emplace().luma_sat = seventeen; },
       "grade.curves.luma_sat: at most 16 points"},
      {[](auto& g) { g.curves.emplace().green = {{0.5f, 1.25f}}; },
       "grade.curves.green: points are 0–1"},
      {[](auto& g) { g.curves.emplace().master = {{kNaN, 0.5f}}; },
       "grade.curves.master: points are 0–1"},
      {[](auto& g) { g.hsl.emplace().aqua = {0, -120, 0}; },
       "grade.hsl.saturation must be −100…100, got -120"},
      {[](auto& g) { g.hsl.emplace().magenta = {0, 0, kInf}; },
       "grade.hsl.luminance must be −100…100, got inf"},
      {[](auto& g) { g.gradient_map = clip::GradientMap{{"#000000"}}; },
       "grade.gradient_map.stops: 2–5 colours as #RRGGBB"},
      {[](auto& g) { g.gradient_map = clip::GradientMap{{"#000000", "#FFFFF"}}; },
       "grade.gradient_map.stops: 2–5 colours as #RRGGBB"},
      {[](auto& g) { g.gradient_map = clip::GradientMap{{"#000000", "#ffffff"}, 100.5f}; },
       "grade.gradient_map.mix must be 0–100, got 100.5"},
      {[](auto& g) { g.posterize = clip::Posterize{1}; }, "grade.posterize.levels must be 2–16"},
      {[](auto& g) { g.posterize = clip::Posterize{16, -5}; },
       "grade.posterize.smooth must be 0–100, got -5"},
      {[](auto& g) { g.posterize = clip::Posterize{2, 0, kNaN}; },
       "grade.posterize.mix must be 0–100, got NaN"},
      {[](auto& g) { g.grain = clip::FilmGrain{150}; },
       "grade.grain.amount must be 0–100, got 150"},
      {[](auto& g) { g.grain = clip::FilmGrain{50, 0.4f}; }, "grade.grain.size must be 0.5–4 px"},
      {[](auto& g) { g.grain = clip::FilmGrain{50, 4}; }, std::nullopt},
      // A number that would be written as null makes the saved project unreadable.
      {[](auto& g) { g.vignette = kNaN; }, "grade.vignette must be a number"},
      {[](auto& g) { g.fisheye = kInf; }, "grade.fisheye must be a number"},
      {[](auto& g) { g.lut = clip::LutRef{"a.cube", "A", 33, kNaN}; },
       "grade.lut.intensity must be a number"},
  };
  for (const Case& c : cases) {
    clip::ColorGrade g;
    c.set(g);
    EXPECT_EQ(g.validate(), c.message) << (c.message ? *c.message : "passes");
  }
}

TEST(ClipColorKeyValidate, RangesThenOrder) {
  using Set = std::function<void(clip::ClipColorKey&)>;
  struct Case {
    float hue;
    Set set;
    std::optional<std::string> message;
  };
  // Both ends are allowed, so hue 360 and width 360 pass, as does -0.0, which isn't below 0.
  // Ranges are checked before order: with sat_min 60, sat_max 40 and luma_min 200, the message is
  // about luma_min, not about the swapped saturation limits.
  const Case cases[] = {
      {200, [](auto&) {}, std::nullopt},
      {-0.0f, [](auto&) {}, std::nullopt},
      {360, [](auto& k) { k.hue_width = 360; }, std::nullopt},
      {400, [](auto&) {}, "hue must be between 0 and 360, not 400"},
      {10, [](auto& k) { k.hue_width = 400; }, "hue_width must be between 0 and 360, not 400"},
      {-1, [](auto&) {}, "hue must be between 0 and 360, not -1"},
      {0, [](auto& k) { k.sat_max = kNaN; }, "sat_max must be between 0 and 100, not NaN"},
      {0, [](auto& k) { k.softness = 100.5f; }, "softness must be between 0 and 100, not 100.5"},
      {0, [](auto& k) { k.luma_max = kInf; }, "luma_max must be between 0 and 100, not inf"},
      {0, [](auto& k) { k.sat_min = 60, k.sat_max = 40; }, "sat_min is above sat_max"},
      {0, [](auto& k) { k.sat_min = 60, k.sat_max = 40, k.luma_min = 200; },
       "luma_min must be between 0 and 100, not 200"},
      {0, [](auto& k) { k.luma_min = 70, k.luma_max = 30; }, "luma_min is above luma_max"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(color_key(c.hue, c.set).validate(), c.message) << (c.message ? *c.message : "passes");
}

TEST(BackdropKeyNormalize, CanonicalColourAndClampedAmounts) {
  struct Case {
    clip::BackdropKey key;
    // Holds the cleaned key or the error. normalize is called through a const reference, so it
    // returns a new key and leaves its input as it was.
    std::expected<clip::BackdropKey, qm_core::edit::CoreError> result;
  };
  const auto invalid = [](const char* reason) {
    return std::unexpected(qm_core::edit::CoreError::invalid(reason));
  };
  const char* bad = "backdrop colour is #RRGGBB";
  // Leading # signs are dropped, even two, and six hex digits must remain: five, seven or a letter
  // g are refused, and so is a leading space, as nothing is trimmed. Letters become capitals and
  // one # is put back. Amounts outside 0–1 are pulled in, 1.5 to 1 and -0.2 to 0, whereas NaN is
  // an error.
  const Case cases[] = {
      {{"00c853", 0.4f, 0.15f, 0.25f}, clip::BackdropKey{"#00C853", 0.4f, 0.15f, 0.25f}},
      {{"##00c853", 0.4f, 0.15f, 0.25f}, clip::BackdropKey{"#00C853", 0.4f, 0.15f, 0.25f}},
      {{"#aBcDeF", 1.5f, -0.0f, -0.2f}, clip::BackdropKey{"#ABCDEF", 1, -0.0f, 0}},
      {{"#00c85", 0.4f, 0.15f, 0.25f}, invalid(bad)},
      {{"#00c85g", 0.4f, 0.15f, 0.25f}, invalid(bad)},
      {{"#00c8533", 0.4f, 0.15f, 0.25f}, invalid(bad)},
      {{" #00c853", 0.4f, 0.15f, 0.25f}, invalid(bad)},
      // NaN would pass the clamps and be saved as null, which no reader takes back.
      {{"#00c853", kNaN, 0.15f, 0.25f}, invalid("backdrop similarity must be 0–1")},
      {{"#00c853", 0.4f, 0.15f, kNaN}, invalid("backdrop spill must be 0–1")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.key.normalize(), c.result) << c.key.color;
  EXPECT_EQ(clip::BackdropKey{}, (clip::BackdropKey{"#00C853", 0.4f, 0.15f, 0.25f}));
}

// ---- schemas ----

TEST(GradeSchemas, DefaultsOnlyWhereTheWriterAlwaysWrites) {
  const json grade = rec::root_schema<clip::ColorGrade>();
  EXPECT_FALSE(grade.contains("required"));
  // These seven are in every written grade, even at zero.
  for (const char* key :
       {"brightness", "contrast", "saturation", "warmth", "vignette", "blur", "fisheye"})
    EXPECT_EQ(grade["properties"][key]["default"], json(0.0)) << key;
  // The other seventeen may be missing from the text, so the schema gives them no default,
  // although the sliders among them start at zero.
  for (const char* key :
       {"look", "lut", "exposure", "highlights", "shadows", "whites", "blacks", "tint", "vibrance",
        "wheels", "curves", "hsl", "footage", "protect_skin", "gradient_map", "posterize", "grain"})
    EXPECT_FALSE(grade["properties"][key].contains("default")) << key;
  EXPECT_EQ(grade["properties"]["look"]["type"], json::parse(R"(["string","null"])"));
  EXPECT_EQ(grade["properties"]["footage"]["anyOf"][0]["$ref"], "#/$defs/FootageKind");

  const json wheels = rec::root_schema<clip::ColorWheels>();
  EXPECT_TRUE(rec::json_equal(wheels["properties"]["mix"]["default"], json(100.0)));
  // A whole sub-record can serve as a default and is then written out field by field.
  EXPECT_TRUE(rec::json_equal(wheels["properties"]["shadows"]["default"],
                              json::parse(R"({"x":0.0,"y":0.0,"level":0.0})")));
  // A field with a default is referenced directly, without the anyOf that footage has above.
  EXPECT_EQ(wheels["properties"]["shadows"]["$ref"], "#/$defs/ColorWheel");
  EXPECT_EQ(wheels["properties"]["shadows"]["description"], "Dark parts (lift).");

  EXPECT_EQ(rec::root_schema<clip::CurvePoint>()["required"], json::parse(R"(["x","y"])"));
  EXPECT_EQ(rec::root_schema<clip::ClipColorKey>()["required"], json::parse(R"(["hue"])"));
  // The unstored flag stays out of the schema even though the reader tolerates it.
  EXPECT_FALSE(rec::root_schema<clip::ClipColorKey>()["properties"].contains("show_selection"));
  EXPECT_EQ(rec::root_schema<clip::BackdropKey>()["required"],
            json::parse(R"(["color","similarity","softness","spill"])"));
  EXPECT_EQ(rec::root_schema<clip::LutRef>()["properties"]["size"],
            json::parse(R"({"type":"integer","format":"uint16","minimum":0,"maximum":65535,)"
                        R"("description":"Points per side of the cube."})"));
  const json footage = rec::root_schema<clip::FootageKind>();
  ASSERT_EQ(footage["oneOf"].size(), 5u);
  // Index 4 is the last of five, so the order of the enum's values is part of the check.
  EXPECT_EQ(
      footage["oneOf"][4],
      json::parse(R"({"type":"string","const":"pq",)"
                  R"("description":"HDR10 / Dolby Vision base layer (PQ), Rec. 2020 colours."})"));
}

// ---- calculations ----

TEST(ColorGradeNeutral, WhatCountsAsAChangeAndWhatNeedsTheTable) {
  struct Case {
    const char* name;
    std::function<void(clip::ColorGrade&)> set;
    bool neutral;
    // A separate question from neutral: a look, a LUT, brightness or grain is a change that
    // doesn't need the table.
    bool table;
  };
  using G = clip::ColorGrade;
  // Slider amounts count from 0.001 in either direction, so 0.0009 is still neutral; wheel x and y
  // count from 0.0001. NaN brightness is a change. The look "none" equals no look, but an empty
  // name is a change. Posterize is the odd one: with no mix, or with one level, it still makes the
  // grade not neutral, yet doesn't use the table.
  const Case cases[] = {
      {"default", [](G&) {}, true, false},
      {"look none", [](G& g) { g.look = "none"; }, true, false},
      {"look cinematic", [](G& g) { g.look = "cinematic"; }, false, false},
      {"look empty text", [](G& g) { g.look = ""; }, false, false},
      {"lut", [](G& g) { g.lut = clip::LutRef{"luts/a.cube", "A", 33}; }, false, false},
      {"brightness just under", [](G& g) { g.brightness = -0.0009f; }, true, false},
      {"brightness", [](G& g) { g.brightness = 0.001f; }, false, false},
      {"fisheye", [](G& g) { g.fisheye = 0.001f; }, false, false},
      {"brightness NaN", [](G& g) { g.brightness = kNaN; }, false, false},
      {"exposure -0", [](G& g) { g.exposure = -0.0f; }, true, false},
      {"exposure just under", [](G& g) { g.exposure = 0.0009f; }, true, false},
      {"exposure", [](G& g) { g.exposure = -0.001f; }, false, true},
      {"tint", [](G& g) { g.tint = 0.001f; }, false, true},
      {"vibrance", [](G& g) { g.vibrance = -0.001f; }, false, true},
      {"wheels centred", [](G& g) { g.wheels = clip::ColorWheels{}; }, true, false},
      {"wheel x",
       [](G& g) {
         // The optional is filled first because the arrow on an empty one is undefined. The x
         // below is negative and still counts, so its size is what matters.
         g.wheels = clip::ColorWheels{};
         g.wheels->offset.x = -0.0001f;
       },
       false, true},
      {"wheel y just under",
       [](G& g) {
         g.wheels = clip::ColorWheels{};
         g.wheels->midtones.y = 0.00009f;
       },
       true, false},
      {"wheel level",
       [](G& g) {
         g.wheels = clip::ColorWheels{};
         g.wheels->highlights.level = 0.001f;
       },
       false, true},
      {"wheels off centre, no mix",
       [](G& g) {
         // An x of 0.5 would be a change by itself; a mix of 0.0009, under the 0.001 limit,
         // cancels the wheels as a whole.
         g.wheels = clip::ColorWheels{};
         g.wheels->shadows.x = 0.5f;
         g.wheels->mix = 0.0009f;
       },
       true, false},
      {"curves all empty", [](G& g) { g.curves = clip::ColorCurves{}; }, true, false},
      {"curve luma_sat",
       [](G& g) {
         // One point is enough for a curve to count, while the case before shows that curves
         // without points don't.
         g.curves = clip::ColorCurves{};
         g.curves->luma_sat = {{0, 0.5f}};
       },
       false, true},
      {"hsl zero", [](G& g) { g.hsl = clip::HslBands{}; }, true, false},
      {"hsl magenta",
       [](G& g) {
         g.hsl = clip::HslBands{};
         g.hsl->magenta.luminance = -0.001f;
       },
       false, true},
      {"footage", [](G& g) { g.footage = clip::FootageKind::hlg; }, false, true},
      {"protect_skin", [](G& g) { g.protect_skin = 0.001f; }, false, true},
      {"gradient map, no mix",
       [](G& g) { g.gradient_map = clip::GradientMap{{"#000000", "#FFFFFF"}, 0.0009f}; }, true,
       false},
      {"gradient map",
       [](G& g) { g.gradient_map = clip::GradientMap{{"#000000", "#FFFFFF"}, 0.001f}; }, false,
       true},
      {"posterize, no mix", [](G& g) { g.posterize = clip::Posterize{4, 0, 0}; }, false, false},
      {"posterize, one level", [](G& g) { g.posterize = clip::Posterize{1, 0, 100}; }, false,
       false},
      {"posterize", [](G& g) { g.posterize = clip::Posterize{2, 0, 0.001f}; }, false, true},
      {"grain none", [](G& g) { g.grain = clip::FilmGrain{0.0009f}; }, true, false},
      {"grain", [](G& g) { g.grain = clip::FilmGrain{0.001f}; }, false, false},
  };
  for (const Case& c : cases) {
    clip::ColorGrade g;
    c.set(g);
    EXPECT_EQ(g.is_neutral(), c.neutral) << c.name;
    EXPECT_EQ(g.uses_table(), c.table) << c.name;
  }
}

TEST(ColorGradeNeutral, HslBandsLookAtAll24Values) {
  EXPECT_TRUE(clip::HslBands{}.is_neutral());
  // Eight bands, three values and three inputs make 72 passes, each changing one slot of a zeroed
  // record, so a slot missing from the check is named by its numbers.
  for (int band = 0; band < 8; ++band)
    for (int value = 0; value < 3; ++value)
      for (float v : {0.001f, -0.001f, kNaN}) {
        clip::HslBands h;
        // The pointers lead into h, so both arrays are rebuilt with it on each pass. Their order
        // gives the numbers in a failure message their meaning: band 6, value 2 is purple
        // luminance.
        clip::HslAdjust* bands[] = {&h.red,  &h.orange, &h.yellow, &h.green,
                                    &h.aqua, &h.blue,   &h.purple, &h.magenta};
        float* values[] = {&bands[band]->hue, &bands[band]->saturation, &bands[band]->luminance};
        *values[value] = v;
        EXPECT_FALSE(h.is_neutral()) << band << " " << value << " " << v;
        *values[value] = 0.0009f;
        // The same slot now holds 0.0009, under the limit, and the other 23 are zero.
        EXPECT_TRUE(h.is_neutral()) << band << " " << value;
      }
}

// Allows 1e-5 per channel, since weighting and blending in float don't land on exact decimals. The
// channel's index is printed after the case name.
void expect_rgb(const std::array<float, 3>& got, const std::array<float, 3>& want,
                const char* name) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << name << " " << i;
}

TEST(ColorGradeBake, GradientTintThenPosterize) {
  // Takes its own copy of the stops and moves it on, so one list can serve several cases.
  const auto tint = [](std::vector<std::string> stops, float mix, bool keep_luma) {
    clip::ColorGrade g;
    g.gradient_map = clip::GradientMap{std::move(stops), mix, keep_luma};
    return g;
  };
  // The expected values follow floor(v × levels) / (levels − 1), held to 0–1. With three levels,
  // 0.4 gives 1.2, so step 1 and 0.5; 0.7 gives 2.1, so step 2 and 1; 0.3 gives 0.9, so step 0.
  // Rounding to the nearest level would instead put 0.7 at 0.5.
  const auto poster = [](std::uint8_t levels, float smooth, float mix) {
    clip::ColorGrade g;
    g.posterize = clip::Posterize{levels, smooth, mix};
    return g;
  };
  // Brightness of the input {0.2, 0.5, 0.8} by the Rec. 709 weights: 0.04252 + 0.3576 + 0.05776 =
  // 0.45788. A black to white gradient gives back that same grey.
  const float grey = 0.2126f * 0.2f + 0.7152f * 0.5f + 0.0722f * 0.8f;
  // The stops sit evenly at brightness 0, 0.5 and 1. Grey 0.25 is halfway from red to green, which
  // gives {0.5, 0.5, 0}, and grey 0.5 lands on pure green.
  const std::vector<std::string> rgb_stops = {"#FF0000", "#00FF00", "#0000FF"};
  struct Case {
    const char* name;
    clip::ColorGrade grade;
    std::array<float, 3> in, out;
  };
  // Keep luma scales the tint to the input's brightness: pure red weighs 0.2126, so grey 0.1 gives
  // 0.1 / 0.2126, about 0.47, while grey 0.5 would give 2.35 and is clamped to 1. Smooth 100 eases
  // the upper half of a step: 0.45 × 2 is 0.9 of a step, so t = 0.8 within that half, and t²(3 −
  // 2t) = 0.64 × 1.4 = 0.896. Stops not in #RRGGBB form are skipped, and with fewer than two left
  // the tint does nothing.
  const Case cases[] = {
      {"nothing set", clip::ColorGrade{}, {0.2f, 0.5f, 0.8f}, {0.2f, 0.5f, 0.8f}},
      {"black to white",
       tint({"#000000", "#FFFFFF"}, 100, false),
       {0.2f, 0.5f, 0.8f},
       {grey, grey, grey}},
      {"half mix",
       tint({"#000000", "#FFFFFF"}, 50, false),
       {0.2f, 0.5f, 0.8f},
       {(0.2f + grey) / 2, (0.5f + grey) / 2, (0.8f + grey) / 2}},
      {"mix over 100 counts as 100",
       tint({"#000000", "#FFFFFF"}, 150, false),
       {0.2f, 0.5f, 0.8f},
       {grey, grey, grey}},
      {"mix too small",
       tint({"#000000", "#FFFFFF"}, 0.0009f, false),
       {0.2f, 0.5f, 0.8f},
       {0.2f, 0.5f, 0.8f}},
      {"bad stops skipped",
       tint({"#000000", "#FFF", "#FFFFFF"}, 100, false),
       {0.2f, 0.5f, 0.8f},
       {grey, grey, grey}},
      {"one good stop does nothing",
       tint({"#000000", "white"}, 100, false),
       {0.2f, 0.5f, 0.8f},
       {0.2f, 0.5f, 0.8f}},
      {"three stops, a quarter up",
       tint(rgb_stops, 100, false),
       {0.25f, 0.25f, 0.25f},
       {0.5f, 0.5f, 0}},
      {"three stops, middle", tint(rgb_stops, 100, false), {0.5f, 0.5f, 0.5f}, {0, 1, 0}},
      {"three stops, white is the last", tint(rgb_stops, 100, false), {1, 1, 1}, {0, 0, 1}},
      {"brightness over 1 is clamped", tint(rgb_stops, 100, false), {2, 2, 2}, {0, 0, 1}},
      {"keep luma",
       tint({"#FF0000", "#FF0000"}, 100, true),
       {0.1f, 0.1f, 0.1f},
       {0.1f / 0.2126f, 0, 0}},
      {"keep luma clamps", tint({"#FF0000", "#FF0000"}, 100, true), {0.5f, 0.5f, 0.5f}, {1, 0, 0}},
      {"two levels", poster(2, 0, 100), {0.25f, 0.75f, 1}, {0, 1, 1}},
      {"two levels, middle goes up", poster(2, 0, 100), {0.5f, 0, -1}, {1, 0, 0}},
      {"three levels", poster(3, 0, 100), {0.4f, 0.7f, 0.3f}, {0.5f, 1, 0}},
      {"half mix of posterize", poster(2, 0, 50), {0.25f, 0.75f, 0.5f}, {0.125f, 0.875f, 0.75f}},
      {"smooth steps", poster(2, 100, 100), {0.25f, 0.45f, 0.7f}, {0, 0.896f, 1}},
      {"one level does nothing", poster(1, 0, 100), {0.25f, 0.75f, 0.5f}, {0.25f, 0.75f, 0.5f}},
  };
  for (const Case& c : cases) expect_rgb(c.grade.apply_tint_and_posterize(c.in), c.out, c.name);

  // The tint comes first: posterized channels would give a brighter grey.
  clip::ColorGrade both = tint({"#000000", "#FFFFFF"}, 100, false);
  // Two levels split at 0.5. Grey 0.45788 falls below and gives black; posterizing first would
  // make the input {0, 1, 1}, whose brightness is 0.7152 + 0.0722 = 0.7874.
  both.posterize = clip::Posterize{2, 0, 100};
  expect_rgb(both.apply_tint_and_posterize({0.2f, 0.5f, 0.8f}), {0, 0, 0}, "tint then posterize");
}

TEST(ColorGradeBake, BadNumbersFlowThroughWithoutPickingAStop) {
  clip::ColorGrade g;
  g.gradient_map = clip::GradientMap{{"#FF0000", "#00FF00", "#0000FF", "#FFFFFF"}, 100};
  // Every channel is weighted into the brightness, so one NaN makes it NaN. Turning that into a
  // stop index would be undefined, so all three channels have to come out as NaN.
  for (float v : g.apply_tint_and_posterize({kNaN, 0, 0})) EXPECT_TRUE(std::isnan(v));
  // The gradient has to go, or it would turn all channels to NaN before posterize saw them.
  g.gradient_map.reset();
  g.posterize = clip::Posterize{4, kNaN, 100};
  // Posterize treats channels separately, so the first one's NaN doesn't spread. With four levels
  // 0.3 × 4 = 1.2, which is step 1 of 3.
  const auto out = g.apply_tint_and_posterize({kNaN, 0.3f, 0});
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_NEAR(out[1], 1.0f / 3, 1e-6f);  // a NaN smoothness leaves hard steps
}

TEST(ColorGradeKeyPick, AKeyAroundOnePickedColour) {
  struct Case {
    const char* name;
    std::array<float, 3> rgb;
    float hue, hue_width, sat_min, sat_max, luma_min, luma_max;
  };
  // Saturation and luma get 25 either side of the rounded percentage, cut off at 0 and 100: red
  // has luma 21, so 0 to 46, and green 72, so 47 to 97. From saturation 8 the hue is kept with
  // width 40; 0.05 / 0.6 rounds to 8, but 0.04 / 0.6 rounds to 7, which gives hue 0 and width 360.
  // Hue is rounded before it wraps: 359.64 becomes 360 and then 0.
  const Case cases[] = {
      {"red", {1, 0, 0}, 0, 40, 75, 100, 0, 46},
      {"mid grey", {0.5f, 0.5f, 0.5f}, 0, 360, 0, 25, 25, 75},
      {"green", {0, 1, 0}, 120, 40, 75, 100, 47, 97},
      {"blue", {0, 0, 1}, 240, 40, 75, 100, 0, 32},
      {"pink wraps below red", {1, 0, 0.5f}, 330, 40, 75, 100, 0, 50},
      {"hue that rounds to 360 is 0", {1, 0, 0.006f}, 0, 40, 75, 100, 0, 46},
      {"saturation 8 keeps a hue", {0.6f, 0.55f, 0.55f}, 0, 40, 0, 33, 31, 81},
      {"saturation 7 takes every hue", {0.6f, 0.56f, 0.56f}, 0, 360, 0, 32, 32, 82},
      {"black", {0, 0, 0}, 0, 360, 0, 25, 0, 25},
  };
  for (const Case& c : cases) {
    // Starts from the defaults, so the comparison also expects from_color to leave softness and
    // invert at theirs.
    clip::ClipColorKey want;
    want.hue = c.hue;
    want.hue_width = c.hue_width;
    want.sat_min = c.sat_min;
    want.sat_max = c.sat_max;
    want.luma_min = c.luma_min;
    want.luma_max = c.luma_max;
    EXPECT_EQ(clip::ClipColorKey::from_color(c.rgb[0], c.rgb[1], c.rgb[2]), want) << c.name;
  }
}

TEST(ColorGradeKeyPick, PassParamsInThePassOrder) {
  const auto key = [](float hue, float width, float softness) {
    clip::ClipColorKey k;
    k.hue = hue;
    k.hue_width = width;
    k.softness = softness;
    return k;
  };
  clip::ClipColorKey flags = key(10, 40, 20);
  flags.invert = true;
  flags.show_selection = true;
  // Divided by 100 like a good value, 120 becomes 1.2 and the -5 below becomes -0.05, with no
  // clamp to 0–1.
  flags.sat_min = 120;  // handed over as is
  flags.luma_max = -5;
  struct Case {
    const char* name;
    clip::ClipColorKey key;
    // By position: the hue wrapped into one turn, half the width, softness × 0.6, a 0.04 that
    // turns 0 when every hue is taken, the four saturation and luma limits divided by 100,
    // softness / 400, the two flags and a closing 1.
    std::array<float, 12> want;
  };
  // Hue wraps both ways: -30 is 330, 365 is 5 and 720 is 0. A width of 359.5 is passed on as 360,
  // while 359.4 is halved to 179.7 and a negative one becomes 0. Softness is held to 0–100, so 150
  // gives 60 and 0.25, with floors of 0.01 and 0.0001 that NaN takes too.
  const Case cases[] = {
      {"every hue, hard", key(-30, 360, 0), {330, 360, 0.01f, 0, 0, 1, 0, 1, 0.0001f, 0, 0, 1}},
      {"default width", key(200, 40, 20), {200, 20, 12, 0.04f, 0, 1, 0, 1, 0.05f, 0, 0, 1}},
      {"359.5 is every hue", key(720, 359.5f, 20), {0, 360, 12, 0, 0, 1, 0, 1, 0.05f, 0, 0, 1}},
      {"just under", key(365, 359.4f, 20), {5, 179.7f, 12, 0.04f, 0, 1, 0, 1, 0.05f, 0, 0, 1}},
      {"negative width", key(0, -10, 20), {0, 0, 12, 0.04f, 0, 1, 0, 1, 0.05f, 0, 0, 1}},
      {"softness clamped up", key(0, 40, 150), {0, 20, 60, 0.04f, 0, 1, 0, 1, 0.25f, 0, 0, 1}},
      {"softness clamped down",
       key(0, 40, -5),
       {0, 20, 0.01f, 0.04f, 0, 1, 0, 1, 0.0001f, 0, 0, 1}},
      {"NaN softness takes the floors",
       key(0, 40, kNaN),
       {0, 20, 0.01f, 0.04f, 0, 1, 0, 1, 0.0001f, 0, 0, 1}},
      {"flags and unclamped ranges",
       flags,
       {10, 20, 12, 0.04f, 1.2f, 1, 0, -0.05f, 0.05f, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    const std::array<float, 12> got = c.key.pass_params();
    // FLOAT_EQ allows four units in the last place, as a product such as 20 × 0.6 need not be
    // exact in float.
    for (std::size_t i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << c.name << " " << i;
  }
}

}  // namespace model_grade_test

TEST(ColorGrade, HslSlidersToUnitShiftsDivideAndClamp) {
  using qm_core::model::clip::ColorGrade;
  // Room for eight bands of three values; the braces zero them, so slots not set below hold a
  // known 0.
  std::array<float, 24> sliders{};
  const std::pair<float, float> cases[] = {{50, 0.5f}, {-100, -1}, {150, 1}, {-250, -1}, {0, 0}};
  // A step of 4 leaves zeros between the cases, so a result written to the slot next door would
  // show at index 1.
  for (std::size_t i = 0; i < std::size(cases); ++i) sliders[i * 4] = cases[i].first;
  // The last slot lies beyond the cases' reach. NaN has to pass through the clamp and not turn
  // into one of its limits.
  sliders[23] = std::numeric_limits<float>::quiet_NaN();
  const auto unit = ColorGrade::hsl_to_unit(sliders);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_FLOAT_EQ(unit[i * 4], cases[i].second) << cases[i].first;
  EXPECT_TRUE(std::isnan(unit[23]));
  EXPECT_EQ(unit[1], 0.0f);
}
