// Ghost copies of an animated clip in the preview's copy of the project: which clips get them,
// how many, where they go in the clip list, and that each one stands frozen where the clip is at
// its key's moment, faded by the key's weight and silent.

#include <gtest/gtest.h>

#include "qm/core/model/clip/clip_eval.hpp"
#include "qm/engine/preview/ghosts.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::preview {
namespace {

using namespace qm_engine::scene::testing;
namespace animation = qm_core::model::animation;

// Key times count from the clip's start, not from the timeline's. Linear easing keeps the values
// between two keys easy to work out.
animation::Keyframe key(animation::AnimProp prop, std::int64_t at_ms, float value) {
  animation::Keyframe k;
  k.property = prop;
  k.time = ms(at_ms);
  k.value = value;
  k.easing = animation::Easing{animation::easing::Linear{}};
  return k;
}

// A shape that slides from x 0.1 to 0.9 over its first second and is 2 s long.
clip::Clip& sliding(Project& p, clip::TrackKind track = clip::TrackKind::Shapes) {
  // The clip begins at 1 s on the timeline. The reference leads to the clip inside p, so changes
  // to it reach the project, but it may go stale once another clip is added.
  auto& c = add_shape(p, "#ff0000", 0, ms(1000), ms(2000), track);
  // Half a second into the clip x is 0.5, and from one second on it stays at 0.9.
  c.keyframes = {key(animation::AnimProp::X, 0, 0.1f), key(animation::AnimProp::X, 1000, 0.9f)};
  c.label = "Slide";
  c.volume = 0.8f;
  return c;
}

// The moments are 100 ms apart in microseconds from the clip's start: 0, 100000, 200000 for three
// keys. All of them carry the same weight.
std::vector<GhostKey> keys(int n, float weight = 0.5f) {
  std::vector<GhostKey> out;
  for (int i = 0; i < n; ++i) out.push_back({i * 100000, weight});
  return out;
}

TEST(PreviewGhosts, OnlyAnimatedClipsGetThemAndAtMostTen) {
  struct Row {
    const char* what;
    bool animated;
    bool mask;
    bool right_id;
    std::vector<GhostKey> keys;
    std::size_t ghosts;
  };
  // Keys 0 and 3 make no ghost but still use up two of the ten places. Keys 10 and 11 don't move
  // up to fill them, so 8 ghosts remain.
  std::vector<GhostKey> with_zero = keys(12);
  with_zero[0].weight = 0;
  with_zero[3].weight = -1;
  const Row rows[] = {
      {"three keys", true, false, true, keys(3), 3},
      {"twelve keys", true, false, true, keys(12), 10},
      {"zero and negative weights count toward the ten", true, false, true, with_zero, 8},
      {"no keyframes", false, false, true, keys(3), 0},
      {"a mask clip", true, true, true, keys(3), 0},
      {"an unknown clip", true, false, false, keys(3), 0},
      {"no keys", true, false, true, {}, 0},
      {"only weight 0", true, false, true, keys(4, 0.0f), 0},
  };
  for (const auto& row : rows) {
    Project p;
    add_shape(p, "#00ff00", 1, ms(0), ms(4000));
    auto& c = sliding(p);
    if (!row.animated) c.keyframes.clear();
    c.mask = row.mask;
    // A random id matches no clip in the project, which must then stay as it was.
    const auto id = row.right_id ? c.id : qm_core::ClipId::random();
    const auto before = p.timeline.clips;
    add_ghost_clips(p, {id, row.keys});
    EXPECT_EQ(p.timeline.clips.size(), before.size() + row.ghosts) << row.what;
    // Comparing the whole list also shows that the source clip and its neighbour were left
    // untouched.
    if (row.ghosts == 0) {
      EXPECT_EQ(p.timeline.clips, before) << row.what;
    }
  }
}

TEST(PreviewGhosts, FollowTheClipOnTheScreenTrackAndPrecedeItElsewhere) {
  for (const auto track :
       {clip::TrackKind::Screen, clip::TrackKind::Shapes, clip::TrackKind::Titles}) {
    Project p;
    add_shape(p, "#00ff00", 1, ms(0), ms(4000));
    // The id is copied out at once, because the next add_shape may move the clips.
    const auto id = sliding(p, track).id;
    add_shape(p, "#0000ff", 2, ms(0), ms(4000));
    const auto first = p.timeline.clips.front().id, last = p.timeline.clips.back().id;
    add_ghost_clips(p, {id, keys(3)});
    const auto& clips = p.timeline.clips;
    ASSERT_EQ(clips.size(), 6u);
    EXPECT_EQ(clips.front().id, first);
    EXPECT_EQ(clips.back().id, last);
    // With a neighbour at each end, the Screen order is first, clip, three ghosts, last, which
    // puts the clip at 1 and the run at 2. On the other tracks it is first, three ghosts, clip,
    // last: the run starts at 1 and the clip is at 4.
    const std::size_t at = track == clip::TrackKind::Screen ? 1 : 4;
    EXPECT_EQ(clips[at].id, id) << static_cast<int>(track);
    // The run keeps the keys' order: each ghost stands further along than the one before.
    const std::size_t run = track == clip::TrackKind::Screen ? 2 : 1;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_NE(clips[run + i].id, id);
      EXPECT_FALSE(clips[run + i].id == first || clips[run + i].id == last);
    }
    // 1000 ms on the timeline is the clip's first moment, where the moving clip itself is at 0.1.
    // The ghosts already stand at their own keys' places, 0.1, 0.18 and 0.26, so the order can be
    // read from x.
    const auto x = [&](std::size_t i) { return clip::transform_at(clips[run + i], ms(1000)).x; };
    EXPECT_LT(x(0), x(1));
    EXPECT_LT(x(1), x(2));
  }
}

