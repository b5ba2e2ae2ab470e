// Read-back, NV12 packing and blend modes on lavapipe, against ffmpeg and the blend formulas.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <fmt/format.h>

#include "compositor/references.hpp"
#include "encode/webm_alpha_pixels.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/compositor/planes.hpp"

namespace qm_engine::compositor {
namespace {

using namespace qm_engine::gpu;

// Puts the open-or-fail step in one place for the tests that need a working compositor.
class Readback : public gpu::testing::LavapipeTest {
 protected:
  // Records the error text as a failure and returns null, since a fatal assertion can't be used in
  // a function with a return value. Callers therefore check the pointer with ASSERT_TRUE before
  // using it.
  std::unique_ptr<Compositor> open(std::uint32_t w, std::uint32_t h) {
    auto c = Compositor::open(w, h);
    EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().text);
    return c ? std::move(*c) : nullptr;
  }
};

// Each side is tried on its own just below and above the range, and both limits count as allowed:
// 2 x 2 and 8192 x 2 open, while 1 and 8193 are refused. The message is compared word for word, so
// changing its text means changing this test.
TEST_F(Readback, OpenRefusesSizesOutsideTheDeviceLimit) {
  struct Case {
    std::uint32_t w, h;
    bool ok;
  } cases[] = {{0, 0, false},     {1, 100, false}, {100, 1, false}, {8193, 64, false},
               {64, 9000, false}, {2, 2, true},    {8192, 2, true}};
  for (const auto& c : cases) {
    auto comp = Compositor::open(c.w, c.h);
    EXPECT_EQ(comp.has_value(), c.ok) << c.w << "x" << c.h;
    if (!comp) {
      EXPECT_EQ(comp.error().kind, CompositorError::Kind::Size);
      EXPECT_EQ(comp.error().text,
                fmt::format("output size {}x{} is outside 2 to 8192 pixels a side", c.w, c.h));
    }
  }
}

TEST_F(Readback, RgbaRowsArePackedAndUnpremultiplied) {
  // 100 pixels wide: 400 bytes a row here, 512 in the GPU buffer.
  auto comp = open(100, 3);
  ASSERT_TRUE(comp);
  std::vector<std::uint8_t> pixels(100 * 3 * 4);
  // Red counts pixels, green steps by 50 per row and blue falls along the row. A read-back that
  // kept the buffer's row padding or mixed up rows would therefore not match.
  for (std::size_t i = 0; i < 100 * 3; ++i) {
    pixels[i * 4 + 0] = std::uint8_t(i);
    pixels[i * 4 + 1] = std::uint8_t(i / 100 * 50);
    pixels[i * 4 + 2] = std::uint8_t(255 - i % 100);
    pixels[i * 4 + 3] = 255;
  }
  // Two premultiplied pixels. The first is divided by its alpha: 64 * 255 / 128 = 127.5 gives 128,
  // and 32 * 255 / 128 = 63.75 gives 64. The second has alpha 0, where there is nothing to divide
  // by.
  const std::uint8_t special[2][4] = {{64, 32, 0, 128}, {10, 20, 30, 0}};
  std::memcpy(&pixels[0], special[0], 4);
  std::memcpy(&pixels[4], special[1], 4);
  // Writes straight into the output texture instead of rendering, so the bytes to be read back are
  // known exactly.
  comp->device().write_texture(comp->output_texture(), std::as_bytes(std::span(pixels)), 400, 100,
                               3);
  // Starts with the wrong size and old content, to show that read_rgba sizes the vector itself and
  // leaves nothing of what was there.
  std::vector<std::uint8_t> out(7, 1);
  ASSERT_TRUE(comp->read_rgba(out).has_value());
  ASSERT_EQ(out.size(), pixels.size());
  const std::uint8_t expected0[4] = {128, 64, 0, 128};
  EXPECT_EQ(0, std::memcmp(&out[0], expected0, 4));
  EXPECT_EQ(0, std::memcmp(&out[4], special[1], 4));  // alpha 0 keeps its colour bytes
  // From the third pixel on everything is opaque, so dividing by alpha must leave the bytes
  // exactly as written.
  EXPECT_TRUE(std::equal(out.begin() + 8, out.end(), pixels.begin() + 8));
}

TEST_F(Readback, FlatOutputsPackLikeFfmpegBt709) {
  const auto dir = compositor::testing::work_dir();
  constexpr std::uint32_t W = 64, H = 32;
  auto comp = open(W, H);
  ASSERT_TRUE(comp);
  // The float colour and the ffmpeg colour must name the same 8-bit value. For grey, 0.5, 0.25 and
  // 0.75 times 255 round to 128, 64 and 191, which is 0x8040BF.
  struct Case {
    const char* name;
    std::array<float, 3> rgb;
    const char* ffmpeg_colour;
  } cases[] = {{"white", {1, 1, 1}, "0xFFFFFF"}, {"black", {0, 0, 0}, "0x000000"},
               {"red", {1, 0, 0}, "0xFF0000"},   {"green", {0, 1, 0}, "0x00FF00"},
               {"blue", {0, 0, 1}, "0x0000FF"},  {"grey", {0.5f, 0.25f, 0.75f}, "0x8040BF"}};
  for (const auto& c : cases)
    for (const bool on_gpu : {true, false}) {
      SCOPED_TRACE(on_gpu ? "packed on the GPU" : "packed on the processor");
      draw_list::Scene s;
      s.background_set = 1;
      s.background = c.rgb;
      comp->render(s);
      // Chooses which route pack_nv12 takes. Both routes are held to the same ffmpeg reference.
      comp->pack_on_gpu = on_gpu;
      Nv12Frame frame;
      ASSERT_TRUE(comp->pack_nv12(frame).has_value());
      EXPECT_EQ(frame.width, W);
      EXPECT_EQ(frame.height, H);
      ASSERT_EQ(frame.luma.size(), W * H);
      // Chroma has half the resolution each way but two bytes per sample: 32 * 16 * 2 = 1024 bytes
      // beside 2048 of luma.
      ASSERT_EQ(frame.chroma.size(), W * H / 2);
      // Going through rgb24 first leaves the conversion to YUV to the scale filter, with the
      // matrix and range named here. White should come out as luma 16 + 219 = 235 with both chroma
      // values at 128.
      const auto ref = compositor::testing::ffmpeg_frame(
          dir, fmt::format("color=c={}:s={}x{}", c.ffmpeg_colour, W, H),
          "format=rgb24,scale=out_color_matrix=bt709:out_range=tv,format=nv12",
          std::string(c.name) + ".nv12");
      ASSERT_EQ(ref.size(), W * H * 3 / 2) << c.name;
      // The largest difference over both planes. One step is allowed, as the two converters may
      // round differently.
      int worst = 0;
      for (std::size_t i = 0; i < W * H; ++i)
        worst = std::max(worst, std::abs(frame.luma[i] - ref[i]));
      for (std::size_t i = 0; i < W * H / 2; ++i)
        worst = std::max(worst, std::abs(frame.chroma[i] - ref[W * H + i]));
      EXPECT_LE(worst, 1) << c.name << " luma " << int(frame.luma[0]) << " ref " << int(ref[0])
                          << " cb " << int(frame.chroma[0]) << "/" << int(ref[W * H]) << " cr "
                          << int(frame.chroma[1]) << "/" << int(ref[W * H + 1]);
    }
}

// The see-through planes, packed on the GPU or by the processor, of a premultiplied picture
// with every kind of alpha (0, 1, halves, nearly opaque, opaque) varying inside 2 x 2 blocks:
// luma and alpha as
// ffmpeg converts the straight read-back, and every plane as the see-through writer converts
// that read-back itself (whole steps; a tie may round the other way).
TEST_F(Readback, SeeThroughPlanesAreTheStraightReadBacksPlanes) {
  const auto dir = compositor::testing::work_dir();
  constexpr std::uint32_t W = 64, H = 32;
  auto comp = open(W, H);
  ASSERT_TRUE(comp);
  const std::uint8_t alphas[] = {0, 1, 37, 128, 129, 200, 254, 255};
  std::vector<std::uint8_t> premultiplied(W * H * 4);
  for (std::uint32_t y = 0; y < H; ++y)
    for (std::uint32_t x = 0; x < W; ++x) {
      // Neighbours get different alphas: the first 2 x 2 block holds 0 and 255 above 128 and 37.
      // That matters for chroma, where one sample is made from four pixels of unequal alpha.
      const unsigned a = alphas[(x * 7 + y * 3) % 8];
      const unsigned straight[3] = {(x * 4) % 256, (y * 8 + 3) % 256, (x * y * 5) % 256};
      std::uint8_t* px = &premultiplied[(y * W + x) * 4];
      // Premultiplies with rounding, which keeps colour at or below alpha: 255 at alpha 37 gives
      // (9435 + 127) / 255 = 37. Larger colours would not be valid premultiplied pixels.
      for (int c = 0; c < 3; ++c) px[c] = std::uint8_t((straight[c] * a + 127) / 255);
      px[3] = std::uint8_t(a);
    }
  // Written once before the loop, so both packing routes start from the same texture.
  comp->device().write_texture(comp->output_texture(), std::as_bytes(std::span(premultiplied)),
                               W * 4, W, H);
  for (const bool on_gpu : {true, false}) {
    SCOPED_TRACE(on_gpu ? "packed on the GPU" : "packed on the processor");
    comp->pack_on_gpu = on_gpu;
    YuvaFrame planes;
    ASSERT_TRUE(comp->pack_yuva(planes).has_value());
    ASSERT_EQ(planes.luma.size(), W * H);
    ASSERT_EQ(planes.alpha.size(), W * H);
    ASSERT_EQ(planes.chroma.size(), W * H / 2);
    EXPECT_EQ(planes.width, W);
    EXPECT_EQ(planes.height, H);
    // The straight-alpha read-back is the common source for both references below, ffmpeg's planes
    // and the writer's.
    std::vector<std::uint8_t> straight;
    ASSERT_TRUE(comp->read_rgba(straight).has_value());

    // ffmpeg's BT.709 limited-range conversion of the straight pixels.
    const auto raw = dir / "straight.rgba";
    {
      // The inner scope closes the stream, so buffered bytes are on disk before ffmpeg opens the
      // file.
      std::ofstream out(raw, std::ios::binary);
      out.write(reinterpret_cast<const char*>(straight.data()), std::streamsize(straight.size()));
    }
    const auto converted = dir / "straight.yuva";
    ASSERT_TRUE(
        compositor::testing::run({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                  "rgba", "-s", fmt::format("{}x{}", W, H), "-i", raw.string(),
                                  "-sws_flags", "accurate_rnd+full_chroma_int", "-vf",
                                  "scale=out_color_matrix=bt709:out_range=tv,format=yuva420p", "-f",
                                  "rawvideo", converted.string()}));
    const auto ref = compositor::testing::read_file(converted);
    // yuva420p stores Y, U, V, then A: 2048 + 512 + 512 + 2048 = 5120 bytes.
    ASSERT_EQ(ref.size(), W * H * 2 + W * H / 2);
    // Alpha is the read-back's own byte; ffmpeg's scaler rounds alphas from 128 up one high.
    int luma_off = 0, alpha_off = 0;
    std::size_t alpha_not_read_back = 0;
    // ffmpeg's alpha plane starts after luma and both chroma planes, at W * H + W * H / 2 = 3072.
    // Against ffmpeg a step of one is allowed, while against the read-back the alpha must match
    // exactly.
    for (std::size_t i = 0; i < W * H; ++i) {
      luma_off = std::max(luma_off, std::abs(planes.luma[i] - ref[i]));
      alpha_off = std::max(alpha_off, std::abs(planes.alpha[i] - ref[W * H + W * H / 2 + i]));
      alpha_not_read_back += planes.alpha[i] != straight[4 * i + 3];
    }
    EXPECT_LE(luma_off, 1);
    EXPECT_LE(alpha_off, 1);
    EXPECT_EQ(alpha_not_read_back, 0u);

    // The writer's own conversion of the same read-back.
    constexpr std::uint32_t CW = W / 2, CH = H / 2;
    // The writer uses separate U and V planes, each with its own stride, unlike the interleaved
    // chroma of YuvaFrame.
    std::vector<std::uint8_t> y(W * H), u(CW * CH), v(CW * CH), a(W * H);
    encode::alpha::rgba_to_yuva(
        straight.data(), W, H,
        encode::alpha::YuvaPlanes{y.data(), W, u.data(), CW, v.data(), CW, a.data(), W});
    int worst = 0;
    std::size_t apart = 0;
    // Tracks both how far apart bytes are and how many differ. Either alone would miss something:
    // a constant offset of one passes the first limit but not the second.
    const auto compare = [&](int ours, int theirs) {
      worst = std::max(worst, std::abs(ours - theirs));
      apart += ours != theirs;
    };
    for (std::size_t i = 0; i < W * H; ++i) {
      compare(planes.luma[i], y[i]);
      compare(planes.alpha[i], a[i]);
    }
    // Chroma is interleaved with Cb first, so sample i sits at bytes 2 * i and 2 * i + 1.
    for (std::size_t i = 0; i < CW * CH; ++i) {
      compare(planes.chroma[2 * i], u[i]);
      compare(planes.chroma[2 * i + 1], v[i]);
    }
    EXPECT_LE(worst, 1);
    // One hundredth of the pixel count, so at most 20 of the 5120 bytes compared may differ.
    EXPECT_LE(apart, W * H / 100) << "bytes of the " << W * H * 5 / 2 << " apart";
  }
}

// The two NV12 roads (packing passes, the processor packing the read-back) of a picture with
// detail in every 2 x 2 block, an odd-sized one included: at most a step apart, rarely apart.
TEST_F(Readback, Nv12PackedOnTheProcessorIsTheGpusWithinAStep) {
  // With 35 x 17 the last column and row have no partner for a full 2 x 2 block, so the two routes
  // must also agree on how odd edges are treated.
  for (const auto& [w, h] : {std::pair{64u, 32u}, std::pair{35u, 17u}}) {
    SCOPED_TRACE(fmt::format("{}x{}", w, h));
    auto comp = open(w, h);
    ASSERT_TRUE(comp);
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        std::uint8_t* px = &pixels[(y * w + x) * 4];
        // The products wrap at 256, which gives strong differences between neighbours: one pixel
        // to the right adds 37 to red. Flat blocks would hide a mistake in which pixels are
        // averaged.
        px[0] = std::uint8_t(x * 37 + y * 11);
        px[1] = std::uint8_t(x * 5 + y * 53);
        px[2] = std::uint8_t((x ^ y) * 29);
        px[3] = 255;
      }
    comp->device().write_texture(comp->output_texture(), std::as_bytes(std::span(pixels)), w * 4, w,
                                 h);
    Nv12Frame gpu_planes, cpu_planes;
    comp->pack_on_gpu = true;
    ASSERT_TRUE(comp->pack_nv12(gpu_planes).has_value());
    comp->pack_on_gpu = false;
    ASSERT_TRUE(comp->pack_nv12(cpu_planes).has_value());
    // The sizes must match before compare runs, because it indexes the second vector by the length
    // of the first.
    ASSERT_EQ(cpu_planes.luma.size(), gpu_planes.luma.size());
    ASSERT_EQ(cpu_planes.chroma.size(), gpu_planes.chroma.size());
    EXPECT_EQ(cpu_planes.width, w);
    EXPECT_EQ(cpu_planes.height, h);
    int worst = 0;
    std::size_t apart = 0;
    const auto compare = [&](const std::vector<std::uint8_t>& a,
                             const std::vector<std::uint8_t>& b) {
      for (std::size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(a[i] - b[i]));
        apart += a[i] != b[i];
      }
    };
    compare(cpu_planes.luma, gpu_planes.luma);
    compare(cpu_planes.chroma, gpu_planes.chroma);
    EXPECT_LE(worst, 1);
    // Two percent of all bytes: for 64 x 32 that is (2048 + 1024) / 50 = 61.
    EXPECT_LE(apart, (cpu_planes.luma.size() + cpu_planes.chroma.size()) / 50);
  }
}

