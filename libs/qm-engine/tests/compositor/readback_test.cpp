// Read-back, NV12 packing and blend modes on lavapipe, against ffmpeg and the blend formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "compositor/references.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {
namespace {

using namespace qm_engine::gpu;

class Readback : public gpu::testing::LavapipeTest {
 protected:
  std::unique_ptr<Compositor> open(std::uint32_t w, std::uint32_t h) {
    auto c = Compositor::open(w, h);
    EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().text);
    return c ? std::move(*c) : nullptr;
  }
};

TEST_F(Readback, OpenRefusesSizesOutsideTheDeviceLimit) {
  struct Case {
    std::uint32_t w, h;
    bool ok;
  } cases[] = {{0, 0, false}, {1, 100, false}, {100, 1, false}, {8193, 64, false},
               {64, 9000, false}, {2, 2, true}, {8192, 2, true}};
  for (const auto& c : cases) {
    auto comp = Compositor::open(c.w, c.h);
    EXPECT_EQ(comp.has_value(), c.ok) << c.w << "x" << c.h;
    if (!comp) {
      EXPECT_EQ(comp.error().kind, CompositorError::Kind::Size);
      EXPECT_EQ(comp.error().text, fmt::format("output size {}x{} is outside 2 to 8192 pixels a side",
                                               c.w, c.h));
    }
  }
}

TEST_F(Readback, RgbaRowsArePackedAndUnpremultiplied) {
  // 100 pixels wide: 400 bytes a row here, 512 in the GPU buffer.
  auto comp = open(100, 3);
  ASSERT_TRUE(comp);
  std::vector<std::uint8_t> pixels(100 * 3 * 4);
  for (std::size_t i = 0; i < 100 * 3; ++i) {
    pixels[i * 4 + 0] = std::uint8_t(i);
    pixels[i * 4 + 1] = std::uint8_t(i / 100 * 50);
    pixels[i * 4 + 2] = std::uint8_t(255 - i % 100);
    pixels[i * 4 + 3] = 255;
  }
  const std::uint8_t special[2][4] = {{64, 32, 0, 128}, {10, 20, 30, 0}};
  std::memcpy(&pixels[0], special[0], 4);
  std::memcpy(&pixels[4], special[1], 4);
  comp->device().write_texture(comp->output_texture(), std::as_bytes(std::span(pixels)), 400, 100,
                               3);
  std::vector<std::uint8_t> out(7, 1);
  ASSERT_TRUE(comp->read_rgba(out).has_value());
  ASSERT_EQ(out.size(), pixels.size());
  const std::uint8_t expected0[4] = {128, 64, 0, 128};
  EXPECT_EQ(0, std::memcmp(&out[0], expected0, 4));
  EXPECT_EQ(0, std::memcmp(&out[4], special[1], 4));  // alpha 0 keeps its colour bytes
  EXPECT_TRUE(std::equal(out.begin() + 8, out.end(), pixels.begin() + 8));
}

