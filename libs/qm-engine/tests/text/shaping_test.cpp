// Shaping against hb-shape's own answer: glyph ids, clusters, advances and offsets, in font
// units (the text laid out at one pixel per font unit).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "qm/engine/text/text_system.hpp"
#include "text/text_support.hpp"

namespace {

using namespace qm_engine::text;
using namespace qm_text_test;

// The engine finds its face by `family` while hb-shape opens `font` directly, so both must name
// the same face or the comparison means nothing. `name` becomes part of the test's name, where
// GoogleTest takes no spaces or dashes.
struct ShapeRow {
  const char* name;
  std::filesystem::path font;
  const char* family;
  const char* text;
};

class Shaping : public ::testing::TestWithParam<ShapeRow> {};

TEST_P(Shaping, EqualsHbShape) {
  const ShapeRow& row = GetParam();
  // Glyph names are turned off so that "g" is a number, and clusters are counted in UTF-8 bytes to
  // match `start`: the second letter of the Arabic row is at 2, not 1.
  const auto reference = run_program({"hb-shape", "--output-format=json", "--no-glyph-names",
                                      "--utf8-clusters", row.font.string(), row.text});
  ASSERT_TRUE(reference) << "hb-shape did not run";
  const auto expected = nlohmann::json::parse(*reference);
  ASSERT_TRUE(expected.is_array());

  TextSystem sys = system_with_fonts();
  TextSpec spec;
  spec.text = row.text;
  spec.font = row.family;
  // One em is as many pixels as it has font units, so advances compare exactly, without scaling.
  spec.size = static_cast<float>(units_per_em(row.font));
  spec.auto_width = true;
  const BuiltLayout built = build_layout(sys, spec);
  ASSERT_EQ(built.layout.lines().size(), 1u);
  const auto& glyphs = built.layout.lines()[0].glyphs;
  // This must stop the test, since the loop indexes both lists by the same `i`.
  ASSERT_EQ(glyphs.size(), expected.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(glyphs[i].glyph, expected[i]["g"].get<std::uint32_t>());
    EXPECT_EQ(glyphs[i].start, expected[i]["cl"].get<std::size_t>());
    EXPECT_EQ(glyphs[i].advance, expected[i]["ax"].get<float>());
    // Offsets are held as fractions of the font size: at size 1000, 0.05 stands for 50 units.
    EXPECT_EQ(glyphs[i].x_offset * spec.size, expected[i]["dx"].get<float>());
    EXPECT_EQ(glyphs[i].y_offset * spec.size, expected[i]["dy"].get<float>());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Shaping,
    ::testing::Values(ShapeRow{"LatinKerning", kDejaVuSans, "DejaVu Sans", "AVATAR Wave To"},
                      ShapeRow{"Ligatures", kDejaVuSerif, "DejaVu Serif", "office fluffy"},
                      ShapeRow{"Arabic", kNotoArabic, "Noto Sans Arabic", "مرحبا بالعالم"},
                      ShapeRow{"Devanagari", kNotoDevanagari, "Noto Sans Devanagari", "नमस्ते दुनिया"},
                      ShapeRow{"EmojiSkinTone", kEmoji, "Noto Color Emoji", "👍🏽"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
