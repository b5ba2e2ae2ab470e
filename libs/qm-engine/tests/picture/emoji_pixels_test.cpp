// Premultiplied emoji pixels back to straight colour, against cairo's own PNG writer.
#include "picture/emoji_pixels.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qm/engine/compositor/planes.hpp"
#include "qm/engine/picture/picture.hpp"

namespace {

using Pixel = std::array<std::uint8_t, 4>;

TEST(EmojiPixels, UnpremultiplyDividesColourByAlphaRoundedAndHeld) {
  struct Case {
    const char* name;
    Pixel in, out;
  };
  const Case cases[] = {
      {"opaque is left as it is", {12, 200, 255, 255}, {12, 200, 255, 255}},
      {"clear black stays clear black", {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"clear with a colour is held to 255", {0, 9, 255, 0}, {0, 255, 255, 0}},
      {"half alpha, 127.5 rounds up", {64, 32, 0, 128}, {128, 64, 0, 128}},
      {"colour equal to alpha is full", {77, 1, 0, 77}, {255, 3, 0, 77}},
      {"below .5 rounds down", {1, 2, 3, 200}, {1, 3, 4, 200}},
      {"colour above alpha is held to 255", {200, 129, 255, 128}, {255, 255, 255, 128}},
      {"alpha 1", {1, 0, 0, 1}, {255, 0, 0, 1}},
      {"alpha 254", {127, 254, 1, 254}, {128, 255, 1, 254}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qm_engine::emoji::unpremultiply(c.in),
              std::vector<std::uint8_t>(c.out.begin(), c.out.end()))
        << c.name;

  // A run keeps its pixels in order; a trailing partial pixel is dropped.
  const std::vector<std::uint8_t> run{64, 32, 0, 128, 9, 9, 9, 255, 1, 2};
  EXPECT_EQ(qm_engine::emoji::unpremultiply(run),
            (std::vector<std::uint8_t>{128, 64, 0, 128, 9, 9, 9, 255}));
  EXPECT_TRUE(qm_engine::emoji::unpremultiply({}).empty());
}

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<std::uint8_t>*>(closure)->insert(
      static_cast<std::vector<std::uint8_t>*>(closure)->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Every premultiplied colour c of every alpha a (c <= a) written out by cairo as straight PNG,
// compared with the step and with the read-back's integer rule. The three agree except where
// c × 255 / a is exactly n + 0.5: there the step's division by a / 255 in doubles can land a
// hair below and round down (never by more than 1).
TEST(EmojiPixels, UnpremultiplyAgreesWithCairosPngWriterBarExactHalves) {
  constexpr int kW = 256, kH = 256;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  std::vector<std::uint8_t> premultiplied(std::size_t(kW) * kH * 4);
  for (int a = 0; a < kH; ++a)
    for (int c = 0; c < kW; ++c) {
      const std::uint32_t v = std::uint32_t(std::min(c, a));
      const std::uint32_t word = std::uint32_t(a) << 24 | v << 16 | (v / 2) << 8 | (v / 3);
      std::memcpy(data + std::ptrdiff_t(a) * stride + c * 4, &word, 4);
      std::uint8_t* p = premultiplied.data() + (std::size_t(a) * kW + c) * 4;
      p[0] = std::uint8_t(v), p[1] = std::uint8_t(v / 2), p[2] = std::uint8_t(v / 3),
      p[3] = std::uint8_t(a);
    }
  cairo_surface_mark_dirty(s);
  std::vector<std::uint8_t> png;
  ASSERT_EQ(cairo_surface_write_to_png_stream(s, append_png, &png), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(s);
  const auto cairo_straight = qm_engine::sprite::decode_png(png);
  ASSERT_TRUE(cairo_straight);
  ASSERT_EQ(cairo_straight->pixels.size(), premultiplied.size());

  const std::vector<std::uint8_t> step = qm_engine::emoji::unpremultiply(premultiplied);
  std::vector<std::uint8_t> read_back = premultiplied;
  qm_engine::compositor::unpremultiply_rgba(read_back);
  ASSERT_EQ(step.size(), premultiplied.size());
  for (std::size_t i = 0; i < step.size(); ++i) {
    const int a = premultiplied[i | 3];
    const int c = premultiplied[i];
    const std::string at =
        "c " + std::to_string(c) + " a " + std::to_string(a) + " byte " + std::to_string(i % 4);
    EXPECT_EQ(read_back[i], cairo_straight->pixels[i]) << at;
    const bool exact_half = i % 4 != 3 && a > 0 && (2 * 255 * c) % (2 * a) == a;
    if (step[i] == cairo_straight->pixels[i]) continue;
    EXPECT_TRUE(exact_half && step[i] + 1 == cairo_straight->pixels[i]) << at;
  }
}

}  // namespace
