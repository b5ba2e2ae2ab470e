// A text animated letter by letter whose first run is a row of its own, drawn on lavapipe: the
// row's letters line up against the big word below it as the row's alignment says.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "gpu/lavapipe.hpp"
#include "layers/sprite_support.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/layers/clip_layers.hpp"

namespace qm_engine::layers {
namespace {

namespace clip = qm_core::model::clip;

struct Ink {
  int x0 = 1 << 30, x1 = -1;
  void add(int x) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
  }
  double centre() const { return (x0 + x1) / 2.0; }
};

class TextRowsRender : public gpu::testing::LavapipeTest {
 protected:
  // The red ink of the row "ab" and the white ink of "BIGGEST" under it.
  std::pair<Ink, Ink> inks(clip::RowAlign align) {
    clip::TextContent t;
    clip::TextSpan row;
    row.text = "ab\n";
    row.color = "#FF0000";
    row.size = 40;
    row.row = clip::TextRow{};
    row.row->align = align;
    clip::TextSpan big;
    big.text = "BIGGEST";
    big.color = "#FFFFFF";
    t.spans = {row, big};
    t.text = row.text + big.text;
    t.size = 80;
    t.color = "#FFFFFF";
    clip::TextAnimator a;
    a.unit = clip::TextUnit::character;
    a.opacity = 1;
    t.animator = a;
    const std::vector<std::uint8_t> rgba =
        frames_.draw(ctx, t, {0.1f, 0.2f, 0.8f, 0.6f}, qm_core::Time{5000000});
    if (rgba.empty()) return {};
    Ink red, white;
    for (std::size_t y = 0; y < 360; ++y)
      for (std::size_t x = 0; x < 640; ++x) {
        const std::uint8_t* p = &rgba[(y * 640 + x) * 4];
        if (p[0] > 200 && p[1] < 60 && p[2] < 60) red.add(int(x));
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) white.add(int(x));
      }
    return {red, white};
  }
  compositor::testing::TextClipFrames frames_{640, 360};
};

TEST_F(TextRowsRender, ARowOfLettersLinesUpAgainstTheBigWord) {
  // Letter boxes carry their side bearings, so ink edges agree to a few pixels.
  const auto [centre_red, centre_white] = inks(clip::RowAlign::center);
  ASSERT_GE(centre_red.x1, 0) << "no row drawn";
  ASSERT_GT(centre_white.x1 - centre_white.x0, 2 * (centre_red.x1 - centre_red.x0))
      << "the big word is wider";
  EXPECT_NEAR(centre_red.centre(), centre_white.centre(), 4);

  const auto [left_red, left_white] = inks(clip::RowAlign::left);
  EXPECT_NEAR(left_red.x0, left_white.x0, 6);
  EXPECT_NEAR(left_white.centre(), centre_white.centre(), 1) << "the block didn't grow: it stays";

  const auto [right_red, right_white] = inks(clip::RowAlign::right);
  EXPECT_NEAR(right_red.x1, right_white.x1, 6);

  // Just before the big word (the boxes touch; the ink keeps b's and B's side bearings apart),
  // and the two together centred where the text stood.
  const auto [before_red, before_white] = inks(clip::RowAlign::before);
  EXPECT_NEAR(before_red.x1, before_white.x0, 14);
  EXPECT_LT(before_red.x1, before_white.x0);
  EXPECT_NEAR((before_red.x0 + before_white.x1) / 2.0, centre_white.centre(), 4);
}

}  // namespace
}  // namespace qm_engine::layers
