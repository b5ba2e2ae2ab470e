// Drawn masks rasterised into one coverage picture: raster sizes, how modes combine, expand
// and feather at the raster's scale, bad outlines, and the cache's keys.

#include <gtest/gtest.h>

#include <cmath>

#include "qm/engine/mask_raster/mask_raster.hpp"

namespace qm_engine::mask_raster {
namespace {

namespace mask = qm_core::model::mask;

// A rectangle in frame fractions (straight edges: zero handles).
mask::LayerMask rect(float x0, float y0, float x1, float y1,
                     mask::MaskMode mode = mask::MaskMode::add) {
  mask::LayerMask m;
  m.id = "r";
  // Corners run from the top left through the top right, so points[2] is the bottom right one. The
  // handles stay at their defaults.
  m.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  m.mode = mode;
  return m;
}

// Reads the pixel under a point given in frame fractions, rounding down: 0.5 of 512 is column 256.
// Both fractions must stay below 1, since 1 would land in the next row or past the end.
std::uint8_t at(const MaskRaster& r, float fx, float fy) {
  const auto x = std::uint32_t(fx * r.width), y = std::uint32_t(fy * r.height);
  return (*r.coverage)[std::size_t(y) * r.width + x];
}

TEST(MaskRaster, SizesFollowTheFrameShape) {
  // The longer side is 512 and the other follows the aspect, but is at least 8: an aspect of 100
  // would give about 5. Zero, negative, infinite and NaN aspects fall back to the 16:9 size.
  const struct {
    float aspect;
    std::uint32_t w, h;
  } cases[] = {{16.0f / 9, 512, 288}, {9.0f / 16, 288, 512}, {100, 512, 8},        {1, 512, 512},
               {0, 512, 288},         {-2, 512, 288},        {INFINITY, 512, 288}, {NAN, 512, 288}};
  for (const auto& c : cases) {
    const auto [w, h] = raster_size(c.aspect);
    EXPECT_EQ(w, c.w) << c.aspect;
    EXPECT_EQ(h, c.h) << c.aspect;
  }
}

TEST(MaskRaster, HiddenOrNoMasksLeaveTheLayerUnmasked) {
  auto hidden = rect(0.1f, 0.1f, 0.5f, 0.5f);
  hidden.hidden = true;
  // No value means there is nothing to mask with, which differs from a picture of zeros that hides
  // the layer. The arguments after the masks are the time in microseconds and the frame's aspect.
  EXPECT_FALSE(rasterize({}, 0, 1).has_value());
  EXPECT_FALSE(rasterize({&hidden, 1}, 0, 1).has_value());
}

TEST(MaskRaster, ModesCombineInListOrder) {
  using M = mask::MaskMode;
  struct Probe {
    float x, y;
    int value;
  };
  struct Case {
    const char* name;
    std::vector<mask::LayerMask> masks;
    std::vector<Probe> probes;
  };
  auto half_opacity = [](mask::LayerMask m) {
    m.opacity = 0.5f;
    return m;
  };
  auto inverted = [](mask::LayerMask m) {
    m.invert = true;
    return m;
  };
  auto zero_opacity = [](mask::LayerMask m) {
    m.opacity = 0;
    return m;
  };
  // Two half-opaque adds give about 128 where they overlap, as the maximum of 127.5 and 127.5; a
  // sum would give 255. With intersect, opacity weakens the effect on what is already there: at x
  // 0.2 a full one leaves 0, one at opacity 0 leaves 255.
  const std::vector<Case> cases = {
      {"add starts from nothing",
       {rect(0.25f, 0.25f, 0.75f, 0.75f)},
       {{0.5f, 0.5f, 255}, {0.1f, 0.1f, 0}}},
      {"subtract starts from everything",
       {rect(0.25f, 0.25f, 0.75f, 0.75f, M::subtract)},
       {{0.5f, 0.5f, 0}, {0.1f, 0.1f, 255}}},
      {"two adds overlap by maximum",
       {half_opacity(rect(0, 0, 0.6f, 1)), half_opacity(rect(0.4f, 0, 1, 1))},
       {{0.5f, 0.5f, 128}, {0.1f, 0.5f, 128}}},
      {"intersect keeps the overlap",
       {rect(0, 0, 0.6f, 1), rect(0.4f, 0, 1, 1, M::intersect)},
       {{0.5f, 0.5f, 255}, {0.2f, 0.5f, 0}, {0.8f, 0.5f, 0}}},
      {"intersect at opacity 0 changes nothing",
       {rect(0, 0, 0.6f, 1), zero_opacity(rect(0.4f, 0, 1, 1, M::intersect))},
       {{0.2f, 0.5f, 255}, {0.8f, 0.5f, 0}}},
      {"invert",
       {inverted(rect(0.25f, 0.25f, 0.75f, 0.75f))},
       {{0.5f, 0.5f, 0}, {0.1f, 0.1f, 255}}},
  };
  for (const auto& c : cases) {
    const auto r = rasterize(c.masks, 0, 1);
    ASSERT_TRUE(r.has_value()) << c.name;
    // One level of tolerance lets 127.5 round either way.
    for (const auto& p : c.probes) EXPECT_NEAR(at(*r, p.x, p.y), p.value, 1) << c.name;
  }
}

TEST(MaskRaster, ExpandAndFeatherAtTheRasterScale) {
  // Raster 512 x 288: s = 288 / 1080. A rectangle whose left edge sits at x = 128.
  const auto base = rect(0.25f, 0.25f, 0.75f, 0.75f);
  const auto plain = rasterize({&base, 1}, 0, 16.0f / 9);
  ASSERT_TRUE(plain.has_value());
  // Row 144 is the middle of 288, far from the rectangle's top at 72 and bottom at 216, so only
  // the upright edges affect what is read.
  auto row = [](const MaskRaster& r, std::uint32_t x) {
    return (*r.coverage)[std::size_t(144) * r.width + x];
  };
  // The probes keep a pixel or more off the edge at 128, so they don't depend on how the edge
  // itself is smoothed.
  EXPECT_EQ(row(*plain, 126), 0);
  EXPECT_EQ(row(*plain, 129), 255);

  auto small_expand = base;
  small_expand.expand = 1.5f;  // 0.4 raster pixels: nothing changes
  EXPECT_EQ(*rasterize({&small_expand, 1}, 0, 16.0f / 9)->coverage, *plain->coverage);
  auto small_feather = base;
  small_feather.feather = 3;  // r = round(0.4) = 0: no blur
  EXPECT_EQ(*rasterize({&small_feather, 1}, 0, 16.0f / 9)->coverage, *plain->coverage);

  auto grown = base;
  grown.expand = 10;  // about 2.67 px outwards
  const auto g = rasterize({&grown, 1}, 0, 16.0f / 9);
  // The edge moves from 128 to about 125.3, so 126 is now inside and 124 still outside. Shrinking
  // by the same amount moves it to about 130.7, between the probes at 129 and 132.
  EXPECT_EQ(row(*g, 126), 255);
  EXPECT_EQ(row(*g, 124), 0);
  auto shrunk = base;
  shrunk.expand = -10;
  const auto s = rasterize({&shrunk, 1}, 0, 16.0f / 9);
  EXPECT_EQ(row(*s, 129), 0);
  EXPECT_EQ(row(*s, 132), 255);

  auto soft = base;
  // The radius is half the feather at the raster's scale: 30 * 288 / 1080 / 2 = 4.
  soft.feather = 30;  // r = 4: three rounds of a 9-pixel box
  const auto f = rasterize({&soft, 1}, 0, 16.0f / 9);
  // On the edge the blur gives a middle value, so the bounds are wide. Three rounds of radius 4
  // reach 12 pixels, from about 116 to 140, which leaves 110 and 146 untouched.
  EXPECT_GT(row(*f, 128), 60);
  EXPECT_LT(row(*f, 128), 195);
  EXPECT_EQ(row(*f, 110), 0);
  EXPECT_EQ(row(*f, 146), 255);
}

TEST(MaskRaster, OutlinesWithBadNumbersCoverNothing) {
  auto bad = rect(0.25f, 0.25f, 0.75f, 0.75f);
  // One bad coordinate empties the whole outline, yet a picture still comes back, so the layer is
  // hidden and not left unmasked.
  bad.points[2].x = NAN;
  const auto r = rasterize({&bad, 1}, 0, 1);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(at(*r, 0.5f, 0.5f), 0);
  bad.invert = true;  // an empty outline inverted shows everything
  EXPECT_EQ(at(*rasterize({&bad, 1}, 0, 1), 0.5f, 0.5f), 255);
  auto huge = rect(0.25f, 0.25f, 0.75f, 0.75f);
  // Only a returned picture is asked for here; the coverage such extreme values give is left open.
  huge.feather = 1e30f;
  huge.expand = NAN;
  EXPECT_TRUE(rasterize({&huge, 1}, 0, 1).has_value());
}

TEST(MaskRaster, KeysFollowContentAndMovingTime) {
  const auto still = rect(0.2f, 0.2f, 0.6f, 0.6f);
  const auto a = rasterize({&still, 1}, 0, 2);
  const auto b = rasterize({&still, 1}, 5'000'000, 2);
  // The times differ by five seconds, but a mask without keyframes doesn't take time into its key.
  EXPECT_EQ(a->key, b->key);
  // This compares the handles, not the pixels: both calls must return the same stored picture.
  EXPECT_EQ(a->coverage, b->coverage) << "a still mask is drawn once";

  auto moving = still;
  // The square moves from 0.2-0.6 to 0.4-0.8 within one second, so the point at 0.3 is inside at
  // the start and outside at the end.
  moving.keys = {{qm_core::Time{0}, still.points},
                 {qm_core::Time{1'000'000}, rect(0.4f, 0.4f, 0.8f, 0.8f).points}};
  const auto m0 = rasterize({&moving, 1}, 0, 2);
  const auto m1 = rasterize({&moving, 1}, 1'000'000, 2);
  EXPECT_NE(m0->key, m1->key);
  EXPECT_EQ(at(*m0, 0.3f, 0.3f), 255);
  EXPECT_EQ(at(*m1, 0.3f, 0.3f), 0);
}

TEST(MaskRaster, AThirteenthPictureEvictsTheFirst) {
  std::vector<std::uint64_t> keys;
  const auto first = rect(0.01f, 0.1f, 0.5f, 0.5f);
  // Held to the end of the test, so the evicted picture stays alive to be compared with the new
  // one.
  const auto kept = rasterize({&first, 1}, 0, 3);
  for (int i = 1; i <= 12; ++i) {
    // Left edges from 0.02 to 0.13 give twelve outlines that differ from the first and from each
    // other, so each needs an entry of its own.
    const auto m = rect(0.01f * float(i + 1), 0.1f, 0.5f, 0.5f);
    rasterize({&m, 1}, 0, 3);
  }
  const auto again = rasterize({&first, 1}, 0, 3);
  // The key depends on content alone, so it survives eviction; the picture is a new object with
  // equal pixels.
  EXPECT_EQ(again->key, kept->key);
  EXPECT_NE(again->coverage, kept->coverage) << "drawn again after eviction";
  EXPECT_EQ(*again->coverage, *kept->coverage);
}

}  // namespace
}  // namespace qm_engine::mask_raster
