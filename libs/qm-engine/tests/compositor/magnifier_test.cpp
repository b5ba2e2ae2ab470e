// The magnifying lens of the privacy pass on lavapipe over a testsrc2 frame: plain glass
// enlarges round its centre or a chosen source point, as ffmpeg's crop and bilinear scale of
// the same frame do; without a shadow nothing outside the lens changes; the ring and the
// shadow draw only round the glass.

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <fstream>

#include "compositor/references.hpp"
#include "compositor/testsrc_privacy.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {
namespace magnifier_test {

namespace ref = compositor::testing;
constexpr std::uint32_t W = 640, H = 360;

// A round lens of plain glass: no bend, frost, reflection, tint, light, ring or shadow.
draw_list::PrivacyShape lens(draw_list::Vec4 rect, float zoom, draw_list::Vec4 l1 = {},
                             float ring = 0, draw_list::Vec4 source = {-1, -1, 0, 0}) {
  draw_list::PrivacyShape s;
  s.words[0] = rect;
  s.words[1] = {1, 0, 0, 1};
  s.words[3] = {zoom, 1, 0, 0};
  s.words[4] = l1;
  s.words[5] = {0, ring, source.x, source.y};
  s.words[6] = {1, 1, 0, 0};
  return s;
}

class Magnifier : public gpu::testing::LavapipeTest {};

TEST_F(Magnifier, PlainGlassEnlargesLikeACropAndScale) {
  const auto dir = ref::work_dir();
  ref::TestsrcPrivacy frame(dir, W, H);
  ASSERT_TRUE(frame.ready());
  auto render = [&](const std::vector<draw_list::PrivacyShape>& shapes) {
    return frame.render(shapes);
  };
  const auto plain = render({});
  const auto plain_path = dir / "plain.rgba";
  {
    std::ofstream out(plain_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(plain.data()), std::streamsize(plain.size()));
  }
  // ffmpeg's 2x bilinear enlargement of the 100 x 100 square round a point, as RGBA.
  auto enlarged = [&](int cx, int cy) {
    const auto out = dir / fmt::format("ref_{}_{}.rgba", cx, cy);
    EXPECT_TRUE(
        ref::run({"ffmpeg",     "-v",
                  "error",      "-y",
                  "-f",         "rawvideo",
                  "-pix_fmt",   "rgba",
                  "-s",         fmt::format("{}x{}", W, H),
                  "-i",         plain_path.string(),
                  "-sws_flags", "bilinear+accurate_rnd+full_chroma_int",
                  "-vf",        fmt::format("crop=100:100:{}:{},scale=200:200", cx - 50, cy - 50),
                  "-f",         "rawvideo",
                  "-pix_fmt",   "rgba",
                  out.string()}));
    return ref::read_file(out);
  };
  // The lens box (220, 80, 200, 200); compared inside radius 94, away from the rim.
  auto inside = [&](const std::vector<std::uint8_t>& frame,
                    const std::vector<std::uint8_t>& theirs) {
    std::vector<std::uint8_t> a, b;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x) {
        if (std::hypot(x + 0.5 - 100, y + 0.5 - 100) > 94) continue;
        for (int c = 0; c < 3; ++c) {
          a.push_back(frame[((80 + y) * W + 220 + x) * 4 + c]);
          b.push_back(theirs[(y * 200 + x) * 4 + c]);
        }
      }
    return ref::psnr(a, b);
  };
  const auto centred = render({lens({220, 80, 200, 200}, 2)});
  EXPECT_GE(inside(centred, enlarged(320, 180)), 35.0);
  const auto aimed = render({lens({220, 80, 200, 200}, 2, {}, 0, {200, 100, 0, 0})});
  EXPECT_GE(inside(aimed, enlarged(200, 100)), 35.0);

  // Without a shadow every pixel outside the lens is the frame as it was; a ring and a
  // shadow darken round the glass but not far from it.
  auto changed_outside = [&](const std::vector<std::uint8_t>& frame, double radius) {
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x)
        if (std::hypot(x + 0.5 - 320, y + 0.5 - 180) > radius)
          for (int c = 0; c < 3; ++c) n += frame[(y * W + x) * 4 + c] != plain[(y * W + x) * 4 + c];
    return n;
  };
  EXPECT_EQ(changed_outside(centred, 101.5), 0u);
  const auto ringed = render({lens({220, 80, 200, 200}, 2, {0, 0, 0, 1}, 6)});
  EXPECT_GT(changed_outside(ringed, 101.5), 1000u);
  EXPECT_EQ(changed_outside(ringed, 180), 0u);
  // Lights, bend, frost and tint change the glass, still only inside it.
  draw_list::PrivacyShape fancy = lens({220, 80, 200, 200}, 2.5f, {0.6f, 0.8f, 0.7f, 0});
  fancy.words[3] = {2.5f, 14, 0.5f, 0.5f};
  fancy.words[5].x = 0.4f;
  fancy.words[7] = {0.6f, 0.8f, 1.0f, 0.3f};
  const auto styled = render({fancy});
  EXPECT_LT(inside(styled, enlarged(320, 180)), 30.0);
  EXPECT_EQ(changed_outside(styled, 101.5), 0u);
}

}  // namespace magnifier_test
}  // namespace qm_engine::compositor
