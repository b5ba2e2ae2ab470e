/*
 * Checks the easing curves by value and the JSON schemas of the animation types by content. The
 * curve tests feed progress into Easing::apply and compare the result with known points, limits
 * and clamped inputs. The schema tests build a schema with rec::root_schema and look at its
 * variants, required fields, defaults and description texts, so rewording a description checked
 * here or reordering variants fails them. The last test compares the whole easing schema with a
 * golden file found through the QM_TEST_SOURCE_DIR macro. No test depends on another having run.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/animation/expression.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/rec/api.hpp"

namespace {

namespace rec = qm_core::rec;
using namespace qm_core::model::animation;
using namespace qm_core::model::animation::easing;
using json = nlohmann::json;

// The name labels failures and also picks out the one curve with a different end value.
struct Named {
  const char* name;
  Easing e;
};

// Holds each of the fifteen kinds at least once, with several parameter sets for the two that take
// parameters. Nothing ties this table to the variant type, so a new easing has to be added by hand
// to get the end-point checks.
const std::vector<Named>& every_easing() {
  static const std::vector<Named> all = {
      {"linear", Linear{}},
      {"ease_in", EaseIn{}},
      {"ease_out", EaseOut{}},
      {"ease_in_out", EaseInOut{}},
      {"expo_in", ExpoIn{}},
      {"expo_out", ExpoOut{}},
      {"expo_in_out", ExpoInOut{}},
      {"back_in", BackIn{}},
      {"back_out", BackOut{}},
      {"elastic_out", ElasticOut{}},
      {"bounce_out", BounceOut{}},
      {"spring", Spring{}},
      {"hold", Hold{}},
      {"spring_bounce 0", SpringBounce{0.0f}},
      {"spring_bounce 0.4", SpringBounce{0.4f}},
      {"spring_bounce 0.9", SpringBounce{0.9f}},
      {"cubic_bezier ease", CubicBezier{0.25f, 0.1f, 0.25f, 1.0f}},
      {"cubic_bezier overshoot", CubicBezier{0.3f, 1.6f, 0.7f, 1.4f}},
  };
  return all;
}

// The end points are compared with a tolerance, but clamped inputs must match them exactly: -3 has
// to give the same float as 0, and 1.5 the same as 1. Clamping therefore has to come before the
// curve is evaluated.
TEST(EasingApply, EveryCurveRunsFromZeroToOneAndClampsItsProgress) {
  for (const auto& [name, e] : every_easing()) {
    SCOPED_TRACE(name);
    // The spring alone stops short: 1 - cos(12)·e^-6·0.8.
    const float end = std::string(name) == "spring" ? 0.99832663f : 1.0f;
    EXPECT_NEAR(e.apply(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(e.apply(1.0f), end, 1e-6f);
    EXPECT_EQ(e.apply(-3.0f), e.apply(0.0f));
    EXPECT_EQ(e.apply(1.5f), e.apply(1.0f));
    EXPECT_EQ(e.apply(-std::numeric_limits<float>::infinity()), e.apply(0.0f));
  }
  // Hold jumps at the very end: it is still 0 at 0.999 and becomes 1 only when progress reaches 1.
  EXPECT_EQ(Easing{Hold{}}.apply(1.0f), 1.0f);
  EXPECT_EQ(Easing{SpringBounce{0.7f}}.apply(1.0f), 1.0f);  // exactly, not nearly
}

// Piecewise curves get a point in each piece. EaseInOut gives 4 · 0.25³ = 0.0625 in its first half
// and 1 - 4 · 0.25³ = 0.9375 in its second; the four BounceOut points fall in its four arcs.
TEST(EasingApply, CurvesMatchTheirFormulas) {
  struct Point {
    Easing e;
    float x;
    double want;
    // Largest difference allowed; the 0 in the Hold row asks for an exact result.
    double tol;
  };
  const Point points[] = {
      {Linear{}, 0.3f, 0.3, 1e-7},
      {EaseIn{}, 0.5f, 0.125, 1e-7},
      {EaseOut{}, 0.5f, 0.875, 1e-7},
      {EaseInOut{}, 0.25f, 0.0625, 1e-7},
      {EaseInOut{}, 0.75f, 0.9375, 1e-7},
      {ExpoIn{}, 0.5f, 0.03125, 1e-7},
      {ExpoOut{}, 0.5f, 0.96875, 1e-7},
      {ExpoInOut{}, 0.25f, 0.015625, 1e-7},
      {ExpoInOut{}, 0.75f, 0.984375, 1e-7},
      {BackIn{}, 0.5f, 2.70158 * 0.125 - 1.70158 * 0.25, 1e-6},
      {BackOut{}, 0.5f, 1 - 2.70158 * 0.125 + 1.70158 * 0.25, 1e-6},
      {ElasticOut{}, 0.5f, 1.01562499, 1e-6},
      {BounceOut{}, 0.2f, 7.5625 * 0.04, 1e-6},
      {BounceOut{}, 0.5f, 0.76562501, 1e-6},
      {BounceOut{}, 0.8f, 7.5625 * (0.8 - 0.8181818) * (0.8 - 0.8181818) + 0.9375, 1e-6},
      {BounceOut{}, 0.95f, 7.5625 * (0.95 - 0.95454544) * (0.95 - 0.95454544) + 0.984375, 1e-6},
      {Spring{}, 0.5f, 0.95697634, 1e-6},
      {Hold{}, 0.999f, 0.0, 0},
      {SpringBounce{0.0f}, 0.5f, 0.85873192, 1e-6},
      {SpringBounce{0.5f}, 0.5f, 0.97529400, 1e-5},
      {SpringBounce{0.3f}, 0.2f, 0.71586416, 1e-5},
      {SpringBounce{0.9f}, 0.1f, 0.55334389, 1e-5},
      // CSS "ease" and "ease-in-out" at known points.
      {CubicBezier{0.25f, 0.1f, 0.25f, 1.0f}, 0.5f, 0.80240339, 1e-4},
      {CubicBezier{0.42f, 0.0f, 0.58f, 1.0f}, 0.5f, 0.5, 1e-5},
      {CubicBezier{0.42f, 0.0f, 0.58f, 1.0f}, 0.3f, 0.18739591, 1e-4},
      {CubicBezier{0.3f, 1.6f, 0.7f, 1.4f}, 0.5f, 1.25, 1e-4},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(rec::to_text(p.e) + " at " + std::to_string(p.x));
    EXPECT_NEAR(p.e.apply(p.x), p.want, p.tol);
  }
}

// 0.99999994f is the largest float below 1, so even the last step before the next key still shows
// the old value.
TEST(EasingApply, HoldKeepsTheValueUntilTheNextKey) {
  const Easing hold = Hold{};
  for (float x : {0.0f, 0.25f, 0.5f, 0.99999994f}) EXPECT_EQ(hold.apply(x), 0.0f) << x;
}

// Code that uses an eased value has to accept results outside 0 to 1. BackIn dips to about -0.1,
// and BackOut, its mirror image, rises to about 1.1.
TEST(EasingApply, BackCurvesLeaveTheUnitRange) {
  // Each start value lies on the far side of the extreme being sought, so the samples replace it.
  float low = 1, high = 0;
  for (int i = 0; i <= 1000; ++i) {
    const float x = static_cast<float>(i) / 1000.0f;
    low = std::min(low, Easing{BackIn{}}.apply(x));
    high = std::max(high, Easing{BackOut{}}.apply(x));
  }
  EXPECT_NEAR(low, -0.1, 0.001);  // near x = 0.42
  EXPECT_NEAR(Easing{BackIn{}}.apply(0.42f), low, 1e-4);
  EXPECT_GT(high, 1.09f);
}

// Bounce is limited to 0 to 0.9 before use: -2 gives exactly the curve of 0, and 0.95 exactly that
// of 0.9.
TEST(EasingApply, SpringBounceBoundsItsBounce) {
  for (int i = 0; i <= 200; ++i) {
    const float x = static_cast<float>(i) / 200.0f;
    SCOPED_TRACE(x);
    const float critical = Easing{SpringBounce{0.0f}}.apply(x);
    EXPECT_LE(critical, 1.0f);  // never overshoots
    EXPECT_EQ(Easing{SpringBounce{-2.0f}}.apply(x), critical);
    EXPECT_EQ(Easing{SpringBounce{0.95f}}.apply(x), Easing{SpringBounce{0.9f}}.apply(x));
    // Without bounce the curve must not fall from one sample to the next. The first sample has
    // none before it to compare with, and the last is left out.
    if (i > 0 && i < 200) {
      EXPECT_GE(critical, Easing{SpringBounce{0.0f}}.apply(static_cast<float>(i - 1) / 200.0f));
    }
  }
  // A lively bounce overshoots, and settles by the next key.
  float peak = 0;
  for (int i = 0; i <= 200; ++i)
    peak = std::max(peak, Easing{SpringBounce{0.4f}}.apply(static_cast<float>(i) / 200.0f));
  EXPECT_GT(peak, 1.05f);
  // Taken just before the end, because the value at 1 is exact and would hide a spring that is
  // still swinging.
  EXPECT_NEAR(Easing{SpringBounce{0.4f}}.apply(0.999f), 1.0f, 0.002f);
}

// Only the x handles are limited to 0 to 1, which keeps x from running backwards along the curve,
// so each progress has one value. The y handles are free, and that is how a curve overshoots.
TEST(EasingApply, CubicBezierClampsItsXHandles) {
  // Both handles lie on the diagonal, so x and y stay equal along the curve and the output equals
  // the progress.
  const Easing identity = CubicBezier{0.0f, 0.0f, 1.0f, 1.0f};
  const Easing over = CubicBezier{0.5f, 1.5f, 0.5f, 1.5f};
  for (int i = 0; i <= 100; ++i) {
    const float x = static_cast<float>(i) / 100.0f;
    SCOPED_TRACE(x);
    EXPECT_NEAR(identity.apply(x), x, 1e-5f);
    // 1.5 becomes 1 and -0.5 becomes 0, with exactly equal results.
    EXPECT_EQ(Easing(CubicBezier{1.5f, 0.2f, -0.5f, 0.8f}).apply(x),
              Easing(CubicBezier{1.0f, 0.2f, 0.0f, 0.8f}).apply(x));
  }
  // By symmetry, progress 0.5 falls at the middle of the curve, where y is 0.375 · 1.5 + 0.375 ·
  // 1.5 + 0.125 = 1.25.
  EXPECT_GT(over.apply(0.5f), 1.0f);
}

// Clamping must not turn NaN into an end point. NaN is unequal to itself, so the check uses isnan
// and not a comparison.
TEST(EasingApply, NanProgressStaysNan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Easing& e : {Easing{Linear{}}, Easing{EaseInOut{}}, Easing{Spring{}},
                          Easing{SpringBounce{0.3f}}, Easing{CubicBezier{0.25f, 0.1f, 0.25f, 1}}})
    EXPECT_TRUE(std::isnan(e.apply(nan))) << rec::to_text(e);
}

// A keyframe made without an easing gets the same default as a bare Easing. Equality covers
// parameters too, so springs with bounce 0.2 and 0.3 differ.
TEST(EasingModel, DefaultsToEaseInOut) {
  EXPECT_EQ(Easing{}, Easing{EaseInOut{}});
  EXPECT_EQ(Keyframe{}.easing, Easing{EaseInOut{}});
  EXPECT_NE(Easing{SpringBounce{0.2f}}, Easing{SpringBounce{0.3f}});
}

// ---- schemas ----

json def(const json& root, const std::string& name) { return root["$defs"][name]; }

// The thirteen easings without parameters are plain strings at indices 0 to 12; the two with
// parameters are objects at 13 and 14. Moving a variant changes its index and fails the test.
TEST(AnimationSchema, EasingIsOneOfFifteenInDeclarationOrder) {
  const json s = rec::root_schema<Easing>();
  ASSERT_TRUE(s.contains("oneOf")) << s.dump();
  const json& one = s["oneOf"];
  // Stops the test on a wrong count, since the code below indexes up to 14.
  ASSERT_EQ(one.size(), 15u);
  EXPECT_EQ(s["description"], "How a value travels from one keyframe to the next.");
  const char* names[] = {"linear",     "ease_in",     "ease_out", "ease_in_out", "expo_in",
                         "expo_out",   "expo_in_out", "back_in",  "back_out",    "elastic_out",
                         "bounce_out", "spring",      "hold"};
  for (std::size_t i = 0; i < 13; ++i) {
    EXPECT_EQ(one[i]["type"], "string");
    EXPECT_EQ(one[i]["const"], names[i]);
  }
  EXPECT_EQ(one[3]["description"], "Slow at both ends (cubic). The default.");

  // The variant name is the object's single allowed key and wraps the parameters, as in
  // {"spring_bounce": {"bounce": 0.4}}.
  const json& spring = one[13];
  EXPECT_EQ(spring["type"], "object");
  EXPECT_EQ(spring["required"], json::array({"spring_bounce"}));
  EXPECT_EQ(spring["additionalProperties"], false);
  EXPECT_EQ(spring["description"],
            "A spring with a set bounce: 0 = settles without overshoot,\n0.2–0.4 = a lively "
            "landing, up to 0.9 = very bouncy. Settles by the next key.");
  const json& bounce = spring["properties"]["spring_bounce"];
  EXPECT_EQ(bounce["type"], "object");
  EXPECT_EQ(bounce["required"], json::array({"bounce"}));
  // Compares the whole object, so an added keyword such as a minimum would fail as well.
  EXPECT_EQ(bounce["properties"]["bounce"],
            json({{"type", "number"}, {"format", "float"}, {"description", "Bounce, 0–0.9."}}));

  const json& cubic = one[14];
  EXPECT_EQ(cubic["required"], json::array({"cubic_bezier"}));
  EXPECT_EQ(cubic["additionalProperties"], false);
  const json& inner = cubic["properties"]["cubic_bezier"];
  EXPECT_EQ(inner["required"], json::array({"x1", "y1", "x2", "y2"}));
  // The absence is checked on purpose: the outer object forbids extra keys, while the inner one
  // says nothing about them.
  EXPECT_FALSE(inner.contains("description"));
  EXPECT_FALSE(inner.contains("additionalProperties"));
  EXPECT_EQ(inner["properties"]["x1"]["description"], "First control point x (0–1).");
  EXPECT_EQ(inner["properties"]["y2"]["description"], "Second control point y.");
}

// Spot checks at fixed positions: a property inserted in the middle shifts those after it, so both
// the count and the indices here have to follow.
TEST(AnimationSchema, AnimPropListsFiftyEightProperties) {
  const json s = rec::root_schema<AnimProp>();
  const json& one = s["oneOf"];
  ASSERT_EQ(one.size(), 58u);
  EXPECT_EQ(s["description"], "A property that keyframes can animate.");
  EXPECT_EQ(one[0]["const"], "x");
  EXPECT_EQ(one[57]["const"], "focus_angle");
  EXPECT_EQ(one[47]["const"], "volume");
  EXPECT_EQ(one[48]["const"], "balance");
  // The minus sign and the en dash are different characters.
  EXPECT_EQ(one[28]["description"],
            "Turns a shape's drawn outline round its path, \u22121\u20131.");
  EXPECT_EQ(one[37]["description"],
            "Colour: exposure, \u2212100\u2026100 (replaces the grade's while keyed, as the next "
            "five do).");
  EXPECT_EQ(one[17]["description"],
            "Camera-shake strength, px at 1080p: the layer jitters by about this much\n(key it up "
            "on an impact and back to 0).");
}

// Only the fields in this list must be present in the data; easing and locked may be left out.
TEST(AnimationSchema, KeyframeRequiresItsFirstThreeFields) {
  const json s = rec::root_schema<Keyframe>();
  EXPECT_EQ(s["required"], json::array({"property", "time", "value"}));
  EXPECT_EQ(s["description"], "A value at a time inside a clip.");
  const json& p = s["properties"];
  // The description and default sit beside the reference, so they belong to this field and not to
  // the shared Easing definition.
  EXPECT_EQ(
      p["easing"],
      json({{"$ref", "#/$defs/Easing"},
            {"default", "ease_in_out"},
            {"description", "How the value travels to the next keyframe of the same property."}}));
  // The field is optional, yet the schema gives no default for it.
  EXPECT_FALSE(p["locked"].contains("default"));
  EXPECT_EQ(p["locked"]["type"], "boolean");
  EXPECT_EQ(p["time"]["$ref"], "#/$defs/Time");
  EXPECT_EQ(p["property"]["$ref"], "#/$defs/AnimProp");
  // Types used by a field are placed under $defs with the same number of variants as in their own
  // root schemas.
  EXPECT_EQ(def(s, "Easing")["oneOf"].size(), 15u);
  EXPECT_EQ(def(s, "AnimProp")["oneOf"].size(), 58u);
}

// The constant in "kind" tells the variants apart, so it is required in all three. A loop needs
// nothing else, while the other two also need a property and an amount.
TEST(AnimationSchema, ExpressionTagsEachVariantByKind) {
  const json s = rec::root_schema<Expression>();
  const json& one = s["oneOf"];
  ASSERT_EQ(one.size(), 3u);
  EXPECT_EQ(s["description"],
            "Motion that runs by itself on top of the keyframes (like After Effects' wiggle "
            "and\nloopOut). Amounts are in the property's units, except position and size: px "
            "at\n1920 \u00d7 1080.");
  const char* kinds[] = {"wiggle", "oscillate", "loop"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(one[i]["type"], "object");
    EXPECT_EQ(one[i]["properties"]["kind"], json({{"type", "string"}, {"const", kinds[i]}}));
  }
  EXPECT_EQ(one[0]["required"], json::array({"kind", "property", "amount"}));
  EXPECT_EQ(one[1]["required"], json::array({"kind", "property", "amount"}));
  EXPECT_EQ(one[2]["required"], json::array({"kind"}));

  const json& frequency = one[0]["properties"]["frequency"]["default"];
  // The JSON library treats 2 and 2.0 as equal, so the number type needs a check of its own beside
  // the value.
  EXPECT_TRUE(frequency.is_number_float());
  EXPECT_EQ(frequency, 2.0);
  const json& seed = one[0]["properties"]["seed"]["default"];
  EXPECT_TRUE(seed.is_number_integer());
  EXPECT_EQ(seed, 0);
  const json& period = one[1]["properties"]["period"]["default"];
  EXPECT_TRUE(period.is_number_integer());  // microseconds, not seconds
  EXPECT_EQ(period, 1000000);
  EXPECT_TRUE(one[1]["properties"]["phase"]["default"].is_number_float());
  EXPECT_EQ(one[2]["properties"]["mode"]["default"], "cycle");
  // A loop may leave its property out or set it to null; the schema allows both but states no
  // default.
  EXPECT_FALSE(one[2]["properties"]["property"].contains("default"));
  EXPECT_EQ(one[2]["properties"]["property"]["anyOf"],
            json::array({{{"$ref", "#/$defs/AnimProp"}}, {{"type", "null"}}}));
  EXPECT_EQ(one[0]["properties"]["property"]["description"], "What wiggles.");
  EXPECT_EQ(one[1]["properties"]["property"]["description"], "What swings.");
  EXPECT_EQ(one[0]["properties"]["amount"]["description"], "How far, at most.");
  EXPECT_EQ(one[1]["properties"]["amount"]["description"], "How far each way.");
  EXPECT_EQ(def(s, "LoopMode")["oneOf"].size(), 2u);
}

// Covers the parts of the schema that the picked checks above pass over. An intended schema change
// needs the golden file updated with it.
TEST(EasingSchema, MatchesTheGoldenFile) {
  const auto path = std::filesystem::path(QM_TEST_SOURCE_DIR) / "golden" / "easing.schema.json";
  // Binary mode keeps the platform from translating line ends.
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  auto golden = rec::parse_json(text.str());
  ASSERT_TRUE(golden) << golden.error().message;
  const json schema = rec::root_schema<Easing>();
  // Prints the current schema on failure, ready to compare with the file.
  EXPECT_TRUE(rec::json_equal(schema, *golden)) << rec::dump_json(schema, rec::Style::pretty);
}

}  // namespace