TEST_F(Readback, FlatOutputsPackLikeFfmpegBt709) {
  const auto dir = compositor::testing::work_dir();
  constexpr std::uint32_t W = 64, H = 32;
  auto comp = open(W, H);
  ASSERT_TRUE(comp);
  struct Case {
    const char* name;
    std::array<float, 3> rgb;
    const char* ffmpeg_colour;
  } cases[] = {{"white", {1, 1, 1}, "0xFFFFFF"}, {"black", {0, 0, 0}, "0x000000"},
               {"red", {1, 0, 0}, "0xFF0000"},   {"green", {0, 1, 0}, "0x00FF00"},
               {"blue", {0, 0, 1}, "0x0000FF"},  {"grey", {0.5f, 0.25f, 0.75f}, "0x8040BF"}};
  for (const auto& c : cases) {
    Scene s;
    s.background_set = 1;
    s.background = c.rgb;
    comp->render(s);
    Nv12Frame frame;
    ASSERT_TRUE(comp->pack_nv12(frame).has_value());
    EXPECT_EQ(frame.width, W);
    EXPECT_EQ(frame.height, H);
    ASSERT_EQ(frame.luma.size(), W * H);
    ASSERT_EQ(frame.chroma.size(), W * H / 2);
    const auto ref = compositor::testing::ffmpeg_frame(
        dir, fmt::format("color=c={}:s={}x{}", c.ffmpeg_colour, W, H),
        "format=rgb24,scale=out_color_matrix=bt709:out_range=tv,format=nv12",
        std::string(c.name) + ".nv12");
    ASSERT_EQ(ref.size(), W * H * 3 / 2) << c.name;
    int worst = 0;
    for (std::size_t i = 0; i < W * H; ++i) worst = std::max(worst, std::abs(frame.luma[i] - ref[i]));
    for (std::size_t i = 0; i < W * H / 2; ++i)
      worst = std::max(worst, std::abs(frame.chroma[i] - ref[W * H + i]));
    EXPECT_LE(worst, 1) << c.name << " luma " << int(frame.luma[0]) << " ref " << int(ref[0])
                        << " cb " << int(frame.chroma[0]) << "/" << int(ref[W * H]) << " cr "
                        << int(frame.chroma[1]) << "/" << int(ref[W * H + 1]);
  }
}

Shape full_frame(std::uint32_t w, std::uint32_t h, Vec4 fill) {
  Shape s;
  s.rect = {0, 0, float(w), float(h)};
  s.fill = fill;
  s.extra.w = 1;  // opacity
  return s;
}

TEST_F(Readback, BlendModesFollowTheirFormulas) {
  constexpr std::uint32_t W = 16, H = 16;
  auto comp = open(W, H);
  ASSERT_TRUE(comp);
  const std::array<double, 3> bg{0.4, 0.5, 0.6};
  const std::array<double, 3> fg{0.8, 0.3, 0.9};
  const double a = 0.6;
  auto q = [](double v) { return std::round(v * 255.0) / 255.0; };
  struct Case {
    const char* name;
    float mode;
    bool transparent;
  } cases[] = {{"normal", 0, false},   {"screen", 1, false},   {"add", 2, false},
               {"multiply", 3, false}, {"lighten", 4, false},  {"darken", 5, false},
               {"subtract", 6, false}, {"normal over transparency", 0, true},
               {"darken over transparency", 5, true}};
  for (const auto& c : cases) {
    Scene s;
    s.background_set = 1;
    s.background = {float(bg[0]), float(bg[1]), float(bg[2])};
    scene_push_quad(s, full_frame(W, H, {float(fg[0]), float(fg[1]), float(fg[2]), float(a)}),
                    c.mode);
    comp->transparent = c.transparent;
    comp->render(s);
    comp->transparent = false;
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(comp->read_rgba(out).has_value());
    // Premultiplied result of the blend, then the read-back's straight alpha.
    const double da = c.transparent ? 0.0 : 1.0;
    const double alpha = a + da * (1 - a);
    for (int ch = 0; ch < 3; ++ch) {
      const double d = c.transparent ? 0.0 : q(bg[ch]);
      const double sp = fg[ch] * a;  // premultiplied source
      double v = 0;
      switch (int(c.mode)) {
        case 0: v = fg[ch] * a + d * (1 - a); break;
        case 1: v = sp * (1 - d) + d; break;
        case 2: v = std::min(sp + d, 1.0); break;
        case 3: v = sp * d + d * (1 - a); break;
        case 4: v = std::max(sp, d); break;
        case 5: v = std::min(sp + (1 - a), d); break;
        case 6: v = std::max(d - sp, 0.0); break;
      }
      double expected = v * 255.0;
      if (alpha < 1) expected = std::round(v * 255.0) * 255.0 / std::round(alpha * 255.0);
      for (std::uint32_t px = 0; px < W * H; px += 37)
        EXPECT_NEAR(out[px * 4 + ch], expected, 1.01) << c.name << " channel " << ch;
    }
    EXPECT_NEAR(out[3], alpha * 255.0, 1.01) << c.name;
  }
}

}  // namespace
}  // namespace qm_engine::compositor
