// Trim checks: reading inside the source file, rolling a cut, heavy effect layers and the
// linked clips that move along.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "qm/core/logic/trim_checks.hpp"
#include "support/logic_fixtures.hpp"

namespace logic_trim_test {

using namespace qm_test::logic;
namespace logic = qm_core::logic;

// Turns a check's result into one string, so that a table row can state success and an exact
// refusal in the same column.
std::string why(const std::expected<void, qm_core::edit::CoreError>& r) {
  return r ? "ok" : r.error().message();
}

// The stretch read from the file is the clip's duration times its speed: 6 s at speed 2 reads 12
// s, which is 2 s more than the file has. Up to 20 ms over the end is let through, and the pair
// 4020000 and 4020001 µs pins that limit to the microsecond. The message rounds to milliseconds,
// so it still says 0.020 s.
TEST(LogicTrim, SourceRangeMessages) {
  const auto file = media_of(s(10));
  Clip c = clip_on(TrackKind::Screen, 0, s(0), s(6));
  c.media_id = file.id;
  const std::vector media = {file};
  struct Row {
    Time source_in;
    float speed;
    const char* expected;
  };
  // The last rows guard the arithmetic. The smallest 64-bit value has no positive counterpart in
  // 64 bits, yet its distance before the file must print correctly. From the largest, adding the 6
  // s is held at the limit, so the overshoot is that limit less 10 s, ending in 6844.776 and not
  // in 6850.776.
  const Row rows[] = {
      {s(4), 1, "ok"},
      {ms(4010), 1, "ok"},  // 10 ms over the end is within the tolerance
      {us(4020000), 1, "ok"},
      {us(4020001), 1,
       "that would read 0.020 s past the end of the file (it is 10.000 s long; the clip shows "
       "6.000 s of it)"},
      {s(5), 1,
       "that would read 1.000 s past the end of the file (it is 10.000 s long; the clip shows "
       "6.000 s of it)"},
      {s(0), 2,
       "that would read 2.000 s past the end of the file (it is 10.000 s long; the clip shows "
       "12.000 s of it)"},
      {s(-1), 1, "that would start 1.000 s before the beginning of the file"},
      {ms(-500), 1, "that would start 0.500 s before the beginning of the file"},
      {Time{std::numeric_limits<std::int64_t>::min()}, 1,
       "that would start 9223372036854.776 s before the beginning of the file"},
      {Time{std::numeric_limits<std::int64_t>::max()}, 1,
       "that would read 9223372036844.776 s past the end of the file (it is 10.000 s long; the "
       "clip shows 6.000 s of it)"},
  };
  for (const Row& r : rows) {
    c.source_in = r.source_in;
    c.speed = r.speed;
    EXPECT_EQ(why(logic::check_source_range(media, c)), r.expected) << r.source_in.us;
  }
}

// The plain clip reads 60 s from 5 s into a file of 1 s and is refused first. Each variant then
// changes one thing about it, so its "ok" can only come from that change: looping, playing once, a
// still image, a file of unknown length, or no media.
TEST(LogicTrim, SourceRangeSkipsWhatCannotRunOut) {
  const auto video = media_of(s(1));
  const auto picture = media_of(s(1), model::media::MediaKind::image);
  const auto unmeasured = media_of(std::nullopt);
  const std::vector media = {video, picture, unmeasured};
  Clip c = clip_on(TrackKind::Screen, 0, s(0), s(60));
  c.source_in = s(5);
  c.media_id = video.id;
  EXPECT_NE(why(logic::check_source_range(media, c)), "ok");
  Clip looped = c;
  looped.looped = true;
  Clip once = c;
  once.play_once = true;
  Clip pic = c;
  pic.media_id = picture.id;
  Clip open = c;
  open.media_id = unmeasured.id;
  Clip no_media = c;
  no_media.media_id.reset();
  for (const Clip* x : {&looped, &once, &pic, &open, &no_media})
    EXPECT_EQ(why(logic::check_source_range(media, *x)), "ok");
}

// Together the clips cover 0 to 5 s, and each must keep at least 16000 µs, so the cut may lie from
// 16000 to 4984000 µs, both included. A cut between the outer ends but too near one names the clip
// that would be too short; a cut on or beyond an outer end gets the message with the bounds.
TEST(LogicTrim, RollCut) {
  const Clip a = clip_on(TrackKind::Screen, 0, s(0), s(2));
  const Clip b = clip_on(TrackKind::Screen, 0, s(2), s(3));
  const auto project = project_with({a, b});
  struct Row {
    Time cut;
    const char* expected;
  };
  const Row rows[] = {
      {ms(10), "the clip before the cut would be shorter than a frame"},
      {us(4990000), "the clip after the cut would be shorter than a frame"},
      {s(6), "the cut must stay inside both clips: between 16000 and 4984000 µs"},
      {s(0), "the cut must stay inside both clips: between 16000 and 4984000 µs"},
      {us(16000), "ok"},
      {us(4984000), "ok"},
  };
  for (const Row& r : rows) {
    qm_core::edit::ChangeList changes;
    EXPECT_EQ(why(logic::roll_cut(project, a, b, r.cut, changes)), r.expected) << r.cut.us;
    // A refused roll adds nothing to the change list; an accepted one adds a change for each clip,
    // the clip before the cut first.
    EXPECT_EQ(changes.size(), std::string(r.expected) == "ok" ? 2u : 0u);
  }

  qm_core::edit::ChangeList changes;
  ASSERT_TRUE(logic::roll_cut(project, a, b, s(1), changes));
  const auto& first = std::get<qm_core::edit::change::ClipChanged>(changes[0]);
  const auto& second = std::get<qm_core::edit::change::ClipChanged>(changes[1]);
  EXPECT_EQ(first.after.duration, s(1));
  EXPECT_EQ(second.after.start, s(1));
  EXPECT_EQ(second.after.duration, s(4));
  // The cut moves from 2 s to 1 s, so the second clip also starts 1 s earlier in its source and
  // its picture stays in step with the timeline. The end at 5 s doesn't move.
  EXPECT_EQ(second.after.source_in, s(-1));
}

// Both bounds are held at the 64-bit limit. The lower one, max - 10 + 16000, stops at max; the
// second clip's end stops there too, which makes the upper bound max - 16000. The lower bound is
// then above the upper, so no cut fits and the refusal prints both as they are.
TEST(LogicTrim, RollCutBoundsNeverOverflow) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const Clip a = clip_on(TrackKind::Screen, 0, Time{max - 10}, us(5));
  const Clip b = clip_on(TrackKind::Screen, 0, Time{max - 5}, Time{max});
  qm_core::edit::ChangeList changes;
  EXPECT_EQ(why(logic::roll_cut(project_with({a, b}), a, b, Time{max}, changes)),
            "the cut must stay inside both clips: between 9223372036854775807 and "
            "9223372036854759807 µs");
}

