// Fitting the words of a card's text slot: natural width, shrinking to the allowed lines, the
// 28 px and 0.72 floors, cutting, hard line feeds, links and balanced line widths, measured by
// the core's text estimator.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "qm/core/flex/measure.hpp"
#include "qm/core/flex/solve.hpp"

namespace edit_flex_text_test {

namespace flex = qm_core::flex;
namespace measure = qm_core::flex::measure;
using qm_core::model::clip::LongWords;

flex::SlotText words(std::string text, float size) {
  return flex::SlotText{std::move(text), {}, 0, 400, false, size, 1.2f};
}

// The estimator's width of the words on one line.
float natural(const std::string& text, float size) {
  // Expected widths come from the same estimator that fit_text uses. The cases can therefore set
  // limits as a share of the words' width without fixed pixel numbers.
  measure::TextRun run;
  run.text = text;
  run.size = size;
  run.weight = 400;
  run.line_height = 1.2f;
  return measure::measure_text(run, false, 0).width;
}

TEST(FlexText, FitsWordsToTheirLimitAndAllowance) {
  const std::string hello = "Hello there";
  const std::string giant = "Supercalifragilistic";
  const std::string six = "one two three four five six";
  const std::string greek = "alpha beta gamma delta epsilon zeta eta theta";
  const std::string link = "https://example.com/a/very/long/path/to/somewhere";
  const std::string uneven = "Short\nA much longer second line here";
  // The table fills this struct by position, so the order of the fields matters. Some inputs have
  // defaults, but a row must still spell them out to reach the expected values after them.
  struct Case {
    const char* name;
    flex::SlotText text;
    float limit;
    std::uint16_t lines;
    LongWords rule;
    bool keep = false;
    float text_scale = 1;
    // Expected: size, lines, shrunk, truncated, width (NaN: not checked).
    float size;
    // 0 means that the line count is not checked.
    std::uint16_t shown;
    bool shrunk;
    bool cut;
    float width;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Sizes worked out: half the room gives 100 × 0.99 / 2 = 49.5, and a tenth gives 9.9, raised to
  // 28. With the solve's scale at 0.2 the start is 20, already under 28, so the floor is 20 × 0.72
  // = 14.4. Words at 40 px stop at 40 × 0.72 = 28.8. The link's limit of 100 gives 94 px to wrap
  // in and a box of 95.5.
  const Case cases[] = {
      {"a title with room to spare keeps its size, 1.5 px wider than its words", words(hello, 40),
       natural(hello, 40) + 10, 1, LongWords::shrink, false, 1, 40, 1, false, false,
       natural(hello, 40) + 1.5f},
      {"a title within 1.5 px of its limit comes out exactly as wide as the limit",
       words(hello, 40), natural(hello, 40) + 1, 1, LongWords::shrink, false, 1, 40, 1, false,
       false, natural(hello, 40) + 1},
      {"a word wider than the limit starts at 0.99 of the limit over its width", words(giant, 100),
       natural(giant, 100) / 2, 1, LongWords::shrink, false, 1, 49.5f, 1, true, false, nan},
      {"but never below 28 px", words(giant, 100), natural(giant, 100) / 10, 1, LongWords::shrink,
       false, 1, 28, 0, true, false, nan},
      {"unless the solve's scale is already lower: then it starts there, down to 0.72 of it",
       words(giant, 100), natural(giant, 100) / 10, 1, LongWords::shrink, false, 0.2f, 14.4f, 0,
       true, false, nan},
      {"words that will not fit one line shrink to 0.72, then take the lines they need",
       words(six, 40), natural(six, 40) / 2, 1, LongWords::shrink, false, 1, 28.8f, 2, true, false,
       nan},
      {"cut: three lines' worth in a two-line allowance is cut at the solve's scale",
       words(greek, 40), natural(greek, 40) / 3.5f, 2, LongWords::cut, false, 1, 40, 2, false, true,
       nan},
      {"three hard lines with one line allowed take three lines", words("a\nb\nc", 40), 500, 1,
       LongWords::shrink, false, 1, 40, 3, false, false, nan},
      {"and are cut to one line in keep mode", words("a\nb\nc", 40), 500, 1, LongWords::shrink,
       true, 1, 28.8f, 1, true, true, nan},
      {"a link that cannot fit wraps at 94 % of the limit", words(link, 40), 100, 1,
       LongWords::shrink, false, 1, 28, 0, true, false, 94 + 1.5f},
      {"two lines of different lengths stay as wide as the longer", words(uneven, 40), 2000, 1,
       LongWords::shrink, false, 1, 40, 2, false, false,
       natural("A much longer second line here", 40) + 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, since the scale and keep_sizes change what fit_text does.
    flex::SolveContext ctx;
    ctx.keep_sizes = c.keep;
    ctx.text_scale = c.text_scale;
    const flex::FittedText got = flex::fit_text(c.text, c.limit, c.lines, c.rule, ctx);
    EXPECT_NEAR(got.fit.size, c.size, 1e-3);
    // Skipped where the count depends on how the estimator breaks a word or link, which the case
    // does not pin down.
    if (c.shown > 0) {
      EXPECT_EQ(got.fit.lines, c.shown);
    }
    EXPECT_EQ(got.fit.shrunk, c.shrunk);
    EXPECT_EQ(got.fit.truncated, c.cut);
    // NaN is not equal to itself, so the marker has to be tested with isnan.
    if (!std::isnan(c.width)) {
      EXPECT_NEAR(got.w, c.width, 1e-3);
    }
    // Holds for each case, including those with an unchecked line count: the height follows from
    // the fitted size and lines, not the original ones. Three lines at 40 px give 3 × 40 × 1.2 =
    // 144.
    EXPECT_NEAR(got.h, got.fit.lines * got.fit.size * 1.2f, 1e-3);
  }
}

TEST(FlexText, APargraphOfEvenWordsNarrowsTowardsItsWidthOverItsLines) {
  const std::string even = "aaaa bbbb cccc dddd eeee ffff gggg hhhh";
  flex::SolveContext ctx;
  const float whole = natural(even, 40);
  // A limit of 0.8 of the run leaves room for more than four words on the first line and a short
  // second one. Balancing narrows the box until the two lines are about even, without needing a
  // third line or a smaller size.
  const auto got = flex::fit_text(words(even, 40), whole * 0.8f, 2, LongWords::shrink, ctx);
  EXPECT_EQ(got.fit.lines, 2);
  EXPECT_FALSE(got.fit.shrunk);
  // Four words a line: half the run, give or take the space between the halves.
  EXPECT_NEAR(got.w, whole / 2 + 1.5f, natural(" ", 40));
}

// A missing text and one of nothing but spaces and line feeds are treated alike: no measurement,
// as opposed to a box of zero size.
TEST(FlexText, TextKidsWithoutWordsTakeNoRoomAndNoLinesMeansOne) {
  flex::SolveContext ctx;
  // The second field is the number of lines allowed, here 0.
  const qm_core::model::flex::kid::Text kid{3, 0, std::nullopt};
  EXPECT_EQ(flex::measure_text_kid(kid, ctx, 500), std::nullopt);
  ctx.texts[3] = words("   \n ", 40);
  EXPECT_EQ(flex::measure_text_kid(kid, ctx, 500), std::nullopt);

  // Too long for one line at 200 px, so the line allowance affects the result and the comparison
  // means something.
  ctx.texts[3] = words("one two three four five six seven", 40);
  const auto zero = flex::measure_text_kid(kid, ctx, 200);
  const auto one = flex::measure_text_kid({3, 1, std::nullopt}, ctx, 200);
  // Both must hold a value before they are dereferenced below.
  ASSERT_TRUE(zero && one);
  EXPECT_EQ(zero->fit, one->fit);
  EXPECT_EQ(zero->w, one->w);
}

}  // namespace edit_flex_text_test