// The processor's pack goes sixteen pixels (eight chroma blocks) at a time with the rest one by
// one: every row length around those steps, odd edges and one-pixel pictures, padded rows, and
// pictures at the ends of the range give the bytes of the BT.709 formulas in 16-bit fixed point,
// worked here pixel by pixel.
TEST(Nv12Pack, EveryRowLengthGivesTheFormulasBytes) {
  // Rounds half away from zero, so a negative coefficient gets the same magnitude as its positive
  // twin. The cast alone would cut towards zero.
  const auto fixed = [](double x) { return static_cast<std::int32_t>(x < 0 ? x - 0.5 : x + 0.5); };
  // Limited range gives luma 219 steps and chroma 224. The divisors are 2 * (1 - 0.0722) and 2 *
  // (1 - 0.2126), which bring the blue and red differences to a width of one; 65536 moves the
  // result to 16 fraction bits.
  const double luma_scale = 219.0 / 255.0 * 65536.0, cb_scale = 224.0 / 255.0 / 1.8556 * 65536.0,
               cr_scale = 224.0 / 255.0 / 1.5748 * 65536.0;
  // 16 << 16 is the black level and 1 << 15 rounds to nearest. For white the three coefficients
  // add up to 56284, and the shifted result is 235.
  const auto luma_of = [&](int r, int g, int b) {
    return (fixed(0.2126 * luma_scale) * r + fixed(0.7152 * luma_scale) * g +
            fixed(0.0722 * luma_scale) * b + (16 << 16) + (1 << 15)) >>
           16;
  };
  // r, g and b are sums over four pixels, so the shift is 18: 16 fraction bits and two more to
  // divide by four. The offset and the rounding term are scaled to match. A white block gives 128.
  const auto chroma_of = [&](double scale, double kr, double kg, double kb, int r, int g, int b) {
    const int v = (fixed(kr * scale) * r + fixed(kg * scale) * g + fixed(kb * scale) * b +
                   (128 << 18) + (1 << 17)) >>
                  18;
    return std::clamp(v, 0, 255);
  };
  // A fixed seed makes each run use the same pixels. The high byte is taken because the low bits
  // of this kind of generator repeat after short periods.
  std::uint32_t seed = 12345;
  const auto next = [&] {
    return static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  };
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
      {1, 1},  {1, 5},  {3, 1},  {2, 2},  {7, 3},  {15, 3}, {16, 2}, {17, 5},
      {31, 4}, {32, 2}, {33, 3}, {47, 6}, {50, 3}, {64, 2}, {81, 2}, {161, 9}};
  for (const auto& [w, h] : sizes)
    for (const char* fill : {"noise", "white", "black and white"}) {
      SCOPED_TRACE(fmt::format("{}x{} {}", w, h, fill));
      // Twelve bytes of padding follow each row and are filled like pixels, so in the noise
      // pictures code that ignores the stride picks up wrong values.
      const std::size_t stride = std::size_t(w) * 4 + 12;
      std::vector<std::uint8_t> rgba(stride * h);
      // The first letter of the name picks the fill. "black and white" sets each byte to 0 or 255
      // on its own, which also gives saturated colours at the ends of the range.
      for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = fill[0] == 'n' ? next() : fill[0] == 'w' ? 255 : (next() & 1) * 255;
      std::vector<std::uint8_t> luma, chroma;
      pack_nv12_rows(rgba.data(), stride, w, h, luma, chroma);
      // Clamps to the last column and row, so a picture one pixel wide or high repeats its edge.
      // At 1 x 1 all four reads of the block return the same pixel.
      const auto px = [&](std::uint32_t x, std::uint32_t y) {
        return &rgba[std::min(y, h - 1) * stride + std::min(x, w - 1) * 4];
      };
      ASSERT_EQ(luma.size(), std::size_t(w) * h);
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
          ASSERT_EQ(luma[y * w + x], luma_of(px(x, y)[0], px(x, y)[1], px(x, y)[2]))
              << x << "," << y;
      // Halves round down but stay at least one: a width of 7 gives three chroma columns from
      // pixels 0 to 5, and the seventh column adds nothing to chroma.
      const std::uint32_t cw = std::max(w / 2, 1u), ch = std::max(h / 2, 1u);
      ASSERT_EQ(chroma.size(), std::size_t(cw) * ch * 2);
      for (std::uint32_t j = 0; j < ch; ++j)
        for (std::uint32_t i = 0; i < cw; ++i) {
          // Plain sums of the block, not averages: the division by four happens once, in
          // chroma_of, so no precision is lost before rounding.
          int sum[3] = {};
          for (const auto& [dx, dy] : {std::pair{0u, 0u}, {1u, 0u}, {0u, 1u}, {1u, 1u}})
            for (int c = 0; c < 3; ++c) sum[c] += px(2 * i + dx, 2 * j + dy)[c];
          ASSERT_EQ(chroma[(j * cw + i) * 2],
                    chroma_of(cb_scale, -0.2126, -0.7152, 0.9278, sum[0], sum[1], sum[2]))
              << "Cb " << i << "," << j;
          ASSERT_EQ(chroma[(j * cw + i) * 2 + 1],
                    chroma_of(cr_scale, 0.7874, -0.7152, -0.0722, sum[0], sum[1], sum[2]))
              << "Cr " << i << "," << j;
        }
    }
}

