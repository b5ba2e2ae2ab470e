// Bidirectional order against fribidi, line breaking against widths computed from hb-shape's
// advances, balanced titles and the measuring cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/text_limits.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/text/text_system.hpp"
#include "text/system_impl.hpp"
#include "text/text_support.hpp"

namespace {

using namespace qm_engine::text;
using namespace qm_text_test;

// Rebuilds what a reader sees from left to right: it walks the glyphs in their stored order and
// copies the source bytes each one covers. Several glyphs can stand for one piece of text, a
// letter and its mark for instance, and then share a start, so a start equal to the one just
// written is skipped. Only neighbours are compared.
std::string visual_text(const TextLayout& layout, const LayoutLine& line) {
  std::string out;
  // No glyph starts at npos, so the first one is always written.
  std::size_t last = std::string::npos;
  for (const LayoutGlyph& g : line.glyphs) {
    if (g.start == last) continue;
    last = g.start;
    out += layout.text().substr(g.start, g.end - g.start);
  }
  return out;
}

TEST(TextBidi, VisualOrderEqualsFribidi) {
  TextSystem sys = system_with_fonts();
  const std::filesystem::path dir = work_dir();
  for (const char* text :
       {"hello שלום עולם 42 times", "שלום 123 world עולם", "אבג 12.5 דהו", "abc אבג-דהו 7"}) {
    SCOPED_TRACE(text);
    const auto input = dir / "line.txt";
    std::ofstream(input) << text << "\n";
    // Without --nopad fribidi pads a right-to-left line out to the full width, and the spaces
    // would count as text.
    const auto reference =
        run_program({"fribidi", "--nopad", "--charset", "UTF-8", input.string()});
    ASSERT_TRUE(reference) << "fribidi did not run";
    std::string expected = *reference;
    // The line feed and the spaces at either end of the reference go before the comparison; spaces
    // between words stay and must match.
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' '))
      expected.pop_back();
    while (!expected.empty() && expected.front() == ' ') expected.erase(0, 1);

    TextSpec spec;
    spec.text = text;
    spec.font = "DejaVu Sans";
    spec.size = 20;
    // With an automatic width nothing wraps, so the whole text stays on the one line that fribidi
    // was given.
    spec.auto_width = true;
    const BuiltLayout built = build_layout(sys, spec);
    ASSERT_EQ(built.layout.lines().size(), 1u);
    EXPECT_EQ(visual_text(built.layout, built.layout.lines()[0]), expected);
  }
}

TEST(TextBidi, RightToLeftFlagFollowsTheFirstLine) {
  TextSystem sys = system_with_fonts();
  struct Row {
    const char* text;
    bool rtl;
  };
  // Hebrew in the second line doesn't set the flag when the first line is Latin, and a text
  // without letters counts as left to right.
  for (const Row& row : {Row{"שלום\nhello", true}, Row{"hello\nשלום", false}, Row{"", false}}) {
    TextSpec spec;
    spec.text = row.text;
    spec.size = 24;
    spec.auto_width = true;
    EXPECT_EQ(render_text(sys, spec, true).rtl, row.rtl) << row.text;
  }
}

// Word widths (with their trailing space) from hb-shape at `size` px.
struct Words {
  std::vector<std::size_t> starts;
  std::vector<double> width, trimmed;  // through the trailing space, and without it
};

// Gets word widths without the engine. hb-shape gives each glyph's advance in font units and, with
// UTF-8 clusters, the byte it came from; the advance is scaled to pixels and added to the word
// that byte belongs to. An advance of 1000 in a font of 2000 units per em is 20 px at size 40.
Words hb_words(const std::string& text, float size) {
  const auto out = run_program({"hb-shape", "--output-format=json", "--no-glyph-names",
                                "--utf8-clusters", kDejaVuSans.string(), text});
  EXPECT_TRUE(out);
  // EXPECT_TRUE above doesn't stop the function, so a failed run parses an empty list and leaves
  // widths of 0.
  const auto glyphs = nlohmann::json::parse(out.value_or("[]"));
  const double k = size / static_cast<double>(units_per_em(kDejaVuSans));
  Words w;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) w.starts.push_back(i);
  w.width.assign(w.starts.size(), 0);
  w.trimmed.assign(w.starts.size(), 0);
  for (const auto& g : glyphs) {
    const std::size_t cl = g["cl"].get<std::size_t>();
    // The word is the last one starting at or before the cluster, so a space belongs to the word
    // in front of it.
    std::size_t word = 0;
    while (word + 1 < w.starts.size() && w.starts[word + 1] <= cl) ++word;
    const double adv = g["ax"].get<double>() * k;
    w.width[word] += adv;
    // The space counts in `width`, which moves the next word along, but not in `trimmed`, which
    // decides whether a word fits.
    if (text[cl] != ' ') w.trimmed[word] += adv;
  }
  return w;
}

