/*
 * Checks layer masks as JSON records, as outlines that change over time, as path text for drawing,
 * and against the limits that `validate()` keeps. A mask without keys takes its outline from
 * `points`; once it has keys, `points_at()` and `validate()` both work from those instead. The
 * JSON tests fix which fields are written at their defaults, and the schema test holds the schema
 * to the same split between required, defaulted and left-out fields. Results are compared exactly,
 * so the interpolation cases use fractions that binary floats hold without rounding.
 */
#include <cmath>
#include <expected>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/mask/mask.hpp"
#include "qm/core/rec/api.hpp"
#include "rec/messages.hpp"
#include "support/rec_test_support.hpp"

namespace model_mask_test {

using namespace qm_test;

namespace rec = qm_core::rec;
namespace msg = qm_core::rec::msg;
namespace mask = qm_core::model::mask;
using json = nlohmann::json;
using mask::LayerMask;
using mask::MaskKey;
using mask::MaskPoint;
using qm_core::Time;

// NaN fails each ordered comparison, so a range check written as "below the minimum or above the
// maximum" would let it through. The cases that use it hold the checks to refusing it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Three points are the fewest that `validate()` accepts, so this is the smallest valid outline.
// `dx` moves it sideways: 0.1 puts the right corner at x = 1.0.
std::vector<MaskPoint> triangle(float dx = 0) {
  return {{0.1f + dx, 0.1f}, {0.9f + dx, 0.1f}, {0.5f + dx, 0.9f}};
}

// ---- JSON forms ----

TEST(MaskRecords, DefaultMaskWritesItsAlwaysKeysAndReadsFromNothing) {
  // Seven fields are written even at their defaults, while `keys`, `invert`, `hidden` and `shape`
  // are left out. Comparing the whole text also fixes the field order and the `.0` on whole
  // floats.
  EXPECT_EQ(
      rec::to_text(LayerMask{}),
      R"({"id":"","name":"","points":[],"mode":"add","feather":0.0,"expand":0.0,"opacity":1.0})");
  // No field is required, so the array form may stop before its first element just as the object
  // form may be empty.
  for (std::string_view empty : {"{}", "[]"}) {
    const auto m = read_same<LayerMask>(empty);
    EXPECT_EQ(m, LayerMask{}) << empty;
    EXPECT_EQ(m.opacity, 1.0f);
    EXPECT_FALSE(m.hidden);
    EXPECT_EQ(m.shape, std::nullopt);
  }
  // Once they differ from their defaults the optional fields follow `opacity`; `keys` is still
  // empty here and stays out.
  LayerMask flags{.invert = true, .hidden = true, .shape = "star"};
  EXPECT_EQ(
      rec::to_text(flags),
      R"({"id":"","name":"","points":[],"mode":"add","feather":0.0,"expand":0.0,"opacity":1.0,)"
      R"("invert":true,"hidden":true,"shape":"star"})");
}

TEST(MaskRecords, EachHandleIsLeftOutAtZeroOnItsOwn) {
  struct Case {
    MaskPoint point;
    std::string_view text;
  };
  // Negative zero compares equal to zero, so such a handle is left out too. NaN does not, so it is
  // written, as null because JSON has no NaN. `x` and `y` are written even at 0.
  const Case cases[] = {
      {{0.2f, 0.3f}, R"({"x":0.2,"y":0.3})"},
      {{0.2f, 0.3f, -0.0f, 0, -0.0f, 0}, R"({"x":0.2,"y":0.3})"},
      {{0.5f, 0.5f, 0, 0, 0, 0.1f}, R"({"x":0.5,"y":0.5,"out_y":0.1})"},
      {{0.5f, 0.5f, -0.25f, 0, 0, 0}, R"({"x":0.5,"y":0.5,"in_x":-0.25})"},
      {{0, 1, 0, 0.5f, 0.75f, 0}, R"({"x":0.0,"y":1.0,"in_y":0.5,"out_x":0.75})"},
      {{0, 0, kNaN, 0, 0, 0}, R"({"x":0.0,"y":0.0,"in_x":null})"},
  };
  for (const Case& c : cases) EXPECT_EQ(rec::to_text(c.point), c.text);
  // Left-out handles come back as zero, so dropping them on writing loses nothing.
  EXPECT_EQ(read_same<MaskPoint>(R"({"x":0.2,"y":0.3})"), (MaskPoint{0.2f, 0.3f}));
  EXPECT_EQ(read_same<MaskPoint>(R"({"x":0.5,"y":0.5,"out_y":0.1})"),
            (MaskPoint{0.5f, 0.5f, 0, 0, 0, 0.1f}));
}

TEST(MaskRecords, ReaderRefusals) {
  expect_error<MaskPoint>(R"({"x":0.2})", msg::missing_field("y"));
  expect_error<MaskPoint>(R"({"y":0.2})", msg::missing_field("x"));
  // The number is the index of the element that was needed and not there: after `[0.2]`, `y` at
  // index 1 is missing. The 6 counts the handles too, although an array may leave them out.
  expect_error<MaskPoint>(R"([0.2])", msg::invalid_length(1, "struct MaskPoint with 6 elements"));
  expect_error<MaskKey>(R"({"points":[]})", msg::missing_field("time"));
  expect_error<MaskKey>(R"({"time":0})", msg::missing_field("points"));
  expect_error<MaskKey>(R"([])", msg::invalid_length(0, "struct MaskKey with 2 elements"));
  expect_error<MaskKey>(R"([0])", msg::invalid_length(1, "struct MaskKey with 2 elements"));
  // Key times are whole numbers; a fraction is refused, not rounded.
  expect_error<MaskKey>(R"({"time":0.5,"points":[]})",
                        msg::invalid_type(msg::found_f64(0.5), "i64"));
  expect_error<LayerMask>(R"({"mode":"Add"})",
                          "unknown variant `Add`, expected one of `add`, `subtract`, `intersect`");
  // An error inside a nested point comes out with the point's own message, with no hint of which
  // point it was.
  expect_error<LayerMask>(R"({"points":[{"x":1}]})", msg::missing_field("y"));
  expect_error<LayerMask>(R"({"feather":"2"})", msg::invalid_type(msg::found_str("2"), "f32"));
  // A mode reads from its one-key object form too; unknown keys are skipped.
  EXPECT_EQ(read_same<LayerMask>(R"({"mode":{"intersect":null},"Mode":"add","extra":[[{}]]})").mode,
            mask::MaskMode::intersect);
}

// ---- outline at a time ----

TEST(MaskOutlineAt, WithoutKeysTheStoredPointsAreBorrowed) {
  LayerMask m{.points = triangle()};
  const auto o = m.points_at(123456);
  EXPECT_TRUE(o.borrowed());
  // The same address shows that nothing was copied, so a borrowed outline can be used only while
  // the mask lives and its `points` stay unchanged.
  EXPECT_EQ(o.points().data(), m.points.data());
  EXPECT_TRUE(LayerMask{}.points_at(0).points().empty());
}

TEST(MaskOutlineAt, KeysHoldInterpolateAndJump) {
  const std::vector<MaskPoint> a = {{0, 0, 0, 0, 0, 0}, {1, 0, -0.5f, 0.25f, 0.5f, 0}, {1, 1}};
  const std::vector<MaskPoint> b = {{1, 0.5f, 0, 0, 0, 0}, {0.5f, 1, 0.5f, 0.75f, 0, 1}, {0, 1}};
  // A quarter of the way from `a` to `b`, with handles blended like positions. For the second
  // point, x goes from 1 to 0.5 and gives 0.875, and `in_x` goes from -0.5 to 0.5 and gives -0.25.
  const std::vector<MaskPoint> quarter = {
      {0.25f, 0.125f, 0, 0, 0, 0}, {0.875f, 0.25f, -0.25f, 0.375f, 0.375f, 0.25f}, {0.75f, 1}};
  const std::vector<MaskPoint> four = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // Four points cannot be paired with five, so between such keys the earlier outline holds until
  // the later key's time, where it jumps.
  const std::vector<MaskPoint> five = {{0, 0}, {1, 0}, {1, 1}, {0.5f, 1.2f}, {0, 1}};

  // The static triangle is set as well, to show that it plays no part once there are keys, not
  // even before the first one.
  LayerMask two{.points = triangle(), .keys = {{Time{0}, a}, {Time{1000000}, b}}};
  // The same keys listed backwards must give the same outlines: time decides, not list order.
  LayerMask reversed{.keys = {{Time{1000000}, b}, {Time{0}, a}}};
  LayerMask counts{.keys = {{Time{0}, four}, {Time{1000000}, five}}};
  // Two keys at 500 000: the later-listed one (`b`) is the one the outline moves on from.
  const std::vector<MaskPoint> c = {{0, 0.5f}, {0.5f, 0}, {1, 1}};
  LayerMask shared{
      .keys = {{Time{1000000}, c}, {Time{500000}, a}, {Time{500000}, b}, {Time{0}, five}}};
  // 750 000 lies halfway between the keys at 500 000 and 1 000 000. Starting from `b`, the first
  // point is (1, 0.5) to (0, 0.5), so (0.5, 0.5); starting from `a` its y would be 0.25.
  const std::vector<MaskPoint> half_b_to_c = {
      {0.5f, 0.5f}, {0.5f, 0.5f, 0.25f, 0.375f, 0, 0.5f}, {0.5f, 1}};

  struct Case {
    const LayerMask* m;
    std::int64_t t;
    std::vector<MaskPoint> want;
    bool borrowed;
  };
  // Times at or before the first key, or at or after the last, borrow that key's points. Between
  // two keys with equal point counts the outline is computed, even where the fraction is 0:
  // `shared` at 500 000 equals `b` but is not borrowed.
  const Case cases[] = {
      {&two, -5, a, true},
      {&two, 0, a, true},
      {&two, 250000, quarter, false},
      {&two, 1000000, b, true},
      {&two, 9000000, b, true},
      {&reversed, 0, a, true},
      {&reversed, 250000, quarter, false},
      {&reversed, 1000000, b, true},
      {&counts, 1, four, true},
      {&counts, 999999, four, true},
      {&counts, 1000000, five, true},
      {&shared, 0, five, true},
      {&shared, 250000, five, true},  // 3 points on to 5: the earlier outline holds
      {&shared, 500000, b, false},  // interpolated, at its very start
      {&shared, 750000, half_b_to_c, false},
      {&shared, 2000000, c, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto o = cases[i].m->points_at(cases[i].t);
    // The points are copied into a vector so that they compare by value with the expected list.
    EXPECT_EQ(std::vector<MaskPoint>(o.points().begin(), o.points().end()), cases[i].want)
        << "case " << i;
    EXPECT_EQ(o.borrowed(), cases[i].borrowed) << "case " << i;
  }
}

TEST(MaskOutlineAt, KeysUnderOneMicrosecondApartDoNotDivideByZero) {
  const std::vector<MaskPoint> a = {{0, 0}, {1, 0}, {1, 1}};
  const std::vector<MaskPoint> b = {{1, 1}, {0, 1}, {0, 0}};
  // The times are whole numbers, so a gap of 1 is the smallest that two different keys can have.
  // At 10 the first key's x of 0 is due, and at 11 the last key's x of 1.
  LayerMask m{.keys = {{Time{10}, a}, {Time{11}, b}}};
  const auto o = m.points_at(10);
  EXPECT_EQ(o.points()[0].x, 0.0f);
  EXPECT_EQ(m.points_at(11).points()[0].x, 1.0f);
}

// ---- path data ----

TEST(MaskPathData, ClosedCubicsScaledToThePicture) {
  struct Case {
    std::vector<MaskPoint> points;
    float w, h;
    std::string_view d;
  };
  // Each edge is one cubic, the closing edge included: its controls are the start plus its out
  // handle and the end plus its in handle, scaled by width and height. In the fourth case the
  // first edge has controls (0.5 + 0.25) · 200 = 150, 40 and 150, (0.25 - 0.125) · 80 = 10. A
  // single point curves back to itself, and no points give an empty string.
  const Case cases[] = {
      {{}, 100, 50, ""},
      {{{0, 0}, {1, 0}, {1, 1}},
       100,
       50,
       "M0 0 C0 0 100 0 100 0 C100 0 100 50 100 50 C100 50 0 0 0 0 Z"},
      {{{0.125f, 0.5f}}, 100, 50, "M12.5 25 C12.5 25 12.5 25 12.5 25 Z"},
      {{{0.5f, 0.5f, -0.25f, 0, 0.25f, 0}, {0.75f, 0.25f, 0, -0.125f, 0, 0.125f}},
       200,
       80,
       "M100 40 C150 40 150 10 150 20 C150 30 50 40 100 40 Z"},
      {{{-0.0625f, 0.125f}, {1.5f, 0.375f}},
       4,
       8,
       "M-0.25 1 C-0.25 1 6 3 6 3 C6 3 -0.25 1 -0.25 1 Z"},
      {{{0.1f, 0.2f}, {0.3f, 0.7f}},
       1920,
       1080,
       "M192 216 C192 216 576 756 576 756 C576 756 192 216 192 216 Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(mask::mask_path_data(c.points, c.w, c.h), c.d);
  // Tiny and huge numbers never turn to exponents.
  EXPECT_EQ(mask::mask_path_data(std::vector<MaskPoint>{{1e-7f, 1e7f}}, 1, 1).substr(0, 22),
            "M0.0000001 10000000 C0");
}

// ---- checks ----

TEST(MaskValidate, FirstBrokenRuleNamesTheMask) {
  // Starts from a mask that passes and applies one change, so a message can come only from what
  // `set` did.
  auto with = [](auto set) {
    LayerMask m{.id = "m1", .points = triangle()};
    set(m);
    return m;
  };
  // 257 points are one over the limit and 256 exactly at it, which shows that the limit itself is
  // allowed.
  const std::vector<MaskPoint> big(257, MaskPoint{0.5f, 0.5f});
  const std::vector<MaskPoint> most(256, MaskPoint{0.5f, 0.5f});
  struct Case {
    LayerMask m;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {with([](LayerMask&) {}), std::nullopt},
      {with([](LayerMask& m) {
         // The message uses the name when there is one; the other cases leave it empty and get the
         // id `m1`. Dropping one corner leaves two points.
         m.name = "Face";
         m.points.pop_back();
       }),
       "mask Face: 3–256 points, near 0–1"},
      {with([](LayerMask& m) { m.feather = 600; }),
       "mask m1: feather 0–500 px, expand −500–500 px"},
      {with([](LayerMask& m) { m.expand = -501; }),
       "mask m1: feather 0–500 px, expand −500–500 px"},
      {with([](LayerMask& m) { m.feather = kNaN; }),
       "mask m1: feather 0–500 px, expand −500–500 px"},
      {with([](LayerMask& m) {
         // Both limits are inclusive.
         m.feather = 500;
         m.expand = -500;
       }),
       std::nullopt},
      {with([](LayerMask& m) { m.points[1].x = 3.5f; }), "mask m1: 3–256 points, near 0–1"},
      {with([](LayerMask& m) {
         // "Near 0–1" leaves room outside the picture: 3 and -2 pass, while 3.5 above is refused.
         m.points[1].x = 3;
         m.points[2].y = -2;
       }),
       std::nullopt},
      {with([](LayerMask& m) { m.points[2].out_y = kNaN; }), "mask m1: 3–256 points, near 0–1"},
      {with([](LayerMask& m) { m.points[0].in_x = kInf; }), "mask m1: 3–256 points, near 0–1"},
      {with([&](LayerMask& m) { m.points = big; }), "mask m1: 3–256 points, near 0–1"},
      {with([&](LayerMask& m) { m.points = most; }), std::nullopt},
      {with([](LayerMask& m) { m.opacity = 1.01f; }), "mask m1: opacity 0–1"},
      {with([](LayerMask& m) { m.opacity = kNaN; }), "mask m1: opacity 0–1"},
      // Points come before the ranges.
      {with([](LayerMask& m) {
         // Both rules are broken here, and only the first one found is reported.
         m.points.clear();
         m.opacity = 2;
       }),
       "mask m1: 3–256 points, near 0–1"},
      // With keys the static points are not looked at, but every key is.
      {with([](LayerMask& m) {
         m.points.clear();
         m.keys = {{Time{0}, triangle()}, {Time{5}, triangle(0.1f)}};
       }),
       std::nullopt},
      {with([](LayerMask& m) { m.keys = {{Time{0}, triangle()}, {Time{5}, {{0, 0}, {1, 1}}}}; }),
       "mask m1: each key needs 3–256 points, near 0–1"},
      {with([](LayerMask& m) { m.keys = {{Time{0}, {{0, 0}, {kNaN, 1}, {1, 0}}}}; }),
       "mask m1: each key needs 3–256 points, near 0–1"},
  };
  // An empty optional means that the mask passed; otherwise it holds the one message.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].m.validate(), cases[i].message) << "case " << i;
}

// ---- schemas ----

TEST(MaskSchemas, DefaultsAndRequiredKeys) {
  const json lm = rec::root_schema<LayerMask>();
  EXPECT_FALSE(lm.contains("required"));
  const json p = lm["properties"];
  EXPECT_EQ(p["id"]["default"], "");
  EXPECT_EQ(p["name"]["default"], "");
  EXPECT_EQ(p["points"]["default"], json::array());
  EXPECT_EQ(p["mode"]["default"], "add");
  // Compared as text because json's own equality treats 0 and 0.0 as the same number.
  EXPECT_EQ(rec::dump_json(p["feather"]["default"]), "0.0");
  EXPECT_EQ(rec::dump_json(p["expand"]["default"]), "0.0");
  EXPECT_EQ(rec::dump_json(p["opacity"]["default"]), "1.0");
  // These are the fields left out when writing a default mask, and the schema gives them no
  // default.
  for (const char* k : {"keys", "invert", "hidden", "shape"})
    EXPECT_FALSE(p[k].contains("default")) << k;

  const json point = rec::root_schema<MaskPoint>();
  EXPECT_EQ(point["required"], json({"x", "y"}));
  for (const char* k : {"in_x", "in_y", "out_x", "out_y"})
    EXPECT_FALSE(point["properties"][k].contains("default")) << k;
  EXPECT_EQ(point["properties"]["in_y"]["description"], point["properties"]["in_x"]["description"]);
  EXPECT_EQ(rec::root_schema<MaskKey>()["required"], json({"time", "points"}));

  const json mode = rec::root_schema<mask::MaskMode>();
  // Stops here on a wrong count, since indexing a const json array past its end is undefined.
  ASSERT_EQ(mode["oneOf"].size(), 3u);
  EXPECT_EQ(mode["oneOf"][0]["const"], "add");
  EXPECT_EQ(mode["description"], "How a mask combines with the ones before it.");
}

// ---- fixture ----

TEST(MaskFixtures, EveryFieldFromEverySourceAndBack) {
  // The first mask moves each field off its default, so a field lost on the way would show. The
  // second leaves most at their defaults and puts non-ASCII quotes in its name.
  const std::vector<LayerMask> masks = {
      {.id = "a1f3",
       .name = "Face",
       .points = {{0.25f, 0.2f, 0, -0.05f, 0, 0.05f},
                  {0.75f, 0.2f},
                  {0.8f, 0.9f, 0.1f, 0, -0.1f, 0},
                  {0.2f, 0.9f}},
       .keys = {{Time{0}, {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}}},
                {Time{1250000},
                 {{0.3f, 0.25f, -0.1f, 0, 0.1f, 0}, {0.9f, 0.3f}, {0.85f, 0.95f}, {0.25f, 0.9f}}}},
       .mode = mask::MaskMode::intersect,
       .feather = 18.5f,
       .expand = -4,
       .opacity = 0.75f,
       .invert = true,
       .hidden = true,
       .shape = "ellipse"},
      {.id = "b2",
       .name = "Split “left”",
       .points = {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}},
       .mode = mask::MaskMode::subtract,
       .shape = "split"},
  };
  check_fixture("layer_masks", masks);
}

TEST(MaskTypes, EveryTypeListedOnceWithItsIdentity) {
  const auto types = mask::path_mask_types();
  std::set<std::string_view> ids;
  for (const rec::TypeOps* o : types) {
    // The identity sits in a different description for each kind; whatever is neither a record nor
    // an enum is taken as a variant.
    const std::string_view id = o->kind == rec::Kind::Record ? o->record().identity
                                : o->kind == rec::Kind::Enum ? o->enumeration().identity
                                                             : o->variant().identity;
    EXPECT_TRUE(id.starts_with("qm_core::")) << id;
    // `insert` reports false for an identity already in the set, which catches a type listed
    // twice.
    EXPECT_TRUE(ids.insert(id).second) << id;
  }
  // These must be present, but further types in the list do not fail the test. Types from the
  // clip, zoom, time and marker models are expected beside the mask's own.
  for (std::string_view want :
       {"qm_core::model::mask::MaskPoint", "qm_core::model::mask::MaskKey",
        "qm_core::model::mask::MaskMode", "qm_core::model::mask::LayerMask",
        "qm_core::model::clip::MotionPath", "qm_core::model::clip::MotionRepeat",
        "qm_core::model::zoom::ZoomBlock", "qm_core::model::zoom::ZoomMotion",
        "qm_core::time::Range", "qm_core::model::marker::Marker",
        "qm_core::model::marker::MarkerKind"})
    EXPECT_TRUE(ids.contains(want)) << want;
}

}  // namespace model_mask_test
