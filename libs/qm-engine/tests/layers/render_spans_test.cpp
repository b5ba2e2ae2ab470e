// A text clip's spans as the text effects draw them.
#include <gtest/gtest.h>

#include "qm/engine/layers/text_effects.hpp"

namespace {

namespace clip = qm_core::model::clip;
using qm_engine::scene::RenderSpan;

// A colour is read from 7 or 9 characters that start with '#' and six hex digits. The last pair of
// nine isn't even checked, so "zz" passes, and the result is opaque either way.
TEST(RenderSpans, SpansAreCopiedAndOnlyAFullHexColourIsRead) {
  const std::array<std::uint8_t, 4> orange{255, 136, 0, 255};
  struct Case {
    std::optional<std::string> colour;
    std::optional<std::array<std::uint8_t, 4>> want;
  };
  const Case cases[] = {
      {"#ff8800", orange},       {"#FF880080", orange},  // the alpha pair isn't read
      {"#Ff8800zz", orange},     {"ff8800", std::nullopt},     {"#ff88", std::nullopt},
      {"#gg8800", std::nullopt}, {"#ff88000", std::nullopt},   {"#ff8800ffff", std::nullopt},
      {"", std::nullopt},        {std::nullopt, std::nullopt},
  };
  std::vector<clip::TextSpan> spans;
  for (const Case& c : cases) {
    clip::TextSpan s;
    // The two-byte "é" shows that text is copied whole, and the colour after it makes the spans'
    // texts differ, so a mixed-up order would be noticed.
    s.text = "é" + c.colour.value_or("-");
    s.color = c.colour;
    spans.push_back(s);
  }
  // Only the first span gets the other fields, and it is compared as a whole below; the rest are
  // checked for colour and text alone.
  spans[0].font = "Inter";
  spans[0].size = 32;
  spans[0].tracking = -1.5f;
  spans[0].weight = 700;
  spans[0].italic = false;
  const std::vector<RenderSpan> got = qm_engine::scene::render_spans(spans);
  ASSERT_EQ(got.size(), spans.size());
  EXPECT_EQ(got[0], (RenderSpan{"é#ff8800", "Inter", 32, -1.5f, 700, false, orange}));
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(got[i].color, cases[i].want) << cases[i].colour.value_or("(none)");
    EXPECT_EQ(got[i].text, spans[i].text);
  }
  EXPECT_TRUE(qm_engine::scene::render_spans({}).empty());
}

}  // namespace
