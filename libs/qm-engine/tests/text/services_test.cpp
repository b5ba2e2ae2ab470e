// The measuring service and its cache, the core's measuring hook, the serif script fallback
// and the small shared text operations.
#include <gtest/gtest.h>

#include <cmath>

#include "qm/core/flex/measure.hpp"
#include "qm/engine/text/measuring.hpp"
#include "text/serif_fallback.hpp"
#include "text/system_impl.hpp"
#include "text/text_ops.hpp"
#include "text/text_support.hpp"

namespace {

using namespace qm_engine::text;
using namespace qm_text_test;

// Names a font that doesn't come with the program, so the tests below that set a scale see it
// applied.
TextMeasureRequest request(std::string text, float size = 20) {
  TextMeasureRequest r;
  r.text = std::move(text);
  r.size = size;
  r.font = "DejaVu Sans";
  return r;
}

TEST(TextMeasuring, AnswersAreRememberedUntilFontsChange) {
  system_with_fonts();  // points the fonts folder at an empty folder of this test
  auto m = install_text_measurer(1.0f);
  const TextMeasureRequest r = request("measured once");
  const TextMeasure first = measure_run(*m, 1, r, true, 200);
  EXPECT_EQ(measure_run(*m, 1, r, true, 200), first);
  // The second call gave the same answer without measuring, so the count stays at 1.
  EXPECT_EQ(measurer_stats(*m).measured, 1u);
  measure_run(*m, 1, r, false, 0);
  measure_run(*m, 1, r, true, 300);
  // Not wrapping and wrapping at another width are questions of their own: 200, none and 300 make
  // three entries.
  EXPECT_EQ(measurer_stats(*m).entries, 3u);
  TextMeasureRequest taller = r;
  // The line height changes neither the number of lines nor their width, so it is no part of the
  // key and this call is answered from the entry for 300.
  taller.line_height = 3;
  measure_run(*m, 1, taller, true, 300);
  EXPECT_EQ(measurer_stats(*m).entries, 3u);
  EXPECT_EQ(measurer_stats(*m).measured, 3u);

  // New fonts can change any width, so the next call drops all three entries, measures again and
  // leaves just its own.
  bump_font_generation();
  EXPECT_EQ(measure_run(*m, 1, r, true, 200), first);
  EXPECT_EQ(measurer_stats(*m).measured, 4u);
  EXPECT_EQ(measurer_stats(*m).entries, 1u);
}

TEST(TextMeasuring, TheCacheStartsAgainPastTwentyThousand) {
  system_with_fonts();
  auto m = install_text_measurer(1.0f);
  // Steps of 1/64 are exact in a float, so the sizes from 1 to 313.5 are all different and make
  // 20001 entries.
  for (int i = 0; i < 20001; ++i)
    measure_run(*m, 1, request("t", 1 + static_cast<float>(i) / 64), false, 0);
  // The limit is checked before an entry is added, so the cache may hold one more than twenty
  // thousand; the next new question empties it and is stored alone.
  EXPECT_EQ(measurer_stats(*m).entries, 20001u);
  measure_run(*m, 1, request("one more"), false, 0);
  EXPECT_EQ(measurer_stats(*m).entries, 1u);
}

TEST(TextMeasuring, ScaleAppliesToFamiliesTheProgramDoesNotCarry) {
  system_with_fonts();
  auto m = install_text_measurer(2.0f);
  TextMeasureRequest inter = request("Scaled text");
  inter.font = "Inter";
  TextMeasureRequest doubled = inter;
  doubled.size = 40;
  // Inter comes with the program, so a scale of 2 changes nothing.
  EXPECT_EQ(measure_run(*m, 2, inter, false, 0), measure_run(*m, 1, inter, false, 0));
  TextMeasureRequest other = request("Scaled text");
  TextMeasureRequest other_doubled = other;
  other_doubled.size = 40;
  // For another family, scale 2 at size 20 must equal scale 1 at size 40.
  EXPECT_EQ(measure_run(*m, 2, other, false, 0), measure_run(*m, 1, other_doubled, false, 0));
  // A request without a font is scaled too.
  other.font.reset();
  other_doubled.font.reset();
  EXPECT_EQ(measure_run(*m, 2, other, false, 0), measure_run(*m, 1, other_doubled, false, 0));
}

TEST(TextMeasuring, TheCoreMeasuresThroughTheFirstInstalledMeasurer) {
  system_with_fonts();
  namespace fm = qm_core::flex::measure;
  fm::TextRun run;
  run.text = "Through the hook";
  run.font = "DejaVu Sans";
  run.size = 30;
  run.italic = true;
  auto m = install_text_measurer(1.0f);
  TextMeasureRequest r = request(run.text, 30);
  r.italic = true;
  // The answer asked for directly; the core, given the same run, must report the same lines and
  // width.
  const TextMeasure real = measure_run(*m, 1, r, false, 0);
  const fm::Measured hooked = fm::estimate_lines(run, false, 0);
  EXPECT_EQ(hooked, (fm::Measured{real.lines, real.width}));
  install_text_measurer(3.0f);  // dropped by the core
  EXPECT_EQ(fm::estimate_lines(run, false, 0), hooked);
}

// A run of one named family with everything else at its default, so the comparisons below turn on
// the family alone.
RunAttrs named(std::string family) {
  RunAttrs a;
  a.kind = FamilyKind::Named;
  a.family = std::move(family);
  return a;
}

TEST(TextSerifFallback, SerifRunsTakeTheSerifPackOfTheirScript) {
  // There is a Japanese and a Chinese pack but no Korean one, which the last cases rely on.
  const std::set<std::string> installed{"Noto Serif JP", "Noto Serif SC"};
  TextSpec spec;
  spec.font = "Noto Serif";
  spec.text = "Hello 世界, ok";
  const SerifFallbackPlan plan = plan_serif_fallback(spec, installed);
  ASSERT_TRUE(plan.active);
  const auto runs =
      apply_serif_fallback(plan, spec.text, {{0, spec.text.size(), named("Noto Serif")}});
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(spec.text.substr(runs[0].start, runs[0].end - runs[0].start), "Hello ");
  EXPECT_EQ(runs[0].attrs.family, "Noto Serif");
  // The comma and the space after the Han characters stay with them, so the run changes back only
  // at "ok"; the space before them stays with "Hello".
  EXPECT_EQ(spec.text.substr(runs[1].start, runs[1].end - runs[1].start), "世界, ");
  EXPECT_EQ(runs[1].attrs.family, "Noto Serif SC");
  EXPECT_EQ(runs[2].attrs.family, "Noto Serif");

  // Kana in the text make its Han characters Japanese; the generic serif family counts.
  spec.text = "ひらがな漢字";
  RunAttrs generic;
  generic.kind = FamilyKind::Serif;
  const auto jp = apply_serif_fallback(plan_serif_fallback(spec, installed), spec.text,
                                       {{0, spec.text.size(), generic}});
  // Kana and Han take the same pack, so the text isn't split.
  ASSERT_EQ(jp.size(), 1u);
  EXPECT_EQ(jp[0].attrs.family, "Noto Serif JP");

  // No pack installed, a sans text, or a missing pack: runs stay as they are.
  EXPECT_FALSE(plan_serif_fallback(spec, {}).active);
  TextSpec sans = spec;
  sans.font = "Noto Sans";
  EXPECT_FALSE(plan_serif_fallback(sans, installed).active);
  // Hangul has no pack here, so the runs must come back equal to those passed in.
  spec.text = "한국어";
  const std::vector<TextRunSpan> korean{{0, spec.text.size(), named("Noto Serif")}};
  EXPECT_EQ(apply_serif_fallback(plan_serif_fallback(spec, installed), spec.text, korean), korean);
  // The run's own family decides: the spec still asks for a serif, but a monospace run isn't
  // touched.
  const std::vector<TextRunSpan> mono{{0, spec.text.size(), named("DejaVu Sans Mono")}};
  EXPECT_EQ(apply_serif_fallback(plan_serif_fallback(spec, installed), spec.text, mono), mono);
}

TEST(TextOps, WordsSpacingStopsAndLines) {
  // Byte offsets: two spaces, "two" from 2 to 5, two more spaces, then "words" at 7.
  EXPECT_EQ(word_starts("  two  words"), (std::vector<std::size_t>{2, 7}));
  EXPECT_TRUE(word_starts("   ").empty());
  // Cut into "a" (0 to 1), both spaces together (1 to 3) and "b" (3 to 4). Only the run of spaces
  // gets the extra spacing, so the letters stay as close as before.
  const auto runs = split_word_spacing("a  b", 0, RunAttrs{}, 0.5f);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].start, 1u);
  EXPECT_EQ(runs[1].end, 3u);
  EXPECT_EQ(runs[1].attrs.letter_spacing, 0.5f);
  EXPECT_EQ(runs[2].attrs.letter_spacing, 0.0f);
  EXPECT_TRUE(split_word_spacing("", 0, RunAttrs{}, 1).empty());

  const Rgba a{0, 0, 0, 255}, b{200, 100, 50, 255};
  const std::vector<ColorStop> same{{0.2f, a}, {0.2f, b}};
  // Two stops at one place have no distance between them to divide by; exactly there the first one
  // counts.
  EXPECT_EQ(sample_stops(same, 0.2f), a);
  const std::vector<ColorStop> two{{0, a}, {1, b}};
  // Past the last stop its colour holds on.
  EXPECT_EQ(sample_stops(two, 2), b);
  // Halfway from 0 to 200, 100 and 50: 100, 50 and 25.
  EXPECT_EQ(sample_stops(two, 0.5f), (Rgba{100, 50, 25, 255}));
  const std::vector<ColorStop> one{{0.5f, b}};
  EXPECT_EQ(sample_stops(one, 0.9f), b);

  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.text = "one\ntwo\nthree\nfour";
  spec.width = 400;
  const BuiltLayout built = build_layout(sys, spec);
  EXPECT_EQ(line_list(built.layout, 2).size(), 2u);
  // A limit of 0 means no limit.
  EXPECT_EQ(line_list(built.layout, 0).size(), 4u);
  const TextSpec half = scaled_spec(spec, 0.5f);
  EXPECT_EQ(half.size, spec.size / 2);
  // Only the type shrinks, not the wrap width, so a scaled text gets more words on a line; fitting
  // by height relies on this.
  EXPECT_EQ(half.width, spec.width);
}