// A plain rectangle from the top left corner. The in-flight test passes half the width to cover
// just the left side.
draw_list::Shape full_frame(std::uint32_t w, std::uint32_t h, draw_list::Vec4 fill) {
  draw_list::Shape s;
  s.rect = {0, 0, float(w), float(h)};
  s.fill = fill;
  s.extra.w = 1;  // opacity
  return s;
}

TEST_F(Readback, BlendModesFollowTheirFormulas) {
  constexpr std::uint32_t W = 16, H = 16;
  auto comp = open(W, H);
  ASSERT_TRUE(comp);
  // The colours take both sides of the clamps and choices. Premultiplied, the source is 0.48,
  // 0.18, 0.54: lighten takes the source in red and the background in green and blue, add passes 1
  // in blue, and subtract falls below 0 in red.
  const std::array<double, 3> bg{0.4, 0.5, 0.6};
  const std::array<double, 3> fg{0.8, 0.3, 0.9};
  const double a = 0.6;
  // The background is held in 8 bits before the quad is blended over it, so the formula starts
  // from the rounded value: 0.5 becomes 128 / 255.
  auto q = [](double v) { return std::round(v * 255.0) / 255.0; };
  struct Case {
    const char* name;
    float mode;
    bool transparent;
  } cases[] = {{"normal", 0, false},
               {"screen", 1, false},
               {"add", 2, false},
               {"multiply", 3, false},
               {"lighten", 4, false},
               {"darken", 5, false},
               {"subtract", 6, false},
               {"normal over transparency", 0, true},
               {"darken over transparency", 5, true}};
  for (const auto& c : cases) {
    draw_list::Scene s;
    s.background_set = 1;
    s.background = {float(bg[0]), float(bg[1]), float(bg[2])};
    draw_list::scene_push_quad(
        s, full_frame(W, H, {float(fg[0]), float(fg[1]), float(fg[2]), float(a)}), c.mode);
    // Set for this render and put back right after, since all cases share one compositor.
    comp->transparent = c.transparent;
    comp->render(s);
    comp->transparent = false;
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(comp->read_rgba(out).has_value());
    // Premultiplied result of the blend, then the read-back's straight alpha.
    const double da = c.transparent ? 0.0 : 1.0;
    // Alpha follows the usual over rule: 1 on an opaque background, and 0.6 where the frame starts
    // transparent.
    const double alpha = a + da * (1 - a);
    for (int ch = 0; ch < 3; ++ch) {
      const double d = c.transparent ? 0.0 : q(bg[ch]);
      const double sp = fg[ch] * a;  // premultiplied source
      double v = 0;
      switch (int(c.mode)) {
        case 0:
          v = fg[ch] * a + d * (1 - a);
          break;
        case 1:
          v = sp * (1 - d) + d;
          break;
        case 2:
          v = std::min(sp + d, 1.0);
          break;
        case 3:
          // The second term keeps the background where the source is see-through. For red, before
          // rounding: 0.48 * 0.4 + 0.4 * 0.4 = 0.352.
          v = sp * d + d * (1 - a);
          break;
        case 4:
          v = std::max(sp, d);
          break;
        case 5:
          // Adding 1 - a lets a transparent source leave the background alone. Over transparency d
          // is 0, so the result is black at alpha 0.6.
          v = std::min(sp + (1 - a), d);
          break;
        case 6:
          v = std::max(d - sp, 0.0);
          break;
      }
      double expected = v * 255.0;
      // Repeats the two roundings of the real path: the stored premultiplied byte, then division
      // by the stored alpha. Normal red gives 122 * 255 / 153 = 203.3, where the unrounded sum
      // would be 204.
      if (alpha < 1) expected = std::round(v * 255.0) * 255.0 / std::round(alpha * 255.0);
      for (std::uint32_t px = 0; px < W * H; px += 37)
        EXPECT_NEAR(out[px * 4 + ch], expected, 1.01) << c.name << " channel " << ch;
    }
    EXPECT_NEAR(out[3], alpha * 255.0, 1.01) << c.name;
  }
}

