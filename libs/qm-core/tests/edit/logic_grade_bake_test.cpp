// A grade turned into the renderer's numbers: looks and sliders, the per-colour grade, curve
// tables, the lattice bake, its cache key and the ".cube" text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "qm/core/logic/grade_bake.hpp"

namespace qm_core::logic::grade_bake {
namespace {

namespace mc = model::clip;

// Checks the channels in order with an absolute tolerance, so a tolerance of 0 demands exactly the
// wanted values. The checks are not fatal: one run reports each channel that is off.
void expect_rgb(const Rgb& got, const Rgb& want, float tol, const std::string& what) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " ch " << i;
}

// Slider values of -100 to 100 become -1 to 1, the look's own amounts are added, and the sum is
// held in range. Teal-orange brings 0.25 of saturation, so a slider at 100 gives 1 + 0.25 = 1.25,
// held at 1.
TEST(GradeBake, LooksAddToTheSliders) {
  struct Case {
    const char* name;
    mc::ColorGrade grade;
    GradeSliders want;
  };
  mc::ColorGrade teal;
  teal.look = "teal-orange";
  mc::ColorGrade teal_sat = teal;
  teal_sat.saturation = 100;
  mc::ColorGrade upper;
  upper.look = "Warm";
  upper.warmth = 50;
  mc::ColorGrade vintage;
  vintage.look = "vintage";
  vintage.vignette = -100;
  mc::ColorGrade bad;
  bad.brightness = std::numeric_limits<float>::quiet_NaN();
  bad.contrast = 1e30f;
  // The seven numbers are brightness, contrast, saturation, warmth, vignette, faded blacks and
  // split. An unknown look adds nothing, which leaves "Warm" with just its slider's 50 / 100 =
  // 0.5. A NaN slider counts as 0, while a huge finite one is held at 1.
  const Case cases[] = {
      {"teal-orange", teal, {0, 0.1f, 0.25f, 0, 0.1f, 0, 0.7f}},
      {"saturation held at 1", teal_sat, {0, 0.1f, 1, 0, 0.1f, 0, 0.7f}},
      {"names match exactly", upper, {0, 0, 0, 0.5f, 0, 0, 0}},
      {"vignette held at 0", vintage, {0.05f, -0.15f, -0.35f, 0.3f, 0, 0.2f, 0}},
      {"no look", mc::ColorGrade{}, {}},
      {"bad numbers", bad, {0, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const GradeSliders s = look_for(c.grade);
    const float got[] = {s.brightness, s.contrast,     s.saturation, s.warmth,
                         s.vignette,   s.faded_blacks, s.split};
    const float want[] = {c.want.brightness, c.want.contrast,     c.want.saturation, c.want.warmth,
                          c.want.vignette,   c.want.faded_blacks, c.want.split};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << c.name << " field " << i;
  }
}

// One blacks slider drives two numbers: above zero it raises the lift, below zero it moves the
// black point, and the other number stays exactly 0.
TEST(GradeBake, ToneNumbersAndTheirSteps) {
  mc::ColorGrade g;
  g.blacks = 50;
  PreparedGrade p = prepare(g, std::nullopt);
  EXPECT_NEAR(p.lift, 0.06f, 1e-6f);
  EXPECT_EQ(p.black_point, 0);
  g.blacks = -50;
  p = prepare(g, std::nullopt);
  EXPECT_EQ(p.lift, 0);
  EXPECT_NEAR(p.black_point, 0.05f, 1e-6f);
  // The black point stretches the range above it back to 0..1: (0.525 - 0.05) / (1 - 0.05) = 0.5,
  // with 0.05 landing on black and 1 staying white.
  expect_rgb(apply(p, {0.05f, 0.525f, 1}), {0, 0.5f, 1}, 1e-5f, "black point");

  g = {};
  g.exposure = 100;
  // The full slider is worth two stops each way, a gain of 4 or 1/4.
  EXPECT_EQ(prepare(g, std::nullopt).exposure_gain, 4);
  g.exposure = -100;
  EXPECT_EQ(prepare(g, std::nullopt).exposure_gain, 0.25f);
  // Exposure is still at -100 here, so the two gains multiply: 0.8 * 0.25 = 0.2, and whites at 100
  // scales that by 1.25 to 0.25.
  g.whites = 100;
  p = prepare(g, std::nullopt);
  expect_rgb(apply(p, {0.8f, 0.4f, 0}), {0.25f, 0.125f, 0}, 1e-6f, "exposure and whites");

  g = {};
  g.tint = 100;
  // Full tint pushes towards magenta: red and blue gain 0.04 and green loses 0.06.
  expect_rgb(apply(prepare(g, std::nullopt), {0.5f, 0.5f, 0.5f}), {0.54f, 0.44f, 0.54f}, 1e-6f,
             "tint");
}

// A full mix is not enough to keep the wheels: with each one at its centre they would change
// nothing, so prepare drops them and apply has no wheel step to run.
TEST(GradeBake, WheelsAtTheCentreAreSkipped) {
  mc::ColorGrade g;
  g.wheels = mc::ColorWheels{};
  g.wheels->mix = 100;
  EXPECT_FALSE(prepare(g, std::nullopt).wheels.has_value());
  g.wheels->highlights = {0.5f, 0, 0};
  const PreparedGrade p = prepare(g, std::nullopt);
  ASSERT_TRUE(p.wheels.has_value());
  // The gain is 0.3 times the hue direction times the 0.5 strength: about 0.1225 for red and
  // -0.0612 for green.
  EXPECT_NEAR(p.wheels->gain[0], 0.3f * 0.81649655f * 0.5f, 1e-6f);
  EXPECT_NEAR(p.wheels->gain[1], 0.3f * -0.40824828f * 0.5f, 1e-6f);
  // Gain on red lifts a mid grey's red and lowers green and blue.
  const Rgb out = apply(p, {0.5f, 0.5f, 0.5f});
  // Calls the channel formula directly with the prepared gain and zeros for the rest, so this also
  // checks that apply hands the gain to the right channel.
  EXPECT_NEAR(out[0], wheel_channel(0.5f, 0, 0, p.wheels->gain[0], 0), 1e-6f);
  EXPECT_GT(out[0], 0.5f);
  EXPECT_LT(out[1], 0.5f);
}

// A grey has no saturation, so its hue number means nothing. Strong red and orange bands plus
// vibrance must not colour it or shift its level, black and white included.
TEST(GradeBake, GreysStayGreyThroughTheHsvStage) {
  mc::ColorGrade g;
  g.hsl = mc::HslBands{};
  g.hsl->red = {100, 100, 100};
  g.hsl->orange = {-50, 100, -100};
  g.vibrance = 80;
  const PreparedGrade p = prepare(g, std::nullopt);
  ASSERT_TRUE(p.hsl.has_value());
  for (float v : {0.0f, 0.3f, 1.0f}) expect_rgb(apply(p, {v, v, v}), {v, v, v}, 1e-6f, "grey");
}

TEST(GradeBake, HueBandsBlendBetweenCentres) {
  // Only orange is changed: a hue of exactly 30 degrees takes orange's values in full (the end
  // of the red-orange segment); 15 degrees takes half; 60 (yellow) none.
  mc::ColorGrade g;
  g.hsl = mc::HslBands{};
  g.hsl->orange.saturation = -100;
  const PreparedGrade p = prepare(g, std::nullopt);
  const Rgb orange{1, 0.5f, 0};
  const Rgb red_orange{1, 0.25f, 0};
  const Rgb yellow{1, 1, 0};
  // HSV value stays at 1 when saturation goes to 0, so a bright orange turns white, not a mid
  // grey.
  expect_rgb(apply(p, orange), {1, 1, 1}, 1e-5f, "orange loses all saturation");
  // Half of -100 leaves a saturation of 0.5. Green was 0.75 below the maximum and is now 0.375
  // below it, giving 0.625; blue goes from 1 below to 0.5 below.
  expect_rgb(apply(p, red_orange), {1, 0.625f, 0.5f}, 1e-5f, "half way");
  expect_rgb(apply(p, yellow), yellow, 1e-6f, "yellow untouched");
}

TEST(GradeBake, CurveTables) {
  using P = mc::CurvePoint;
  const std::vector<P> mid{{0.5f, 0.5f}};
  // The last two arguments are the curve's values at 0 and 1 when it does not wrap. With those
  // ends, a single point on the diagonal must give the identity.
  const auto line = curve_table(mid, false, 0, 1);
  ASSERT_TRUE(line.has_value());
  // 31 * 33 = 1023, so the stride also lands on entry 1023.
  for (std::size_t i = 0; i < kCurveEntries; i += 31)
    EXPECT_NEAR((*line)[i], float(i) / 1023, 1e-5f) << i;
  EXPECT_EQ((*line)[1023], 1);

  // A point closer than 0.0001 to the one before is dropped.
  const std::vector<P> near{{0.3f, 0.2f}, {0.30005f, 0.9f}};
  // The points are 0.00005 apart, so the first one wins and the 0.9 never shows. Keeping both
  // would put a nearly vertical step in the table.
  const std::vector<P> alone{{0.3f, 0.2f}};
  EXPECT_EQ(curve_table(near, false, 0, 1), curve_table(alone, false, 0, 1));

  const std::vector<P> one_hue{{0.2f, 0.7f}};
  // With wrapping on, one point sets the whole circle, and the 0.5 end values do not show.
  const auto flat = curve_table(one_hue, true, 0.5f, 0.5f);
  ASSERT_TRUE(flat.has_value());
  for (float v : *flat) ASSERT_NEAR(v, 0.7f, 1e-6f);

  const std::vector<P> two_hue{{0.1f, 0.2f}, {0.8f, 0.6f}};
  const auto wrap = curve_table(two_hue, true, 0.5f, 0.5f);
  ASSERT_TRUE(wrap.has_value());
  // The segment from 0.8 runs across the seam to 0.1, a length of 0.3. The seam is 0.2 along it,
  // two thirds of the way: 0.6 - 0.4 * 2/3 = 0.3333. Both ends of the table must agree, or reds
  // would show a jump.
  EXPECT_NEAR((*wrap)[0], 0.3333f, 1e-4f);
  EXPECT_NEAR((*wrap)[1023], 0.3333f, 1e-4f);

  // No points means no table at all, not an identity table.
  EXPECT_FALSE(curve_table({}, false, 0, 1).has_value());
  // Positions outside 0..1 are held at the end entries, even for a wrapping table.
  EXPECT_EQ(table_lookup(*wrap, -0.5f), (*wrap)[0]);
  EXPECT_EQ(table_lookup(*wrap, 2), (*wrap)[1023]);

  // Monotone: an S curve never turns back between its points.
  const std::vector<P> s_curve{{0.25f, 0.1f}, {0.5f, 0.5f}, {0.75f, 0.9f}};
  const auto s = curve_table(s_curve, false, 0, 1);
  for (std::size_t i = 1; i < kCurveEntries; ++i) ASSERT_GE((*s)[i], (*s)[i - 1]) << i;
}

TEST(GradeBake, LutSampling) {
  // A two-point table that swaps red and blue.
  std::vector<float> swap;
  // Red runs fastest, then green, then blue, the order lut_sample reads. The entry at (r, g, b)
  // holds (b, g, r).
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) swap.insert(swap.end(), {float(b), float(g), float(r)});
  const LutView lut{2, swap};
  expect_rgb(lut_sample(lut, {0.2f, 0.4f, 0.9f}), {0.9f, 0.4f, 0.2f}, 1e-6f, "swap");
  // A size of 1 has no cell to blend in, and a size of 3 needs 81 floats where 24 are given. Both
  // return the colour untouched, which the zero tolerance checks.
  expect_rgb(lut_sample(LutView{1, swap}, {0.2f, 0.4f, 0.9f}), {0.2f, 0.4f, 0.9f}, 0, "size 1");
  expect_rgb(lut_sample(LutView{3, swap}, {0.2f, 0.4f, 0.9f}), {0.2f, 0.4f, 0.9f}, 0, "short");

  mc::ColorGrade g;
  g.lut = mc::LutRef{"a.cube", "a", 2, 50, false};
  // The table turns blue into red, and an intensity of 50 mixes that evenly with the input. At 0
  // the table is dropped in prepare.
  expect_rgb(apply(prepare(g, lut), {0, 0, 1}), {0.5f, 0, 0.5f}, 1e-6f, "half intensity");
  g.lut->intensity = 0;
  EXPECT_FALSE(prepare(g, lut).lut.has_value());
}

TEST(GradeBake, SkinProtectionKeepsSkinHues) {
  const Rgb skin{0.8f, 0.55f, 0.4f};
  EXPECT_GT(skin_weight(skin), 0.9f);
  EXPECT_EQ(skin_weight({0.2f, 0.4f, 0.9f}), 0);  // blue
  EXPECT_EQ(skin_weight({0.5f, 0.5f, 0.5f}), 0);  // grey
  mc::ColorGrade g;
  g.saturation = -100;
  g.protect_skin = 100;
  // apply_full includes the saturation slider. Unprotected, -100 would make red and blue equal;
  // the skin weight keeps most of the original gap of 0.8 - 0.4 = 0.4.
  const Rgb out = apply_full(prepare(g, std::nullopt), skin);
  EXPECT_GT(out[0] - out[2], 0.3f) << "skin keeps its colour";
  const Rgb blue = apply_full(prepare(g, std::nullopt), {0.2f, 0.4f, 0.9f});
  EXPECT_NEAR(blue[0], blue[2], 1e-5f) << "the rest turns grey";
  // A negative amount counts as no protection, not as an inverse effect.
  g.protect_skin = -20;
  const Rgb unprotected = apply_full(prepare(g, std::nullopt), skin);
  EXPECT_NEAR(unprotected[0], unprotected[2], 1e-5f);
}

TEST(GradeBake, FootageCurvesPassTheirReferencePoints) {
  // 18% grey as each camera records it is 18% in linear light, 0.18^(1/2.2) on a display
  // (the gamut rows sum to 1, so a grey stays grey).
  struct Case {
    mc::FootageKind kind;
    float code;
  };
  for (const Case& c :
       {Case{mc::FootageKind::slog3, 420.0f / 1023}, Case{mc::FootageKind::vlog, 0.423f}}) {
    const Rgb out = footage_to_display(c.kind, {c.code, c.code, c.code});
    for (float v : out) EXPECT_NEAR(v, std::pow(0.18f, 1 / 2.2f), 0.01f) << int(c.kind);
  }
  // PQ: 203 nits (58% of the code range) is 1.0 in linear light, rolled off below 1.
  const Rgb pq = footage_to_display(mc::FootageKind::pq, {0.5807f, 0.5807f, 0.5807f});
  // The roll-off starts at 0.6 and approaches 1 exponentially: linear 1.0 becomes 0.6 + 0.4 *
  // 0.632 = 0.853, about 0.93 after the display curve.
  EXPECT_NEAR(pq[0], std::pow(0.6f + 0.4f * (1 - std::exp(-1.0f)), 1 / 2.2f), 0.01f);
  // Highlights roll off towards 1 rather than clipping: HLG's peak (3.77 in linear light)
  // still shows just below white.
  for (auto kind : {mc::FootageKind::apple_log, mc::FootageKind::hlg, mc::FootageKind::pq})
    for (float v : footage_to_display(kind, {1, 1, 1})) {
      // Equality is allowed because PQ's peak is so far up the roll-off that the float result
      // rounds to 1. HLG's must stay strictly below, as checked after the loop.
      EXPECT_LE(v, 1.0f) << int(kind);
      EXPECT_GT(v, 0.99f) << int(kind);
    }
  EXPECT_LT(footage_to_display(mc::FootageKind::hlg, {1, 1, 1})[0], 1.0f);
}

TEST(GradeBake, BakeSizesAndThreads) {
  mc::ColorGrade g;
  g.exposure = 50;
  // Sizes below 2 are raised to 2, the smallest lattice with a cell to blend in: 2 * 2 * 2 colours
  // of 3 floats make 24.
  for (std::uint32_t size : {0u, 1u}) EXPECT_EQ(bake_lut(g, std::nullopt, size).size(), 24u);
  const auto table = bake_lut(g, std::nullopt, 33);
  ASSERT_EQ(table.size(), 33u * 33 * 33 * 3);
  const PreparedGrade p = prepare(g, std::nullopt);
  // Lattice (32, 0, 0) is pure red; every entry equals the one-colour grade, so the threaded
  // bake gives what one thread gives.
  EXPECT_EQ(table[3 * 32], apply(p, {1, 0, 0})[0]);
  for (std::uint32_t b = 0; b < 33; b += 4)
    for (std::uint32_t gr = 0; gr < 33; gr += 3)
      for (std::uint32_t r = 0; r < 33; ++r) {
        // Lattice positions divide by size - 1, so index 32 is exactly 1. The comparison is exact
        // because both sides run the same arithmetic.
        const Rgb want = apply(p, {float(r) / 32, float(gr) / 32, float(b) / 32});
        const std::size_t i = 3 * (r + 33 * (gr + 33 * b));
        ASSERT_EQ(table[i], want[0]);
        ASSERT_EQ(table[i + 2], want[2]);
      }
}

TEST(GradeBake, SlidersAreBakedOnlyOnTheDetailPath) {
  mc::ColorGrade g;
  g.exposure = 10;
  g.brightness = 80;
  const auto plain = bake_lut(g, std::nullopt, 2);
  // Exposure multiplies, so it cannot lift black; a baked brightness of 80 would.
  EXPECT_NEAR(plain[0], 0, 1e-6f) << "black stays black: the shader draws the sliders";
  g.protect_skin = 0.0005f;
  EXPECT_EQ(bake_lut(g, std::nullopt, 2), plain) << "a trace of skin protection is no detail";
  g.protect_skin = 50;
  EXPECT_GT(bake_lut(g, std::nullopt, 2)[0], 0.1f);
}

// Grades with equal keys can share one baked table, so the key must cover what reaches the table
// and should leave out the rest, or moving a shader slider would force a new bake.
TEST(GradeBake, KeysNameWhatChangesTheTable) {
  mc::ColorGrade a;
  a.exposure = 20;
  mc::ColorGrade vignette = a;
  vignette.vignette = 60;
  vignette.brightness = 30;  // the shader's, outside the detail path
  EXPECT_EQ(bake_key(a), bake_key(vignette));
  mc::ColorGrade exposure = a;
  exposure.exposure = 21;
  EXPECT_NE(bake_key(a), bake_key(exposure));
  mc::ColorGrade curves = a;
  curves.curves = mc::ColorCurves{};
  curves.curves->red = {{0.5f, 0.6f}};
  EXPECT_NE(bake_key(a), bake_key(curves));
  mc::ColorGrade detail = a;
  detail.protect_skin = 40;
  // With skin protection on, brightness is baked in, so it has to enter the key; otherwise a
  // changed slider would find the old table.
  mc::ColorGrade detail_bright = detail;
  detail_bright.brightness = 30;
  EXPECT_NE(bake_key(detail), bake_key(detail_bright));
  const std::string key = bake_key(a);
  // Six characters of prefix and sixteen lower-case hex digits, enough for a 64-bit number.
  ASSERT_EQ(key.size(), 22u);
  EXPECT_EQ(key.substr(0, 6), "grade:");
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 6), std::string::npos);
}

TEST(GradeBake, CubeText) {
  mc::ColorGrade g;
  g.look = "mono";
  // A double quote would end the title early and a line break would start a second size line, so
  // they become a single quote and a space.
  const std::string text = cube_text(g, std::nullopt, "Mono \"look\"\nLUT_3D_SIZE 2");
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "TITLE \"Mono 'look' LUT_3D_SIZE 2\"");
  std::getline(in, line);
  EXPECT_EQ(line, "LUT_3D_SIZE 33");
  std::size_t rows = 0;
  std::string first, last;
  while (std::getline(in, line)) {
    if (rows == 0) first = line;
    last = line;
    ++rows;
  }
  // 33 * 33 * 33 rows follow directly after the two header lines, with no blank line between.
  EXPECT_EQ(rows, 35937u);
  EXPECT_EQ(first, "0.000000 0.000000 0.000000");
  EXPECT_EQ(last, "1.000000 1.000000 1.000000");
}

}  // namespace
}  // namespace qm_core::logic::grade_bake
