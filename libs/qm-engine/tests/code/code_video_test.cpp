// Captured pictures into the straight RGBA a code layer's video is encoded from: 2 × 2 blocks
// give their clear pixels the block's visible colour, premultiplied colours are divided out, and
// bands of even rows come out as one call does.
#include "qm/engine/code/code_video.hpp"

#include <gtest/gtest.h>

namespace qm_engine::code_video {
namespace {

using Px = std::array<std::uint8_t, 4>;

std::vector<std::uint8_t> bytes_of(std::initializer_list<Px> pixels) {
  std::vector<std::uint8_t> out;
  for (const Px& p : pixels) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::uint8_t> packed(const std::vector<std::uint8_t>& src, code::PixelLayout layout,
                                 std::uint32_t w, std::uint32_t h, ChannelOrder order = kRgba) {
  std::vector<std::uint8_t> out(std::size_t(w) * h * 4, 7);
  pack_block_rows(src, layout, w, h, 0, h, order, out, std::size_t(w) * 4);
  return out;
}

TEST(CodeVideoPixels, BlocksOfTwoByTwo) {
  const code::PixelLayout straight{8, true, false, false};
  // Opaque blocks keep their colours; the other order swaps only red and blue.
  const auto opaque =
      bytes_of({{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}, {1, 2, 3, 255}});
  EXPECT_EQ(packed(opaque, straight, 2, 2), opaque);
  EXPECT_EQ(packed(opaque, straight, 2, 2, kBgra),
            bytes_of({{30, 20, 10, 255}, {60, 50, 40, 255}, {90, 80, 70, 255}, {3, 2, 1, 255}}));

  // A clear pixel takes the block's visible colour: (200·255 + 100·51 rounded) over the alphas.
  const auto edge = bytes_of({{200, 0, 0, 255}, {9, 9, 9, 0}, {0, 0, 100, 51}, {9, 9, 9, 0}});
  const std::uint32_t sum_a = 255 + 51;
  const std::uint32_t red = (sum_a / 2 + 200 * 255) / sum_a;
  const std::uint32_t blue = (sum_a / 2 + ((100 * 51 + 127) / 255) * 255) / sum_a;
  const auto bled = Px{std::uint8_t(red), 0, std::uint8_t(blue), 0};
  EXPECT_EQ(packed(edge, straight, 2, 2),
            bytes_of({{200, 0, 0, 255}, bled, {0, 0, 100, 51}, bled}));

  // Premultiplied: the visible pixels divided out with rounding; a block with no alpha is black.
  const code::PixelLayout premultiplied{8, true, true, false};
  const auto pre = bytes_of({{64, 32, 0, 128}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  const auto out = packed(pre, premultiplied, 2, 2);
  EXPECT_EQ((Px{out[0], out[1], out[2], out[3]}), (Px{128, 64, 0, 128}));  // (64 + c × 255) / 128
  EXPECT_EQ((Px{out[4], out[5], out[6], out[7]}), (Px{128, 64, 0, 0}));
  const auto clear = bytes_of({{5, 5, 5, 0}, {6, 6, 6, 0}, {7, 7, 7, 0}, {8, 8, 8, 0}});
  EXPECT_EQ(packed(clear, straight, 2, 2), std::vector<std::uint8_t>(16, 0));
}

TEST(CodeVideoPixels, LayoutsPartBlocksAndBands) {
  // B G R A rows stored bottom up, with two spare bytes at the end of each row.
  const std::uint32_t w = 3, h = 3;
  const code::PixelLayout layout{w * 4 + 2, false, false, true};
  std::vector<std::uint8_t> src(layout.stride * h, 0);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = src.data() + (h - 1 - y) * layout.stride + x * 4;
      p[0] = std::uint8_t(10 * x + y);  // blue
      p[2] = std::uint8_t(100 + y);  // red
      p[3] = 255;
    }
  const auto out = packed(src, layout, w, h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = out.data() + (y * w + x) * 4;
      EXPECT_EQ((Px{p[0], p[1], p[2], p[3]}),
                (Px{std::uint8_t(100 + y), 0, std::uint8_t(10 * x + y), 255}))
          << x << "," << y;
    }

  // A picture in bands of even rows is the picture in one call.
  const std::uint32_t bw = 5, bh = 9;
  std::vector<std::uint8_t> picture(std::size_t(bw) * bh * 4);
  for (std::size_t i = 0; i < picture.size(); ++i)
    picture[i] = std::uint8_t((i * 37) % 256 * (i % 4 == 3 && i % 3 ? 0 : 1));
  const code::PixelLayout plain{bw * 4, true, false, false};
  const auto whole = packed(picture, plain, bw, bh);
  std::vector<std::uint8_t> bands(whole.size(), 7);
  for (std::uint32_t first = 0; first < bh; first += 4)
    pack_block_rows(picture, plain, bw, bh, first, std::min(first + 4, bh), kRgba,
                    std::span(bands).subspan(std::size_t(first) * bw * 4), std::size_t(bw) * 4);
  EXPECT_EQ(bands, whole);

  // No rows, no width, or too few source bytes: nothing written.
  std::vector<std::uint8_t> untouched(16, 7);
  pack_block_rows(picture, plain, bw, bh, 2, 2, kRgba, untouched, 16);
  pack_block_rows(picture, plain, 0, bh, 0, bh, kRgba, untouched, 16);
  pack_block_rows(std::span(picture).first(10), plain, bw, bh, 0, 1, kRgba, untouched, 16);
  EXPECT_EQ(untouched, std::vector<std::uint8_t>(16, 7));
  EXPECT_TRUE(block_rgba(std::span(picture).first(10), plain, bw, bh).empty());
}

// A large picture is converted in bands on threads of their own, to the same bytes.
TEST(CodeVideoPixels, LargePicturesInBandsAsInOneCall) {
  const std::uint32_t w = 640, h = 362;
  const code::PixelLayout layout{w * 4, true, true, false};
  std::vector<std::uint8_t> picture(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i < picture.size(); i += 4) {
    const std::uint8_t a = std::uint8_t((i / 4) % 7 == 0 ? 0 : (i / 4) % 256);
    picture[i] = std::uint8_t(a * ((i / 4) % 3) / 2);
    picture[i + 1] = std::uint8_t(a / 3);
    picture[i + 2] = a;
    picture[i + 3] = a;
  }
  EXPECT_EQ(block_rgba(picture, layout, w, h), packed(picture, layout, w, h));
}

}  // namespace
}  // namespace qm_engine::code_video
