// The copies a repeater lays out round its layer; numbers worked out by hand from the copy
// rules.

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/repeat_copies.hpp"

namespace {

namespace anim = qm_core::model::animation;
using qm_core::model::motion_tools::copies_at;
using qm_core::model::motion_tools::Repeater;
using qm_core::model::motion_tools::RepeaterCopy;

// Spells the tables' times in whole milliseconds; the model wraps them in its own Time type.
qm_core::Time ms(std::int64_t v) { return qm_core::Time::from_ms(v); }

// Easing is set to linear so that a value between two keys can be worked out by hand: copies keyed
// 0 at 0 ms and 4 at 2000 ms stand at 2 at 1000 ms.
anim::Keyframe key(anim::AnimProp prop, std::int64_t at_ms, float value) {
  anim::Keyframe k;
  k.property = prop;
  k.time = ms(at_ms);
  k.value = value;
  k.easing = anim::easing::Linear{};
  return k;
}

// Arguments run in the order the rows read them; end is the opacity reached at the copy count, not
// at the first copy.
Repeater repeater(float copies, float ox, float oy, float turn, float scale, float end) {
  Repeater r;
  r.copies = copies;
  r.offset_x = ox;
  r.offset_y = oy;
  r.rotation = turn;
  r.scale = scale;
  r.end_opacity = end;
  return r;
}

TEST(RepeaterCopies, StepsAddUp) {
  struct Row {
    const char* name;
    Repeater r;
    std::vector<anim::Keyframe> keys;
    std::vector<RepeaterCopy> want;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each copy adds the offset turned by the rotation gathered so far. With 80 px and 90 degrees
  // the steps are (80,0), (0,80), (-80,0), (0,-80), which sum back to (0,0), while the rotation
  // itself runs on to 360 without wrapping. For 2.5 copies the fade is 1 - 0.6 * i / 2.5, giving
  // 0.76 and 0.52; the third copy stops at the end value 0.4 and is halved by the leftover 0.5,
  // giving 0.2.
  const std::vector<Row> rows = {
      {"a new repeater: three copies 80 px apart, no fade",
       Repeater{},
       {},
       {{80, 0, 0, 1, 1}, {160, 0, 0, 1, 1}, {240, 0, 0, 1, 1}}},
      {"a quarter turn a step walks a square and comes back onto the layer",
       repeater(4, 80, 0, 90, 1, 1),
       {},
       {{80, 0, 90, 1, 1}, {80, 80, 180, 1, 1}, {0, 80, 270, 1, 1}, {0, 0, 360, 1, 1}}},
      {"the offset turns with the copy it starts from, down as well as across",
       repeater(2, 0, 100, 90, 1, 1),
       {},
       {{0, 100, 90, 1, 1}, {-100, 100, 180, 1, 1}}},
      {"sizes multiply; opacity falls evenly to the end at the last copy",
       repeater(3, 10, 0, 0, 0.5f, 0.4f),
       {},
       {{10, 0, 0, 0.5f, 0.8f}, {20, 0, 0, 0.25f, 0.6f}, {30, 0, 0, 0.125f, 0.4f}}},
      {"a fraction fades the last copy in, the fade still reaching its end at the count",
       repeater(2.5f, 10, 0, 0, 1, 0.4f),
       {},
       {{10, 0, 0, 1, 0.76f}, {20, 0, 0, 1, 0.52f}, {30, 0, 0, 1, 0.2f}}},
      {"none", repeater(0, 10, 0, 0, 1, 1), {}, {}},
      {"numbers that are not numbers take no step",
       repeater(1, nan, nan, nan, nan, nan),
       {},
       {{0, 0, 0, 1, 1}}},
      {"every number follows its keys",
       Repeater{},
       {key(anim::AnimProp::RepeaterCopies, 0, 0), key(anim::AnimProp::RepeaterCopies, 2000, 4),
        key(anim::AnimProp::RepeaterOffsetX, 0, 50), key(anim::AnimProp::RepeaterRotation, 0, 180),
        key(anim::AnimProp::RepeaterOpacity, 0, 0)},
       {{50, 0, 180, 1, 0.5f}, {0, 0, 360, 1, 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The sample time matters only to the keyed row, where 1000 ms falls midway between the two
    // copy-count keys.
    const auto got = copies_at(r.r, r.keys, ms(1000));
    // Stops before the loop indexes both lists by the same i.
    ASSERT_EQ(got.size(), r.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(got[i].dx, r.want[i].dx, 1e-3);
      EXPECT_NEAR(got[i].dy, r.want[i].dy, 1e-3);
      EXPECT_NEAR(got[i].rotation, r.want[i].rotation, 1e-4);
      EXPECT_NEAR(got[i].scale, r.want[i].scale, 1e-6);
      EXPECT_NEAR(got[i].opacity, r.want[i].opacity, 1e-5);
    }
  }
}

TEST(RepeaterCopies, CountScaleAndEndAreHeldToTheirRanges) {
  const auto many = copies_at(repeater(40, 1, 0, 0, 9, 1.5f), {}, ms(0));
  // The count is capped at 36, so 40 copies asked for give 36.
  ASSERT_EQ(many.size(), 36u);
  // The second copy shows the cap on the step: 9 is held to 4, and 4 * 4 is 16.
  EXPECT_FLOAT_EQ(many[1].scale, 16);
  EXPECT_EQ(many.back().opacity, 1.0f);
  const auto small = copies_at(repeater(1, 1, 0, 0, 0.01f, -1), {}, ms(0));
  ASSERT_EQ(small.size(), 1u);
  EXPECT_FLOAT_EQ(small[0].scale, 0.05f);
  EXPECT_EQ(small[0].opacity, 0.0f);
  // A negative count lays out nothing, the same as zero.
  EXPECT_TRUE(copies_at(repeater(-3, 1, 0, 0, 1, 1), {}, ms(0)).empty());
}

}  // namespace
