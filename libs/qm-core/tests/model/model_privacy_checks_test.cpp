/*
 * Feeds unordered, out-of-frame privacy keys to the checker and pins the cleaned list it returns,
 * then the refusal for a find without keys.
 */
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/model/clip/privacy_checks.hpp"

namespace model_privacy_checks_test {

namespace clip = qm_core::model::clip;
using qm_core::Time;

// Varies only time, x and width; the vertical position and height stay fixed and valid.
clip::PrivacyKey key(long long t, float x, float w) {
  return clip::PrivacyKey{Time{t}, x, 0.5f, w, 0.2f};
}

TEST(PrivacyChecks, BoxesFitTheFrameAndKeysComeInTimeOrder) {
  clip::PrivacyFind f;
  f.keys = {key(300, 0.9f, 0.5f), key(100, 1.0f, 0.3f), key(200, -0.2f, 0.4f),
            key(100, 0.1f, 0.1f)};
  const auto checked = clip::privacy_finds_checked(std::vector{f});
  ASSERT_TRUE(checked) << checked.error().message();
  const auto& keys = (*checked)[0].keys;
  ASSERT_EQ(keys.size(), 4u);
  // Sorted stably by time: the two keys at 100 keep their order.
  EXPECT_EQ(keys[0].x, 1.0f);
  // At x = 1.0 no room is left, so the width falls to the minimum of 0.001 instead of zero.
  EXPECT_FLOAT_EQ(keys[0].w, 0.001f);
  EXPECT_FLOAT_EQ(keys[1].x, 0.1f);
  EXPECT_FLOAT_EQ(keys[2].x, 0.0f);
  // Moving x from -0.2 to 0 keeps the full width of 0.4; the part outside is not cut off.
  EXPECT_FLOAT_EQ(keys[2].w, 0.4f);
  EXPECT_NEAR(keys[3].w, 0.1f, 1e-6f);
  EXPECT_EQ((*checked)[0].id, f.id);

  // A find's key count is checked before its id.
  clip::PrivacyFind twin = f;
  twin.keys.clear();
  const auto refused = clip::privacy_finds_checked(std::vector{f, twin});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "a find needs at least one key");
}

}  // namespace model_privacy_checks_test
