// Clip selections, lane neighbour searches and in-place list filters.
#include <gtest/gtest.h>

#include <vector>

#include "qm/core/logic/clip_selection.hpp"
#include "qm/core/logic/lane_search.hpp"
#include "support/logic_fixtures.hpp"

namespace logic_clip_lists_test {

using namespace qm_test::logic;
namespace logic = qm_core::logic;
using qm_core::ClipId;

// The strict lookup fails as a whole and names the unknown id x. The lenient one leaves x out and
// returns the rest in the order asked.
TEST(LogicClipLists, LookupsByIdStrictAndLenient) {
  const std::vector clips = {clip_on(TrackKind::Titles, 0, s(0), s(1)),
                             clip_on(TrackKind::Titles, 0, s(1), s(1))};
  const ClipId a = clips[0].id, b = clips[1].id, x = ClipId::random();
  auto strict = logic::clips_by_ids(std::vector{a, x, b}, clips);
  ASSERT_FALSE(strict);
  EXPECT_EQ(strict.error(), qm_core::edit::CoreError::not_found("clip", x));
  EXPECT_EQ(logic::clips_by_ids_known(std::vector{a, x, b}, clips),
            (logic::ClipRefs{&clips[0], &clips[1]}));
  // A repeated id isn't merged: asking for a twice gives two pointers to the same clip.
  EXPECT_EQ(*logic::clips_by_ids(std::vector{a, a}, clips),
            (logic::ClipRefs{&clips[0], &clips[0]}));
  // The clip's own id is left out, so a selection of just that clip has no others.
  EXPECT_TRUE(logic::other_clip_ids(std::vector{a}, clips[0]).empty());
}

// An empty set and no set differ: the empty set matches no clip, while `std::nullopt` puts no
// limit on the search.
TEST(LogicClipLists, SetsGivenButEmpty) {
  std::vector clips = {clip_on(TrackKind::Titles, 0, s(0), s(1)),
                       clip_on(TrackKind::Titles, 0, s(1), s(1))};
  clips[1].preset_ref = model::clip::PresetRef{};
  const std::vector<ClipId> none;
  EXPECT_TRUE(logic::preset_made_clip_ids(clips, std::span<const ClipId>(none)).empty());
  EXPECT_EQ(logic::preset_made_clip_ids(clips, std::nullopt), (std::vector{clips[1].id}));
  EXPECT_EQ(logic::clips_outside_set_cloned(clips, none).size(), 2u);

  // These filters change the list they are given, so each runs on its own copy. With an empty set,
  // keeping leaves nothing and dropping leaves everything.
  auto kept = clips;
  logic::keep_clips_in_set(kept, none);
  EXPECT_TRUE(kept.empty());
  auto dropped = clips;
  logic::drop_clips_in_set(dropped, none);
  EXPECT_EQ(dropped, clips);
}

TEST(LogicClipLists, LinksAndCameraTargets) {
  const qm_core::LinkId link = qm_core::LinkId::random();
  // The microphone clip lasts 1 µs longer than the other two, which is enough to fall outside the
  // same span.
  std::vector clips = {clip_on(TrackKind::Screen, 0, s(0), s(5)),
                       clip_on(TrackKind::Microphone, 0, s(0), us(5000001)),
                       clip_on(TrackKind::Camera, 0, s(0), s(5))};
  for (Clip& c : clips) c.link = link;
  EXPECT_EQ(logic::linked_clips_with_same_span(clips, clips[0], link, clips[0]),
            (logic::ClipRefs{&clips[2]}));
  // Going through the link id brings back all three clips, as length plays no part here.
  EXPECT_EQ(
      logic::clips_with_links(clips, logic::link_ids_of_clips(clips, std::vector{clips[1].id}))
          .size(),
      3u);

  // The target is the centre of the box: x = 0.2 + 0.5 / 2 = 0.45 and y = 0.1 + 0.4 / 2 = 0.3. The
  // depth of 20 fits (3 - 1) × 10.
  clips[0].transform = {0.2f, 0.1f, 0.5f, 0.4f};
  const logic::DepthMap depth = {{clips[0].id, 3}};
  const auto targets =
      logic::camera_move_targets(std::vector{clips[0].id, clips[1].id}, clips, depth, 1, 10);
  // The microphone clip was asked for too, but yields no target.
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_NEAR(targets[0].x, 0.45f, 1e-6);
  EXPECT_NEAR(targets[0].y, 0.3f, 1e-6);
  EXPECT_NEAR(targets[0].depth, 20, 1e-6);
}

TEST(LogicClipLists, MediaSpansOnRecordingTracksOnly) {
  const qm_core::MediaId m = qm_core::MediaId::random();
  std::vector clips = {clip_on(TrackKind::Screen, 0, s(0), s(2)),
                       clip_on(TrackKind::Music, 0, s(0), s(2))};
  // Both clips play the same media, yet the one on the music track must give no span.
  clips[0].media_id = clips[1].media_id = m;
  clips[0].source_in = s(1);
  // At speed 1.5 the clip's 2 s on the timeline use 3 s of source, so the span runs from 1 s to 4
  // s.
  clips[0].speed = 1.5f;
  const auto spans = logic::media_clip_source_spans(clips, m);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].from, s(1));
  EXPECT_EQ(spans[0].to, s(4));
}

