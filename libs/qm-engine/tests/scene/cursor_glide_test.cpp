#include "qm/engine/scene/cursor_glide.hpp"

#include <gtest/gtest.h>

#include <span>
#include <thread>
#include <vector>

namespace {

namespace scene = qm_engine::scene;
namespace clip = qm_core::model::clip;
using qm_core::Time;

qm_core::model::project::Project looping(float glide, std::int64_t clip_start_us,
                                         std::int64_t source_in_us) {
  qm_core::model::project::Project p;
  p.frame_rate = 30;
  p.presentation.cursor.show = true;
  p.presentation.cursor.loop_position = true;
  p.presentation.cursor.loop_glide = glide;
  qm_core::model::media::MediaRef m;
  m.id = qm_core::MediaId::random();
  m.path = "/rec/screen.mp4";
  m.input = "/rec/screen.input.json";
  m.duration = Time{20'000'000};
  p.media.push_back(m);
  auto c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                            Time{clip_start_us}, Time{10'000'000 - clip_start_us});
  c.media_id = m.id;
  c.source_in = Time{source_in_us};
  p.timeline.clips.push_back(c);
  return p;
}

// Hand-worked glides on a 10 s timeline at 30 fps: the last frame is at 9.966667 s.
TEST(CursorLoopGlide, GlidesBackOverTheLastMoments) {
  struct Case {
    const char* name;
    float glide;
    std::int64_t t;
    std::optional<scene::ExportSpan> span;
    std::optional<float> weight;  // none: no glide
  };
  const Case cases[] = {
      {"before the glide", 1.0f, 8'966'667, {}, {}},
      {"half way", 1.0f, 9'466'667, {}, 0.5f},
      {"a quarter", 1.0f, 9'216'667, {}, 0.15625f},
      {"the last frame", 1.0f, 9'966'667, {}, 1.0f},
      {"after the end", 1.0f, 10'000'001, {}, {}},
      {"0 acts as 0.2 s", 0.0f, 9'866'667, {}, 0.5f},
      {"9 acts as 5 s", 9.0f, 7'466'667, {}, 0.5f},
      // Exporting 1-3 s and 7-10 s: the glide fits the last range, 7 s to its last frame.
      {"held to the span", 9.0f, 8'483'333,
       scene::ExportSpan{true, 1'000'000, 7'000'000, 10'000'000}, 0.5f},
  };
  for (const auto& c : cases) {
    const auto p = looping(c.glide, 0, 0);
    const auto before = scene::export_thread_state_swap(c.span.value_or(scene::ExportSpan{}));
    const auto got = scene::cursor_loop_glide(p, c.t, "/rec/screen.input.json");
    scene::set_export_span(before);
    ASSERT_EQ(got.has_value(), c.weight.has_value()) << c.name;
    if (got) {
      EXPECT_NEAR(got->weight, *c.weight, 2e-5) << c.name;
    }
  }
}

TEST(CursorLoopGlide, AimsAtTheRecordingWhereTheLoopStarts) {
  // The recording's clip starts at 2 s showing source 5 s: it glides to source 5 s.
  const auto p = looping(1.0f, 2'000'000, 5'000'000);
  const auto got = scene::cursor_loop_glide(p, 9'466'667, "/rec/screen.input.json");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->source_time, 5'000'000);
  EXPECT_FALSE(scene::cursor_loop_glide(p, 9'466'667, "/rec/other.input.json"));
  auto off = p;
  off.presentation.cursor.loop_position = false;
  EXPECT_FALSE(scene::cursor_loop_glide(off, 9'466'667, "/rec/screen.input.json"));
  // An export of 3-10 s loops back to 3 s: source 6 s.
  const auto before = scene::export_thread_state_swap({true, 3'000'000, 3'000'000, 10'000'000});
  const auto spanned = scene::cursor_loop_glide(p, 9'466'667, "/rec/screen.input.json");
  scene::set_export_span(before);
  ASSERT_TRUE(spanned);
  EXPECT_EQ(spanned->source_time, 6'000'000);
}

// The clip where a recording plays next: of the clips showing a media item with that input log
// and ending after the time, the one with the smallest max(time, start); the earlier in the
// list on a tie.
TEST(CursorLoopGlide, TheNextClipOfARecordingIsWhereItPlaysFirst) {
  namespace media = qm_core::model::media;
  std::vector<media::MediaRef> items(3);
  for (auto& m : items) m.id = qm_core::MediaId::random();
  items[0].input = "/rec/a.json";
  items[1].input = "/rec/a.json";  // another file of the same recording
  // items[2] has no input log
  auto at = [&](std::size_t m, std::int64_t start_ms, std::int64_t length_ms) {
    auto c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                              Time::from_ms(start_ms), Time::from_ms(length_ms));
    c.media_id = items[m].id;
    return c;
  };
  const std::vector<clip::Clip> clips{
      at(0, 0, 2000),     // ended before 3 s
      at(2, 1000, 9000),  // no input log
      at(0, 5000, 1000),  // starts at 5 s
      at(1, 5000, 2000),  // starts at 5 s too: the earlier one wins
      at(0, 4000, 500),   // starts at 4 s, listed last
  };
  auto next =
      scene::next_clip_of_recording(std::span(clips).first(4), 3'000'000, items, "/rec/a.json");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->clip, &clips[2]);
  EXPECT_EQ(next->key, 5'000'000);
  next = scene::next_clip_of_recording(clips, 3'000'000, items, "/rec/a.json");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->clip, &clips[4]);
  EXPECT_EQ(next->key, 4'000'000);
  // Playing at the time itself: the key is the time.
  next = scene::next_clip_of_recording(clips, 1'500'000, items, "/rec/a.json");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->clip, &clips[0]);
  EXPECT_EQ(next->key, 1'500'000);
  EXPECT_FALSE(scene::next_clip_of_recording(clips, 3'000'000, items, "/rec/b.json"));
  EXPECT_FALSE(scene::next_clip_of_recording(clips, 7'000'000, items, "/rec/a.json"));
  // A search carried on keeps a better clip found before.
  const scene::NextClip earlier{&clips[1], 3'500'000};
  EXPECT_EQ(scene::next_clip_of_recording(clips, 3'000'000, items, "/rec/a.json", earlier),
            earlier);
}

// Listed out of time order, the glide still aims at the recording where the loop starts.
TEST(CursorLoopGlide, AimsAtTheClipPlayingWhenTheLoopStartsWhateverTheListOrder) {
  auto p = looping(1.0f, 0, 5'000'000);
  auto first = p.timeline.clips.front();
  first.duration = Time{4'000'000};
  auto later = first;
  later.id = qm_core::ClipId::random();
  later.start = Time{6'000'000};
  later.source_in = Time{12'000'000};
  p.timeline.clips = {later, first};
  const auto got = scene::cursor_loop_glide(p, 9'466'667, "/rec/screen.input.json");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->source_time, 5'000'000);
}

TEST(CursorLoopGlide, ExportSpanBelongsToItsThread) {
  const scene::ExportSpan mine{true, 1, 2, 3};
  const auto start = scene::export_thread_state_swap(mine);
  EXPECT_FALSE(start.present);
  scene::ExportSpan seen_elsewhere{true, 9, 9, 9};
  std::thread([&] { seen_elsewhere = scene::export_thread_state_swap({}); }).join();
  EXPECT_FALSE(seen_elsewhere.present) << "another thread starts with none";
  EXPECT_EQ(scene::export_thread_state_swap(start), mine);
}

}  // namespace
