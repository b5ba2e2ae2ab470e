// The letters of a text on a path as one picture: its place and size from the turned letters'
// extents, and the letters sampled from the atlas, later ones on top.
#include <gtest/gtest.h>

#include <numbers>

#include "qm/engine/picture/picture.hpp"
#include "qm/engine/vector/letters_picture.hpp"

namespace qm_engine::vector {
namespace {

// A 20 × 20 atlas: a red letter in its left half, a blue one in its right.
std::vector<std::uint8_t> atlas() {
  std::vector<std::uint8_t> px(20 * 20 * 4);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      std::uint8_t* p = &px[std::size_t(y * 20 + x) * 4];
      p[x < 10 ? 0 : 2] = 255;
      p[3] = 255;
    }
  return px;
}

TEST(LettersPicture, PlaceSizeAndOrder) {
  const auto a = atlas();
  const PlacedLetter upright{0, 0, 10, 20, 100, 50, 0};
  const auto one = letters_to_picture(std::vector{upright}, a, 20, 20);
  ASSERT_TRUE(one);
  EXPECT_FLOAT_EQ(one->x, 46.5f);
  EXPECT_FLOAT_EQ(one->y, 19);
  EXPECT_FLOAT_EQ(one->width, 7);
  EXPECT_FLOAT_EQ(one->height, 12);
  const auto pic = sprite::decode_png(one->png);
  ASSERT_TRUE(pic);
  const auto at = [&](const sprite::Picture& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* q = &p.pixels[(std::size_t(y) * p.width + x) * 4];
    return std::array<int, 4>{q[0], q[1], q[2], q[3]};
  };
  EXPECT_EQ(pic->width, 14u);
  EXPECT_EQ(at(*pic, 7, 12), (std::array<int, 4>{255, 0, 0, 255}));  // the letter's middle
  EXPECT_EQ(at(*pic, 0, 0)[3], 0);                                   // the 2 px border

  // Turned a quarter: its extents swap.
  const auto turned = letters_to_picture(
      std::vector{PlacedLetter{0, 0, 10, 20, 100, 50, std::numbers::pi_v<float> / 2}}, a, 20, 20);
  ASSERT_TRUE(turned);
  EXPECT_FLOAT_EQ(turned->width, 12);
  EXPECT_FLOAT_EQ(turned->height, 7);

  // The blue letter drawn second covers the red one where they meet.
  const auto both =
      letters_to_picture(std::vector{upright, PlacedLetter{10, 0, 10, 20, 104, 50, 0}}, a, 20, 20);
  const auto two = sprite::decode_png(both->png);
  ASSERT_TRUE(two);
  EXPECT_EQ(at(*two, 8, 12), (std::array<int, 4>{0, 0, 255, 255}));

  EXPECT_FALSE(letters_to_picture(std::vector{PlacedLetter{0, 0, 20000, 10, 0, 0, 0}}, a, 20, 20));
  EXPECT_FALSE(letters_to_picture(std::vector<PlacedLetter>{}, a, 20, 20));
}

}  // namespace
}  // namespace qm_engine::vector