// Pictures drawn one after another with their read-backs queued and none waited for: each
// read-back, read in any order, holds its own picture (the background and the box over its
// left half, both changed every frame), never a later frame's.
TEST_F(Readback, ReadBacksInFlightKeepTheirOwnPictures) {
  constexpr std::uint32_t W = 32, H = 16;
  auto comp = open(W, H);
  ASSERT_TRUE(comp);
  comp->pack_on_gpu = false;
  // The size comes from the compositor, but three colours are listed here and the reading order
  // below uses indexes 0 to 2. If kReadbacksInFlight changes, all three places have to change with
  // it.
  const std::array<std::array<float, 3>, Compositor::kReadbacksInFlight> backgrounds{
      {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.2f, 0.4f, 1.0f}}};
  const std::array<std::array<float, 3>, Compositor::kReadbacksInFlight> boxes{
      {{0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f}, {0.6f, 0.2f, 0.0f}}};
  // The first round checks RGBA and the second NV12. The second also queues again after all
  // earlier tickets have been read, so reuse is covered as well.
  for (int round = 0; round < 2; ++round) {
    std::vector<Compositor::OutputReadback> tickets;
    for (std::size_t k = 0; k < backgrounds.size(); ++k) {
      draw_list::Scene s;
      s.background_set = 1;
      s.background = backgrounds[k];
      draw_list::scene_push_quad(
          s, full_frame(W / 2, H, {boxes[k][0], boxes[k][1], boxes[k][2], 1.0f}), 0);
      comp->render(s);
      // Queued right after its render and before the next one, without waiting. The ticket ties
      // this picture to its place in the list.
      tickets.push_back(comp->queue_readback());
    }
    // Reads the middle frame first, so a read-back that simply hands out the oldest or newest
    // picture fails.
    for (const std::size_t k : {std::size_t{1}, std::size_t{0}, std::size_t{2}}) {
      SCOPED_TRACE(fmt::format("round {}, frame {}", round, k));
      std::vector<std::uint8_t> out;
      if (round == 0) {
        ASSERT_TRUE(comp->read_rgba(tickets[k], out).has_value());
        ASSERT_EQ(out.size(), W * H * 4);
        for (int ch = 0; ch < 3; ++ch) {
          // The box covers x 0 to 15, so column 3 lies in the box and column 27 in the background.
          EXPECT_NEAR(out[(5 * W + 3) * 4 + ch], boxes[k][ch] * 255.0, 1.01)
              << "box, channel " << ch;
          EXPECT_NEAR(out[(5 * W + 27) * 4 + ch], backgrounds[k][ch] * 255.0, 1.01)
              << "background, channel " << ch;
        }
      } else {
        // The planes packed from the same read-back: BT.709 limited-range luma of each half.
        Nv12Frame planes;
        ASSERT_TRUE(comp->pack_nv12(tickets[k], planes).has_value());
        const auto luma = [](const std::array<float, 3>& c) {
          // For the red background this gives 16 + 219 * 0.2126 = 62.6. The tolerance of just over
          // one step allows for rounding of both the colour and the luma.
          return 16.0 + 219.0 * (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]);
        };
        EXPECT_NEAR(planes.luma[5 * W + 3], luma(boxes[k]), 1.01);
        EXPECT_NEAR(planes.luma[5 * W + 27], luma(backgrounds[k]), 1.01);
      }
    }
  }
}

}  // namespace
}  // namespace qm_engine::compositor