TEST(TextOps, GlyphPixelsKeepTheStrongestCoverage) {
  std::vector<std::uint8_t> px(4 * 4 * 4, 0), mask(16, 0);
  PixelTarget t;
  t.width = t.height = 4;
  t.pixels = &px;
  t.coverage = &mask;
  // Starts at the far edge of the 4 × 4 picture, so the first pixel written pulls the ink box in.
  t.ink_left = t.ink_top = 4;
  // The same pixel three times with alpha 100, 200 and 150. The strongest stays with its own
  // colour: 200 replaces 100, and 150 changes nothing. Nothing is blended, so overlapping glyphs
  // don't grow denser.
  write_glyph_pixels(t, 1, 1, 1, 1, Rgba{10, 10, 10, 100}, 255);
  write_glyph_pixels(t, 1, 1, 1, 1, Rgba{20, 20, 20, 200}, 255);
  write_glyph_pixels(t, 1, 1, 1, 1, Rgba{30, 30, 30, 150}, 255);
  EXPECT_EQ(px[(1 * 4 + 1) * 4 + 0], 20);
  EXPECT_EQ(px[(1 * 4 + 1) * 4 + 3], 200);
  // Row 1, column 1 of a mask four wide: 1 × 4 + 1 = 5.
  EXPECT_EQ(mask[5], 200);
  // A run at half alpha keeps it per glyph.
  write_glyph_pixels(t, 2, 2, 1, 1, Rgba{255, 0, 0, 255}, 128);
  EXPECT_EQ(px[(2 * 4 + 2) * 4 + 3], 128);
  // Outside the picture: nothing, not even the ink box.
  write_glyph_pixels(t, 9, 9, 2, 2, Rgba{1, 1, 1, 255}, 255);
  // Still one past the pixel at 2, 2; the write at 9, 9 didn't stretch it.
  EXPECT_EQ(t.ink_right, 3);
  EXPECT_EQ(t.ink_bottom, 3);
  // Rows from 3 down are now cut off, though the picture itself has a row 3.
  t.bottom_clip = 3;
  write_glyph_pixels(t, 0, 3, 1, 1, Rgba{1, 1, 1, 255}, 255);
  EXPECT_EQ(px[(3 * 4) * 4 + 3], 0);
}

