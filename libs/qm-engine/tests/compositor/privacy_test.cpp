// Privacy shapes on lavapipe over a testsrc2 frame: pixelate and blur change only what lies
// inside the shape; shapes outside the picture or with bad numbers leave the frame alone.

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

#include "compositor/references.hpp"
#include "compositor/testsrc_privacy.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {
namespace privacy_test {

namespace ref = compositor::testing;
constexpr std::uint32_t W = 640, H = 360;

draw_list::PrivacyShape shape(draw_list::Vec4 rect, float kind, float amount, bool pixelate) {
  draw_list::PrivacyShape s;
  s.words[0] = rect;
  s.words[1] = {kind, 0, 0, 1};
  s.words[2] = {amount, pixelate ? 1.0f : 0.0f, 0, 0};
  return s;
}

class Privacy : public gpu::testing::LavapipeTest {};

TEST_F(Privacy, PixelateAndBlurStayInsideTheirShape) {
  const auto dir = ref::work_dir();
  ref::TestsrcPrivacy frame(dir, W, H);
  ASSERT_TRUE(frame.ready());
  auto render = [&](const std::vector<draw_list::PrivacyShape>& shapes) {
    return frame.render(shapes);
  };
  const auto plain = render({});
  auto px = [](const std::vector<std::uint8_t>& f, std::uint32_t x, std::uint32_t y) {
    return std::array<int, 3>{f[(y * W + x) * 4], f[(y * W + x) * 4 + 1], f[(y * W + x) * 4 + 2]};
  };
  // Inside [x0, x1) x [y0, y1) with a margin of the shape's 2 px edge, the rest untouched.
  auto outside_unchanged = [&](const std::vector<std::uint8_t>& f, int x0, int y0, int x1, int y1) {
    std::size_t changed = 0;
    for (int y = 0; y < int(H); ++y)
      for (int x = 0; x < int(W); ++x) {
        if (x >= x0 - 2 && x < x1 + 2 && y >= y0 - 2 && y < y1 + 2) continue;
        changed += px(f, x, y) != px(plain, x, y);
      }
    return changed;
  };

  // Pixelate: 16-pixel blocks aligned to the output's grid inside the box.
  const auto pixelated = render({shape({96, 64, 256, 160}, 0, 16, true)});
  EXPECT_EQ(outside_unchanged(pixelated, 96, 64, 352, 224), 0u);
  std::size_t inside_changed = 0;
  for (std::uint32_t by = 64; by < 224; by += 16)
    for (std::uint32_t bx = 96; bx < 352; bx += 16) {
      const auto first = px(pixelated, bx, by);
      for (std::uint32_t y = by; y < by + 16; ++y)
        for (std::uint32_t x = bx; x < bx + 16; ++x) {
          ASSERT_EQ(px(pixelated, x, y), first) << "block at " << bx << "," << by;
          inside_changed += px(pixelated, x, y) != px(plain, x, y);
        }
    }
  EXPECT_GT(inside_changed, 2000u);

  // Blur in an ellipse: detail inside drops, nothing outside its box changes.
  const auto blurred = render({shape({400, 160, 180, 140}, 1, 12, false)});
  EXPECT_EQ(outside_unchanged(blurred, 400, 160, 580, 300), 0u);
  auto detail = [&](const std::vector<std::uint8_t>& f) {
    long sum = 0;
    for (std::uint32_t y = 200; y < 260; ++y)
      for (std::uint32_t x = 450; x < 530; ++x)
        sum += std::abs(px(f, x + 1, y)[1] - px(f, x, y)[1]);
    return sum;
  };
  EXPECT_LT(detail(blurred), detail(plain) / 3);

  // A box outside the picture, or one with bad numbers, changes nothing.
  EXPECT_EQ(render({shape({-500, -400, 100, 100}, 0, 16, true),
                    shape({float(W) + 50, 10, 80, 80}, 1, 8, false),
                    shape({NAN, 10, INFINITY, 80}, 1, NAN, false)}),
            plain);
}

}  // namespace privacy_test
}  // namespace qm_engine::compositor