// An edge may not reach the opposite one: in a clip from 2 s to 4 s, an end at 2 s and a start at
// 4 s are both refused. Moving the start keeps the end in place, so a start at 1 s makes the
// duration 3 s.
TEST(LogicTrim, TrimEdgeRefusals) {
  const Clip c = clip_on(TrackKind::Titles, 0, s(2), s(2));
  const auto project = project_with({c});
  auto end = logic::trim_edge(project, c, logic::Edge::end, s(2));
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error().message(), "the end must stay after the start of the clip");
  auto start = logic::trim_edge(project, c, logic::Edge::start, s(4));
  ASSERT_FALSE(start);
  EXPECT_EQ(start.error().message(), "the start must stay before the end of the clip");
  auto moved = logic::trim_edge(project, c, logic::Edge::start, s(1));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->start, s(1));
  EXPECT_EQ(moved->duration, s(3));
}

TEST(LogicTrim, HeavyEffectLayersRunAtMostThreeSeconds) {
  model::project::ProjectEffect heavy;
  heavy.id = qm_core::EffectId::random();
  heavy.name = "Glow";
  model::project::ProjectEffect light = heavy;
  // The copy brought the id along. The layer finds its effect by id, so the two need different
  // ones.
  light.id = qm_core::EffectId::random();
  light.clip = model::clip_effect::ClipEffectSettings{};
  light.clip->cost_class = model::clip_effect::CostClass::light;
  auto project = project_with({});
  project.effects = {heavy, light};

  Clip layer = clip_on(TrackKind::Effects, 0, s(0), s(3));
  model::clip::LabEffectContent lab;
  lab.effect = heavy.id;
  layer.content = lab;
  // Exactly 3 s is still allowed, and 1 µs more is not. "Glow" is given no cost class here and is
  // held to the limit all the same.
  EXPECT_EQ(why(logic::check_heavy_effect_length(project, layer)), "ok");
  layer.duration = us(3000001);
  EXPECT_EQ(why(logic::check_heavy_effect_length(project, layer)),
            "\"Glow\" is a heavy effect: it runs at most 3 s");
  std::get<model::clip::LabEffectContent>(*layer.content).effect = light.id;
  EXPECT_EQ(why(logic::check_heavy_effect_length(project, layer)), "ok");
}

// A clip must share both the link and the exact span. The camera clip is linked but 1 µs longer,
// and the other one has the same span without the link, so the microphone alone is found. The clip
// asked about is left out of its own result.
TEST(LogicTrim, LinkedClipsWithSameSpan) {
  const qm_core::LinkId link = qm_core::LinkId::random();
  Clip screen = clip_on(TrackKind::Screen, 0, s(0), s(5));
  Clip mic = clip_on(TrackKind::Microphone, 0, s(0), s(5));
  Clip cam = clip_on(TrackKind::Camera, 0, s(0), us(5000001));
  Clip other = clip_on(TrackKind::Camera, 1, s(0), s(5));
  screen.link = mic.link = cam.link = link;
  const std::vector clips = {screen, mic, cam, other};
  const auto found = logic::linked_clips_with_same_span(clips, clips[0]);
  ASSERT_EQ(found.size(), 1u);
  // The result points into the list passed in, so that list must outlive it and must not be
  // resized meanwhile.
  EXPECT_EQ(found[0], &clips[1]);
  // A clip without a link has no partners, even where spans are equal.
  EXPECT_TRUE(logic::linked_clips_with_same_span(clips, clips[3]).empty());
}

}  // namespace logic_trim_test
