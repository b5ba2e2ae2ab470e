// Key-list operations of the keyframe and path-key commands.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/model/clip/key_lists.hpp"

namespace edit_key_lists_test {

namespace model = qm_core::model;
namespace clip = qm_core::model::clip;
using model::animation::AnimProp;
using model::animation::Keyframe;
using qm_core::ClipId;
using qm_core::GroupId;
using qm_core::Time;

// Leaves the other fields at their defaults, so keys built here differ only in property, time and
// value.
Keyframe key(AnimProp p, std::int64_t at, float value = 0) {
  Keyframe k;
  k.property = p;
  k.time = Time::from_us(at);
  k.value = value;
  return k;
}

// The third member stays value-initialised, so two of these keys differ only in time or path.
clip::PathKey path_key(std::int64_t at, const char* path) {
  return clip::PathKey{Time::from_us(at), path, {}};
}

// A key goes when its time equals that of the key before it, whatever its path: "b" at 0 falls to
// "a" at 0. Nothing is sorted here, so the times 0, 5, 0 all stay, and a caller has to sort by
// time first.
TEST(KeyLists, PathKeysAtOneTimeKeepTheFirst) {
  std::vector<clip::PathKey> sorted = {path_key(0, "a"), path_key(0, "b"), path_key(5, "c")};
  clip::dedup_path_keys_by_time(sorted);
  EXPECT_EQ(sorted, (std::vector{path_key(0, "a"), path_key(5, "c")}));
  std::vector<clip::PathKey> unsorted = {path_key(0, "a"), path_key(5, "b"), path_key(0, "c")};
  clip::dedup_path_keys_by_time(unsorted);
  EXPECT_EQ(unsorted.size(), 3u) << "only neighbours are compared";
}

// Property and time together identify a key; the value plays no part. Opacity 2 at 100 falls to
// Opacity 1 at 100, while X at 100 stays.
TEST(KeyLists, KeyframeDuplicatesAgainstTheSeenList) {
  std::vector<Keyframe> keys = {key(AnimProp::Opacity, 100, 1), key(AnimProp::Opacity, 100, 2),
                                key(AnimProp::X, 100)};
  clip::SeenKeys seen;
  clip::dedup_keyframes(keys, seen);
  EXPECT_EQ(keys, (std::vector{key(AnimProp::Opacity, 100, 1), key(AnimProp::X, 100)}));
  EXPECT_EQ(seen.size(), 3u) << "every visited key is seen";

  // The seen list carries over between calls: X at 100 was met in the first list, so it goes here
  // although its value is now 5.
  std::vector<Keyframe> more = {key(AnimProp::X, 100, 5), key(AnimProp::Y, 100)};
  clip::dedup_keyframes(more, seen);
  EXPECT_EQ(more, std::vector{key(AnimProp::Y, 100)});
}

// Copies go to the end of the output list, and what it already holds stays in front.
TEST(KeyLists, KeysAfterAPointCarryOnRetimed) {
  const std::vector<Keyframe> keys = {key(AnimProp::X, 10), key(AnimProp::X, 20, 2),
                                      key(AnimProp::Y, 30), key(AnimProp::X, 40, 4)};
  std::vector<Keyframe> out = {key(AnimProp::X, 0, 9)};
  // Only keys with the sample key's property and a time after 20 qualify, and 15 is taken off each
  // time: X at 40 lands at 25. Y at 30 fails on its property.
  clip::keys_after_retimed(keys, key(AnimProp::X, 0), Time::from_us(20), Time::from_us(15), out);
  EXPECT_EQ(out, (std::vector{key(AnimProp::X, 0, 9), key(AnimProp::X, 25, 4)}))
      << "a key exactly at the point is not copied";
}

// The bounds are tested against the key's own time, before the offset is added: 10 lies within 10
// to 20, and the result is 1000 + 10 = 1010.
TEST(KeyLists, EarliestKeyWithinInclusiveBounds) {
  const std::vector<Keyframe> keys = {key(AnimProp::X, 10), key(AnimProp::X, 20),
                                      key(AnimProp::Y, 5), key(AnimProp::X, 30)};
  const clip::KeyFilter x_10_20{AnimProp::X, Time::from_us(10), Time::from_us(20)};
  EXPECT_EQ(clip::earliest_key_time(keys, Time::from_us(1000), x_10_20, Time::from_us(99999)),
            Time::from_us(1010));
  const clip::KeyFilter any{};
  EXPECT_EQ(clip::earliest_key_time(keys, Time{}, any, Time::from_us(7)), Time::from_us(5));
  EXPECT_EQ(clip::earliest_key_time(keys, Time{}, any, Time::from_us(3)), Time::from_us(3))
      << "never above the initial value";
  // With no key inside the bounds, the initial value comes back unchanged.
  const clip::KeyFilter none_inside{AnimProp::X, Time::from_us(11), Time::from_us(19)};
  EXPECT_EQ(clip::earliest_key_time(keys, Time{}, none_inside, Time::from_us(50)),
            Time::from_us(50));
}

// Clip keys count from the clip's start, 100 + 50 = 150. Keys of a group motion count from the
// given base, 10 + 20 = 30, and take part only when a base for that group is passed.
TEST(KeyLists, EarliestOverChosenClipsAndTheirGroupMotion) {
  GroupId g{};
  g.uuid.bytes[1] = 1;
  auto a = clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles, Time::from_us(100),
                            Time::from_us(1000));
  a.keyframes = {key(AnimProp::X, 50)};
  clip::GroupMotion motion;
  motion.group = g;
  motion.keyframes = {key(AnimProp::X, 20)};
  a.group_motions = {motion};
  auto b = a;
  // The copy needs an id of its own, or the list of chosen ids could not tell the two clips apart.
  b.id = ClipId::random();
  b.start = Time::from_us(0);
  b.group_motions.clear();
  const std::vector clips = {a, b};
  const clip::KeyFilter x{AnimProp::X, std::nullopt, std::nullopt};
  // Later than every candidate below, so each result comes from a key and not from the initial
  // value.
  const Time far = Time::from_us(1'000'000);
  const std::vector only_a = {a.id};
  EXPECT_EQ(clip::earliest_key_time_of_clips(clips, only_a, x, std::nullopt, far),
            Time::from_us(150));
  EXPECT_EQ(clip::earliest_key_time_of_clips(clips, only_a, x,
                                             clip::GroupBase{g, Time::from_us(10)}, far),
            Time::from_us(30));
  // The candidates are 150 from a, 90 + 20 = 110 from its group motion and 0 + 50 = 50 from b,
  // which has no group motion left.
  const std::vector both = {a.id, b.id};
  EXPECT_EQ(
      clip::earliest_key_time_of_clips(clips, both, x, clip::GroupBase{g, Time::from_us(90)}, far),
      Time::from_us(50));
}

}  // namespace edit_key_lists_test
