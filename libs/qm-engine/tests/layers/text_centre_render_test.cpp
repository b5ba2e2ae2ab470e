// Centred texts drawn on lavapipe, at rest: a text animated letter by letter or word by word
// has its ink where the same text drawn whole has it, centred in its box, whatever its length
// and size (letters are drawn apart from one another in their picture, which is wider).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "gpu/lavapipe.hpp"
#include "layers/sprite_support.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/layers/clip_layers.hpp"

namespace qm_engine::layers {
namespace text_centre_render_test {

namespace clip = qm_core::model::clip;

constexpr std::uint32_t kWidth = 960, kHeight = 540;

struct Ink {
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
  void add(int x, int y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  double centre_x() const { return (x0 + x1 + 1) / 2.0; }
  double centre_y() const { return (y0 + y1 + 1) / 2.0; }
};

class TextCentreRender : public gpu::testing::LavapipeTest {
 protected:
  // The white ink of `text` at `size` in a centred box across the middle of the frame, 5 s
  // into a 10 s clip (every unit long at rest), animated by `unit` (none: drawn whole).
  Ink ink(const std::string& text, float size, std::optional<clip::TextUnit> unit) {
    clip::TextContent t;
    t.text = text;
    t.size = size;
    t.weight = 900;
    t.color = "#FFFFFF";
    if (unit) {
      clip::TextAnimator a;
      a.unit = *unit;
      a.opacity = 0;
      a.scale = 1.8f;
      t.animator = a;
    }
    const std::vector<std::uint8_t> rgba =
        frames_.draw(ctx, t, {0.05f, 0.3f, 0.9f, 0.4f}, qm_core::Time{5000000});
    Ink out;
    if (rgba.empty()) return out;
    for (std::size_t y = 0; y < kHeight; ++y)
      for (std::size_t x = 0; x < kWidth; ++x)
        if (rgba[(y * kWidth + x) * 4] > 128) out.add(int(x), int(y));
    return out;
  }
  compositor::testing::TextClipFrames frames_{kWidth, kHeight};
};

TEST_F(TextCentreRender, AnimatedUnitsAtRestSitWhereTheWholeTextDoes) {
  const struct {
    const char* text;
    float size;
  } cases[] = {
      {"TASKLIGHT", 96}, {"TASKLIGHT", 40}, {"Out now", 64}, {"W", 120}, {"A longer name here", 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(int(c.size)));
    const Ink whole = ink(c.text, c.size, std::nullopt);
    ASSERT_GE(whole.x1, 0) << "nothing drawn";
    // The whole text's ink is centred in the box (side bearings aside).
    EXPECT_NEAR(whole.centre_x(), kWidth / 2.0, 0.03 * c.size + 2);
    for (const clip::TextUnit unit : {clip::TextUnit::character, clip::TextUnit::word}) {
      SCOPED_TRACE(unit == clip::TextUnit::character ? "by letter" : "by word");
      const Ink units = ink(c.text, c.size, unit);
      ASSERT_GE(units.x1, 0) << "nothing drawn";
      EXPECT_NEAR(units.x0, whole.x0, 2);
      EXPECT_NEAR(units.x1, whole.x1, 2);
      EXPECT_NEAR(units.centre_y(), whole.centre_y(), 2);
    }
  }
}

}  // namespace text_centre_render_test
}  // namespace qm_engine::layers