// The reference breaker: a word moves down when the line so far plus the word without its trailing
// space passes `max`. With 55 px on the line and a word of 60, a limit of 115 keeps it and 114
// breaks. The first word never breaks, however wide it is.
std::vector<std::size_t> greedy_starts(const Words& w, double max) {
  std::vector<std::size_t> starts{0};
  double line = 0;
  for (std::size_t i = 0; i < w.starts.size(); ++i) {
    if (i > 0 && line + w.trimmed[i] > max) {
      starts.push_back(w.starts[i]);
      line = 0;
    }
    line += w.width[i];
  }
  return starts;
}

TEST(TextLines, BreaksWhereHbShapeWidthsSayAndNeverInsideAWord) {
  TextSystem sys = system_with_fonts();
  const std::string text = "the quick brown fox jumps over the lazy dog while seven wizards box";
  const Words words = hb_words(text, 40);
  for (float width : {900.0f, 600.0f, 420.0f, 250.0f}) {
    SCOPED_TRACE(width);
    TextSpec spec;
    spec.text = text;
    spec.font = "DejaVu Sans";
    spec.size = 40;
    spec.width = width;
    const BuiltLayout built = build_layout(sys, spec);
    std::vector<std::size_t> starts;
    for (const LayoutLine& l : built.layout.lines()) starts.push_back(l.start);
    EXPECT_EQ(starts, greedy_starts(words, width));
  }
}

TEST(TextLines, TwoLineThresholdIsTheTextsOwnWidth) {
  TextSystem sys = system_with_fonts();
  const std::string text = "Launch day";
  const Words words = hb_words(text, 32);
  // The first word with its space, then the second without one: the narrowest width that holds
  // both on a line.
  const double natural = words.width[0] + words.trimmed[1];
  TextMeasureRequest req;
  req.text = text;
  req.font = "DejaVu Sans";
  req.size = 32;
  // Rounding up gives a width no smaller than the text, and one less than that is always below it,
  // so the two calls stand on either side of the threshold.
  const TextMeasure one = measure_text(sys, req, static_cast<float>(std::ceil(natural)));
  EXPECT_EQ(one.lines, 1u);
  EXPECT_NEAR(one.width, natural, 1e-3);
  EXPECT_EQ(measure_text(sys, req, static_cast<float>(std::ceil(natural) - 1)).lines, 2u);
  const TextMeasure unwrapped = measure_text(sys, req, std::nullopt);
  EXPECT_EQ(unwrapped.lines, 1u);
  EXPECT_NEAR(unwrapped.width, natural, 1e-3);
  // Trailing spaces add nothing; an empty text is one line of width 0.
  req.text = text + "   ";
  EXPECT_NEAR(measure_text(sys, req, std::nullopt).width, natural, 1e-3);
  req.text = "";
  EXPECT_EQ(measure_text(sys, req, std::nullopt), (TextMeasure{1, 0}));
}

// The difference between the widest and the narrowest line: 0 for a single line, smaller the
// better the lines are balanced. The layout must have a line, or the starting values come back.
float spread_of(const TextLayout& layout) {
  float lo = 1e9f, hi = 0;
  for (const LayoutLine& l : layout.lines()) {
    lo = std::min(lo, l.width);
    hi = std::max(hi, l.width);
  }
  return hi - lo;
}