TEST(PreviewGhosts, StandFrozenWhereTheClipIsAtTheKeysMoment) {
  Project p;
  auto& c = sliding(p);
  c.keyframes.push_back(key(animation::AnimProp::Rotation, 0, 0));
  c.keyframes.push_back(key(animation::AnimProp::Rotation, 2000, 90));
  // This X key is added behind the Rotation keys, so the list is not grouped by property. It moves
  // x back from 0.9 at 1 s to 0.5 at 1.5 s.
  c.keyframes.push_back(key(animation::AnimProp::X, 1500, 0.5f));
  const clip::Clip original = c;
  struct Row {
    std::int64_t key_us;
    std::int64_t seen_at_us;  // where in the clip the ghost's pose comes from
  };
  // Key moments outside the clip are held to its ends: 5 s counts as 2 s, where x is 0.5 and the
  // rotation 90, and -0.3 s counts as 0. At 1.25 s x is 0.7 and the rotation 56.25.
  for (const Row row :
       {Row{250000, 250000}, Row{1250000, 1250000}, Row{5000000, 2000000}, Row{-300000, 0}}) {
    const auto ghost = ghost_clip(original, {row.key_us, 1});
    const auto want =
        clip::transform_at(original, qm_core::Time{original.start.us + row.seen_at_us});
    // The pose holds over the whole clip.
    for (std::int64_t t : {0, 700000, 1999999}) {
      const auto got = clip::transform_at(ghost, qm_core::Time{ghost.start.us + t});
      EXPECT_NEAR(got.x, want.x, 1e-5) << row.key_us << " at " << t;
      EXPECT_NEAR(got.rotation, want.rotation, 1e-4) << row.key_us << " at " << t;
    }
    // The five source keys shrink to one for each animated property, placed at time 0. A single
    // key has nothing to blend towards, so its value holds for the whole clip.
    ASSERT_EQ(ghost.keyframes.size(), 2u);
    EXPECT_EQ(ghost.keyframes[0].property, animation::AnimProp::X);
    EXPECT_EQ(ghost.keyframes[1].property, animation::AnimProp::Rotation);
    for (const auto& k : ghost.keyframes) {
      EXPECT_EQ(k.time, qm_core::Time{0});
      EXPECT_EQ(k.easing, animation::Easing{animation::easing::EaseInOut{}});
    }
    EXPECT_EQ(ghost.start, original.start);
    EXPECT_EQ(ghost.duration, original.duration);
    EXPECT_EQ(ghost.lane_index, original.lane_index);
    EXPECT_EQ(ghost.content, original.content);
  }
}

TEST(PreviewGhosts, FadeByTheWeightAndMakeNoSound) {
  // Without an opacity key the clip's own opacity is scaled; with one, the key's value is.
  {
    Project p;
    auto& c = sliding(p);
    c.transform.opacity = 0.8f;
    const auto ghost = ghost_clip(c, {500000, 0.25f});
    // 0.8 * 0.25 = 0.2. The slide has no opacity key, so the weight acts on the transform.
    EXPECT_FLOAT_EQ(ghost.transform.opacity, 0.2f);
    EXPECT_NEAR(clip::visible_opacity(ghost, qm_core::Time{ghost.start.us + 10000}), 0.2f, 1e-5);
    EXPECT_TRUE(ghost.muted);
    EXPECT_EQ(ghost.volume, 0);
    EXPECT_FALSE(ghost.label);
    EXPECT_FALSE(ghost.link);
    EXPECT_FALSE(ghost.group);
    EXPECT_FALSE(ghost.transition_in);
    EXPECT_NE(ghost.id, c.id);
    // Each call gives a new id, even for the same clip and key, so several ghosts can stand in one
    // list.
    EXPECT_NE(ghost_clip(c, {500000, 0.25f}).id, ghost.id);
    // A weight above 1 is as opaque as the clip.
    EXPECT_FLOAT_EQ(ghost_clip(c, {500000, 3}).transform.opacity, 0.8f);
  }
  {
    Project p;
    auto& c = sliding(p);
    c.transform.opacity = 0.8f;
    c.keyframes.push_back(key(animation::AnimProp::Opacity, 0, 1));
    c.keyframes.push_back(key(animation::AnimProp::Opacity, 1000, 0));
    // Halfway between the keys 1 and 0 the opacity is 0.5, and the weight of 0.5 brings the
    // ghost's key to 0.25. The transform keeps its 0.8, so the weight is applied in one place
    // only.
    const auto ghost = ghost_clip(c, {500000, 0.5f});
    EXPECT_FLOAT_EQ(ghost.transform.opacity, 0.8f);
    const auto o = std::ranges::find(ghost.keyframes, animation::AnimProp::Opacity,
                                     &animation::Keyframe::property);
    ASSERT_NE(o, ghost.keyframes.end());
    EXPECT_NEAR(o->value, 0.25f, 1e-5);
  }
}

}  // namespace
}  // namespace qm_engine::preview
