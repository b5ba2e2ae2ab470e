// Splitting a clip: the cut point, each piece's keyframes, entrance and exit, and caption words.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "qm/core/logic/split.hpp"
#include "support/logic_fixtures.hpp"

namespace logic_split_test {

using namespace qm_test::logic;
namespace logic = qm_core::logic;
using model::animation::AnimProp;
using model::animation::Easing;
using model::animation::Keyframe;

// The fraction wins over the time when both are given. The clip runs from 10 s to 14 s, so the
// rows with time zero could not pass on their time alone: 0.5 of 4 s gives 12 s. The NaN row shows
// it from the other side, since 11 s is inside the clip and is still refused. Both ends of the
// clip are refused too, because a cut there would leave a piece of no length.
TEST(LogicSplit, SplitPointMustLieInsideTheClip) {
  const Clip c = clip_on(TrackKind::Screen, 0, s(10), s(4));
  const std::string inside = "the split point must be inside the clip";
  struct Row {
    Time at;
    std::optional<double> fraction;
    std::optional<Time> cut;  // none: refused
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Row rows[] = {
      {Time{}, 0.5, s(12)},
      {Time{}, 0.0, std::nullopt},
      {Time{}, 1.0, std::nullopt},
      {s(10), std::nullopt, std::nullopt},
      {s(14), std::nullopt, std::nullopt},
      {ms(13500), std::nullopt, ms(13500)},
      {ms(11000), nan, std::nullopt},  // NaN counts as 0: at the start
      {Time{}, 1e300, std::nullopt},   // held at the 64-bit limit, far past the end
      {Time{}, -1e300, std::nullopt},
      {Time{}, 0.0000001, std::nullopt},  // rounds to the start itself
      {Time{}, 0.0000002, us(10000001)},  // 0.8 µs rounds up into the clip
  };
  for (const Row& r : rows) {
    auto t = logic::split_point(c, r.at, r.fraction);
    if (r.cut) {
      ASSERT_TRUE(t) << r.at.us;
      EXPECT_EQ(*t, *r.cut);
    } else {
      ASSERT_FALSE(t) << r.at.us << " " << r.fraction.value_or(-1);
      EXPECT_EQ(t.error().message(), inside);
    }
  }
}

// The clip ends exactly on the largest 64-bit time. A fraction of 1e300 has to be held at that
// limit, which is the clip's end and so refused, instead of wrapping round to an early time.
TEST(LogicSplit, SplitPointNearTheLimits) {
  const Clip c =
      clip_on(TrackKind::Screen, 0, Time{std::numeric_limits<std::int64_t>::max() - 10}, us(10));
  EXPECT_FALSE(logic::split_point(c, Time{}, 1e300));
  auto t = logic::split_point(c, Time{}, 0.5);
  ASSERT_TRUE(t);
  // Half of 10 µs is 5 µs, added to a start of max - 10. The sum must be made in integers: doubles
  // just below 2^63 lie 1024 apart and could not hold this result.
  EXPECT_EQ(t->us, std::numeric_limits<std::int64_t>::max() - 5);
}

// Keyframe times count from the start of their clip. Opacity runs from 0 to 1 over 2 s, so the cut
// at 1 s falls on 0.5; that value closes the first piece and opens the second, and the picture
// doesn't jump at the cut.
TEST(LogicSplit, KeyframesCarryTheValueAtTheCut) {
  const auto project = project_with({});
  Clip c = clip_on(TrackKind::Titles, 0, s(0), s(4));
  const Easing linear{model::animation::easing::Linear{}};
  c.keyframes = {Keyframe{AnimProp::Opacity, s(0), 0, linear},
                 Keyframe{AnimProp::Opacity, s(2), 1, linear},
                 Keyframe{AnimProp::X, s(1), 0.25f, linear}};
  const auto [first, second] = logic::split_clip(project, c, s(1));
  EXPECT_NE(first.id, second.id);
  // The first piece keeps the id of the clip that was cut, so whatever refers to that id now means
  // the first piece.
  EXPECT_EQ(first.id, c.id);
  EXPECT_EQ(first.duration, s(1));
  EXPECT_EQ(second.duration, s(3));
  // X already has a key on the cut, so it is kept and not doubled. The key made for opacity comes
  // after the ones that were there, and the comparison depends on that order.
  EXPECT_EQ(first.keyframes, (std::vector<Keyframe>{
                                 Keyframe{AnimProp::Opacity, s(0), 0, linear},
                                 Keyframe{AnimProp::X, s(1), 0.25f, linear},
                                 Keyframe{AnimProp::Opacity, s(1), 0.5f, linear},
                             }));
  // Times are counted anew from the cut: the opacity key at 2 s lands at 1 s. X has no key after
  // the cut but still gets one at 0, or the second piece would lose its 0.25.
  EXPECT_EQ(second.keyframes, (std::vector<Keyframe>{
                                  Keyframe{AnimProp::Opacity, s(0), 0.5f, linear},
                                  Keyframe{AnimProp::Opacity, s(1), 1, linear},
                                  Keyframe{AnimProp::X, s(0), 0.25f, linear},
                              }));
}

TEST(LogicSplit, PiecesDropTheirOwnEndsAnimations) {
  const auto project = project_with({});
  Clip c = clip_on(TrackKind::Titles, 0, s(0), s(4));
  c.anim.in = model::layer_anim::LayerAnim{};
  c.anim.out = model::layer_anim::LayerAnim{};
  c.transition_in = model::clip::ClipTransition{};
  c.preset_ref = model::clip::PresetRef{};
  const auto [first, second] = logic::split_clip(project, c, s(3));
  // The entrance, the transition in and the preset reference belong to the start, so the first
  // piece has them alone; the exit goes with the end. Neither piece animates at the cut itself.
  EXPECT_TRUE(first.anim.in && !first.anim.out && first.transition_in && first.preset_ref);
  EXPECT_TRUE(!second.anim.in && second.anim.out && !second.transition_in && !second.preset_ref);
}

// A word belongs to the piece in which it starts. "three" starts at 1000 ms, before the cut at
// 1200 ms, and stays whole in the first piece; "four" goes to the second, at 1500 - 1200 = 300 ms.
TEST(LogicSplit, CaptionWordsGoWhereTheyAreSpoken) {
  const auto project = project_with({});
  Clip c = clip_on(TrackKind::Captions, 0, s(0), s(2));
  model::clip::TextContent text;
  text.text = "one two  three four";
  model::clip::TextAnimator anim;
  anim.times = {ms(0), ms(500), ms(1000), ms(1500)};
  text.animator = anim;
  c.content = text;
  const auto [first, second] = logic::split_clip(project, c, ms(1200));
  const auto& t1 = std::get<model::clip::TextContent>(*first.content);
  const auto& t2 = std::get<model::clip::TextContent>(*second.content);
  // The text is put together again from its words, which is why the double space of the source is
  // gone. The label follows the new text.
  EXPECT_EQ(t1.text, "one two three");
  EXPECT_EQ(t1.animator->times, (std::vector<Time>{ms(0), ms(500), ms(1000)}));
  EXPECT_EQ(first.label, "one two three");
  EXPECT_EQ(t2.text, "four");
  EXPECT_EQ(t2.animator->times, (std::vector<Time>{ms(300)}));
  EXPECT_EQ(second.label, "four");

  // Word times that don't match the words: both pieces keep the whole text.
  std::get<model::clip::TextContent>(*c.content).animator->times.pop_back();
  // Three times are left for four words, so no word can be placed. The text is then passed on
  // untouched, double space included.
  const auto [a, b] = logic::split_clip(project, c, ms(1200));
  EXPECT_EQ(std::get<model::clip::TextContent>(*b.content).text, "one two  three four");
}

TEST(LogicSplit, MainPictureLane) {
  model::timeline::Timeline t;
  EXPECT_FALSE(logic::main_picture_lane(t));
  t.clips = {clip_on(TrackKind::Broll, 0, s(0), s(1)), clip_on(TrackKind::Camera, 0, s(0), s(1)),
             clip_on(TrackKind::Screen, 1, s(0), s(1))};
  // B-roll doesn't count as the main picture even though it comes first in the list.
  EXPECT_EQ(logic::main_picture_lane(t), (model::timeline::LaneKey{TrackKind::Camera, 0}));
}

}  // namespace logic_split_test