TEST(TextLines, ShortTitlesBalanceAndOthersKeepTheirBreaks) {
  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.text = "A quiet morning by the lake with coffee and an old friend";
  spec.font = "DejaVu Sans";
  spec.size = 40;
  spec.width = 560;
  BuiltLayout built = build_layout(sys, spec);
  ASSERT_EQ(built.layout.lines().size(), 3u);
  const float before = spread_of(built.layout);
  balance_lines(sys, spec, built);
  ASSERT_EQ(built.layout.lines().size(), 3u);
  EXPECT_LT(spread_of(built.layout), before / 2);
  // Balancing moves the breaks only; the layout still reports the width it was asked for.
  EXPECT_EQ(built.layout.width(), std::optional<float>(560));
  EXPECT_EQ(built.split_flags, (std::vector<bool>{false, false, false}));

  // A line feed, spans, word spacing or a fifth line keep the normal breaks.
  const auto unchanged = [&](const TextSpec& s) {
    // Balancing changes the layout in place, so the starts are copied out before the call and
    // compared with those after it.
    BuiltLayout b = build_layout(sys, s);
    std::vector<std::size_t> starts;
    for (const LayoutLine& l : b.layout.lines()) starts.push_back(l.start);
    balance_lines(sys, s, b);
    std::vector<std::size_t> after;
    for (const LayoutLine& l : b.layout.lines()) after.push_back(l.start);
    return starts == after;
  };
  TextSpec fed = spec;
  fed.text = "A quiet morning by the lake with\ncoffee and an old friend";
  EXPECT_TRUE(unchanged(fed));
  TextSpec spanned = spec;
  // One span holding the very same text is enough to turn balancing off.
  SpanSpec whole;
  whole.text = spec.text;
  spanned.spans = {whole};
  EXPECT_TRUE(unchanged(spanned));
  TextSpec spaced = spec;
  spaced.word_spacing = 0.1f;
  EXPECT_TRUE(unchanged(spaced));
  TextSpec five = spec;
  five.width = 240;
  // Makes sure that the case really has a fifth line; with fewer, the next check would test
  // something else.
  EXPECT_GE(build_layout(sys, five).layout.lines().size(), 5u);
  EXPECT_TRUE(unchanged(five));
}

TEST(TextLines, MeasuringAtANewWidthReusesTheShapedText) {
  TextSystem sys = system_with_fonts();
  TextMeasureRequest req;
  req.text = "measure me at many widths";
  req.size = 20;
  // Counted from here, so shaping done while the system was set up doesn't matter.
  const std::size_t start = sys.impl().shapings;
  const TextMeasure wide = measure_text(sys, req, 200.0f);
  EXPECT_EQ(sys.impl().shapings, start + 1);
  const TextMeasure narrow = measure_text(sys, req, 100.0f);
  EXPECT_EQ(sys.impl().shapings, start + 1);
  EXPECT_GT(narrow.lines, wide.lines);
  // Without a wrap width the layout is not kept.
  measure_text(sys, req, std::nullopt);
  EXPECT_FALSE(sys.impl().last_measure.has_value());
}

// A text past what a layer may hold (an older project's) lays out its first characters up to the
// cap only: one huge text must not stall every frame it shows in.
TEST(TextLines, AHugeTextLaysOutNoMoreThanTheCap) {
  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.font = "DejaVu Sans";
  spec.size = 20;
  spec.width = 600.0f;
  // The é takes more than one byte, so a cap counted in characters and one counted in bytes fall
  // at different places.
  std::string text;
  while (text.size() < (std::size_t{1} << 20)) text += "word é ";
  spec.text = text;
  const BuiltLayout built = build_layout(sys, spec);
  ASSERT_FALSE(built.layout.lines().empty());
  std::size_t last = 0;
  for (const LayoutLine& l : built.layout.lines()) last = std::max(last, l.end);
  // The cap is in characters while line ends are byte offsets, so it is turned into the byte
  // length of that many characters.
  const std::size_t cut =
      qm_core::text::utf8::first_chars(text, qm_core::model::clip::kLongestText).size();
  EXPECT_LE(last, cut);
  // The last line may end at most 15 bytes short of the cap; without this check a layout that
  // stopped far too early would pass.
  EXPECT_GT(last + 16, cut) << "the lines reach the cap";
}

TEST(TextLines, SizesAndLineHeightsAreClamped) {
  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.text = "x";
  spec.auto_width = true;
  struct Row {
    float size, line_height, expected;
  };
  // The expected heights show the limits: size 0.3 counts as 1, a factor of 0.1 as 0.5 (10 × 0.5 =
  // 5) and a factor of 9 as 4 (10 × 4 = 40).
  for (const Row& r : {Row{0.3f, 1, 1}, Row{10, 0.1f, 5}, Row{10, 9, 40}}) {
    spec.size = r.size;
    spec.line_height = r.line_height;
    EXPECT_FLOAT_EQ(build_layout(sys, spec).line_height, r.expected);
  }
  // The auto width is the widest line rounded up, plus one.
  spec.size = 30;
  spec.text = "Wide enough";
  const BuiltLayout b = build_layout(sys, spec);
  EXPECT_EQ(b.layout.width(), std::optional<float>(std::ceil(b.layout.lines()[0].width) + 1));
}

}  // namespace