TEST(LogicClipLists, LaneNeighbours) {
  Clip c = clip_on(TrackKind::Titles, 0, s(2), s(2));
  Clip before = clip_on(TrackKind::Titles, 0, s(0), s(1));
  Clip grouped = clip_on(TrackKind::Titles, 0, s(0), ms(1500));
  grouped.group = model::clip::ClipGroup{};
  Clip near = clip_on(TrackKind::Titles, 0, us(4019999), s(1));
  Clip far = clip_on(TrackKind::Titles, 0, us(4020000), s(1));
  const std::vector clips = {c, before, grouped, near, far};
  // `grouped` ends later, at 1.5 s, but a clip in a group is passed over, so the end of `before`
  // is the answer.
  EXPECT_EQ(logic::previous_end_in_lane(clips, c, Time{}), s(1));
  // c ends at 4 s. A start 19999 µs after that still touches; one 20000 µs after, as `far` has,
  // doesn't.
  const auto touching = logic::next_touching_clip(clips, c, s(100));
  EXPECT_EQ(touching.clip, &clips[3]);
  EXPECT_EQ(logic::next_touching_clip(std::vector{c, far}, c, s(100)).clip, nullptr);
  // The gap is measured from the start of c, not its end: 4019999 - 2000000 = 2019999 µs.
  EXPECT_EQ(logic::gap_to_next_clip(clips, c, s(100)), us(2019999));

  std::vector linked = {c, near, far};
  // A clip linked to the one asked about is no obstacle, so the gap now reaches to `far`.
  linked[0].link = linked[1].link = qm_core::LinkId::random();
  EXPECT_EQ(logic::gap_to_next_clip(linked, linked[0], s(100)), us(2020000));

  // `before` ends exactly where the range begins, which isn't an overlap.
  EXPECT_EQ(logic::lanes_in_use(std::vector{before}, TrackKind::Titles, s(1), s(3), 0), 0);
  EXPECT_EQ(logic::lanes_in_use(std::vector{c}, TrackKind::Titles, s(1), s(3), 0), 1);
}

TEST(LogicClipLists, WidestInputRecordingPrefersTheScreen) {
  auto rec = media_of(s(60));
  rec.input = "keys";
  Clip layer = clip_on(TrackKind::Titles, 0, s(0), s(4));
  // The screen and camera clips each cover 2 s of the layer, so width alone can't decide and the
  // screen clip must win.
  Clip screen = clip_on(TrackKind::Screen, 0, s(0), s(2));
  Clip cam = clip_on(TrackKind::Camera, 0, s(2), s(2));
  screen.media_id = cam.media_id = rec.id;
  const std::vector media = {rec};
  const std::vector clips = {layer, screen, cam};
  const auto best = logic::widest_input_recording(clips, layer, media, s(0), s(4), {});
  EXPECT_EQ(best.clip, &clips[1]);
  EXPECT_TRUE(best.on_screen);
  const auto first = logic::first_input_recording(clips, layer, media, s(0), s(4));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->clip, &clips[1]);
  EXPECT_FALSE(logic::first_input_recording(clips, layer, media, s(10), s(11)));
}

TEST(LogicClipLists, Filters) {
  std::vector<int> out = {9};
  const std::vector<int> from = {1, 2, 3};
  // Items are added behind what `out` already holds. A count of 0 adds nothing, and one past the
  // end takes the whole list.
  logic::last_n_reversed<int>(from, 0, out);
  EXPECT_EQ(out, (std::vector<int>{9}));
  logic::last_n_reversed<int>(from, 5, out);
  EXPECT_EQ(out, (std::vector<int>{9, 3, 2, 1}));

  Clip t1 = clip_on(TrackKind::Titles, 0, s(0), s(1));
  model::clip::TextContent hi;
  hi.text = "Hi";
  t1.content = hi;
  Clip t2 = t1;
  t2.id = ClipId::random();
  t2.track = TrackKind::Captions;
  std::vector list = {t1, t2, clip_on(TrackKind::Titles, 0, s(0), s(1))};
  // t2 has the same text and times as t1 but sits on another track, so it stays, as does the clip
  // made without text.
  logic::drop_duplicate_text_clips(list, std::vector{t1});
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, t2.id);

  std::vector<qm_core::edit::change::ClipChanged> pairs = {{t1, t1}, {t1, t2}};
  logic::drop_unchanged_clip_pairs(pairs);
  EXPECT_EQ(pairs.size(), 1u);
}

}  // namespace logic_clip_lists_test