TEST(TextOps, ContentHashFollowsEveryField) {
  TextSpec a;
  a.text = "same";
  TextSpec b = a;
  EXPECT_EQ(content_hash(a), content_hash(b));
  b.stroke_align = StrokeAlign::Outside;  // counts only with a stroke
  EXPECT_EQ(content_hash(a), content_hash(b));
  // With a stroke in place the alignment changes the picture, so from here it must change the hash
  // too.
  b.stroke = TextStroke{{}, 2};
  TextSpec c = b;
  c.stroke_align = StrokeAlign::Inside;
  EXPECT_NE(content_hash(b), content_hash(c));
  TextSpec d = a;
  d.size = 48.0001f;
  EXPECT_NE(content_hash(a), content_hash(d));
  TextSpec e = a;
  // An empty span draws nothing, but the list of spans is part of the hash all the same.
  e.spans.push_back(SpanSpec{});
  EXPECT_NE(content_hash(a), content_hash(e));
}

TEST(TextFit, ShrinksUntilTheTextFits) {
  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.text = "Fits already";
  spec.size = 20;
  spec.width = 400;
  spec.fit_height = 100;
  // Compared exactly: a text that fits isn't scaled at all.
  EXPECT_EQ(fit_scale(sys, spec), 1.0f);
  spec.text = "A much longer title that has to shrink to fit";
  spec.size = 80;
  spec.fit_height = 120;
  const float k = fit_scale(sys, spec);
  EXPECT_LT(k, 1.0f);
  // Laid out again from the scaled spec, so the check rests on the real line positions and not on
  // the scale alone.
  const BuiltLayout built = build_layout(sys, scaled_spec(spec, k));
  float bottom = 0;
  for (const LayoutLine& l : built.layout.lines()) bottom = std::max(bottom, l.top + l.height);
  EXPECT_LE(bottom, 120.0f);
  spec.fit_height = 0.5f;
  // No text fits half a pixel, so the search gives up: each step multiplies by 0.93 and there are
  // at most 24, which ends near 0.175. A caller can therefore get a scale at which the text is
  // still too tall.
  EXPECT_NEAR(fit_scale(sys, spec), std::pow(0.93f, 24.0f), 1e-4);
}

}  // namespace
