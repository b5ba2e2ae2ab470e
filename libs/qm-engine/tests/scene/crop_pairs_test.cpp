// The kept part of a crop as the scene draws it, for stored cuts good and bad.

#include <gtest/gtest.h>

#include <limits>

#include "qm/core/model/clip/crop_pairs.hpp"

namespace qm_engine::scene {
namespace {

namespace clip = qm_core::model::clip;

TEST(CropPairs, KeptRectangle) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A crop lists its cuts as left, top, right, bottom; what is kept is left, top, width, height.
  // Cuts of 0.1 and 0.3 at the sides keep a width of 0.6.
  struct Row {
    const char* name;
    clip::Crop crop;
    std::array<float, 4> kept;
  };
  // Two opposite cuts may take 0.95 together at most: 0.6 and 0.6 shrink to 0.475 each, leaving
  // 0.05. A negative cut counts as 0.
  const Row rows[] = {
      {"no crop", {}, {0, 0, 1, 1}},
      {"plain cuts", {0.1f, 0.2f, 0.3f, 0.1f}, {0.1f, 0.2f, 0.6f, 0.7f}},
      {"cuts past 0.95 stop there", {2, 0, 0, -1}, {0.95f, 0, 0.05f, 1}},
      {"overlapping cuts shrink together", {0.6f, 0, 0.6f, 0}, {0.475f, 0, 0.05f, 1}},
      {"a NaN cut is none", {nan, nan, 0.5f, nan}, {0, 0, 0.5f, 1}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto got = clip::clamp_crop_pairs(r.crop);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[std::size_t(i)], r.kept[std::size_t(i)], 1e-6f);
    EXPECT_LE(got[0] + got[2], 1.0f + 1e-6f);
    EXPECT_LE(got[1] + got[3], 1.0f + 1e-6f);
  }
}

}  // namespace
}  // namespace qm_engine::scene
