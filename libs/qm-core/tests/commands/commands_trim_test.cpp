// Trim edits: roll, slide, set duration, slip, trim one edge, split. The refusal texts are
// what people and agents read, so they are pinned exactly.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_edit_trim.hpp"
#include "qm/core/commands/clip/clip_split.hpp"
#include "qm/core/commands/clip/clip_trim.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_trim_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using qm_core::Range;
using qm_core::commands::clip::clip_edit_trim::ClipSetDuration;
using qm_core::commands::clip::clip_edit_trim::ClipSlip;
using qm_core::commands::clip::clip_edit_trim::EditRoll;
using qm_core::commands::clip::clip_edit_trim::EditSlide;
using qm_core::commands::clip::clip_split::ClipSplit;
using qm_core::commands::clip::clip_trim::ClipTrim;
using qm_core::commands::clip::clip_trim::TrimEdge;

// Keeps the order of the change list, so the comparisons below pin the order of the changes as
// well as which clips they touch.
std::vector<ClipId> ids_of(const ChangeList& list) {
  std::vector<ClipId> out;
  for (const Change& c : list) out.push_back(changed(c).after.id);
  return out;
}

// ---- edit_roll ----

TEST(EditRoll, MovesTheCutAndKeepsTheTotal) {
  // The clips run 0 to 2 s and 2 to 5 s. Moving the cut to 3 s makes the first 3 s long and leaves
  // the second 2 s, so the pair still ends at 5 s. The second also starts 1 s further into its
  // source, so its pictures stay at the same moments of the timeline.
  const Project p = project({clip(1, TrackKind::Screen, 0, 2), clip(2, TrackKind::Screen, 2, 3)});
  const Result r = run(p, EditRoll{cid(1), secs(3)});
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(ids_of(*r), (std::vector{cid(1), cid(2)}));
  EXPECT_EQ(changed((*r)[0]).after.duration, secs(3));
  EXPECT_EQ(changed((*r)[1]).after.start, secs(3));
  EXPECT_EQ(changed((*r)[1]).after.duration, secs(2));
  EXPECT_EQ(changed((*r)[1]).after.source_in, secs(1));
}

TEST(EditRoll, Refusals) {
  // Clip 4 starts one microsecond after clip 3 ends, which is enough for the two not to count as
  // touching.
  Project p = project({clip(1, TrackKind::Screen, 0, 2), clip(2, TrackKind::Screen, 2, 3),
                       clip(3, TrackKind::Broll, 0, 2, ClipKind::Broll),
                       clip(4, TrackKind::Broll, 2.000001, 1, ClipKind::Broll),
                       clip(5, TrackKind::Titles, 0, 1, ClipKind::Title)});
  // Only the Titles lane is locked, so the other cases reach the refusal they are meant for
  // instead of stopping at the lock.
  lock(p, TrackKind::Titles, 0);
  struct Case {
    const char* name;
    EditRoll args;
    std::string refused;
  };
  // The time given is the new place of the cut on the timeline, not a distance. The shortest piece
  // is 16000 µs, so a cut at 0.01 s (10000 µs) leaves the first clip too short. The pair ends at 5
  // s, so the last allowed cut is 5000000 - 16000 = 4984000 µs, and 6 s falls past both clips.
  const Case cases[] = {
      {"unknown", {cid(9), secs(1)}, "clip " + cid(9).to_string() + " not found"},
      {"locked", {cid(5), secs(1)}, "lane Titles #0 is locked: unlock it with lane_set_locked"},
      {"a microsecond apart",
       {cid(3), secs(1)},
       "no clip starts right where this one ends on its lane: roll needs two touching clips (use "
       "clip_trim for one edge)"},
      {"before too short",
       {cid(1), secs(0.01)},
       "the clip before the cut would be shorter than a frame"},
      {"past both clips",
       {cid(1), secs(6)},
       "the cut must stay inside both clips: between 16000 and 4984000 µs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

// Each picture is linked to the sound below it. The parameter sets the lane of the second sound:
// on lane 0 it touches the first sound, on lane 1 it only meets it in time.
TEST(EditRoll, LinkedSoundRollsWhenItTouchesOnItsOwnLane) {
  auto build = [](std::uint16_t second_sound_lane) {
    return project(
        {linked(clip(1, TrackKind::Screen, 0, 2), 1), linked(clip(2, TrackKind::Screen, 2, 3), 2),
         linked(clip(3, TrackKind::Microphone, 0, 2, ClipKind::MicrophoneAudio), 1),
         linked(clip(4, TrackKind::Microphone, 2, 3, ClipKind::MicrophoneAudio, second_sound_lane),
                2)});
  };
  const Result same_lane = run(build(0), EditRoll{cid(1), secs(3)});
  ASSERT_TRUE(same_lane) << refusal(same_lane);
  EXPECT_EQ(ids_of(*same_lane), (std::vector{cid(1), cid(2), cid(3), cid(4)}));
  // With the sounds on different lanes there is no shared cut to move, so the roll still succeeds
  // but changes the two pictures alone.
  const Result other_lane = run(build(1), EditRoll{cid(1), secs(3)});
  ASSERT_TRUE(other_lane) << refusal(other_lane);
  EXPECT_EQ(ids_of(*other_lane), (std::vector{cid(1), cid(2)}));

  // A locked sound lane refuses the whole roll. Rolling only the pictures would leave the sound
  // cut at the old place.
  Project locked = build(0);
  lock(locked, TrackKind::Microphone, 0);
  EXPECT_EQ(refusal(run(locked, EditRoll{cid(1), secs(3)})),
            "lane Microphone #0 is locked: unlock it with lane_set_locked");
}

// ---- edit_slide ----

TEST(EditSlide, NeighboursGiveAndTake) {
  // Clips 1, 2 and 3 touch end to end from 0 to 6 s. The camera and microphone clips have the same
  // span as clip 2, the one that slides.
  const Project p =
      project({clip(1, TrackKind::Screen, 0, 2), clip(2, TrackKind::Screen, 2, 2),
               clip(3, TrackKind::Screen, 4, 2),
               linked(clip(5, TrackKind::Camera, 2, 2, ClipKind::CameraVideo), 1),
               linked(clip(6, TrackKind::Microphone, 2, 2, ClipKind::MicrophoneAudio), 1)});
  Project with_link = p;
  // Clip 2 joins link 1 here, which ties it to clips 5 and 6. Without this the slide would have no
  // partners to carry along.
  for (Clip& c : with_link.timeline.clips)
    if (c.id == cid(2)) c.link = lid(1);
  const Result r = run(with_link, EditSlide{cid(2), secs(0.5)});
  ASSERT_TRUE(r) << refusal(r);
  // The neighbours come first, then the linked partners, and the slid clip last. The checks below
  // rely on this: entry 2 is the camera and entry 4 is clip 2.
  EXPECT_EQ(ids_of(*r), (std::vector{cid(1), cid(3), cid(5), cid(6), cid(2)}));
  // Sliding by 0.5 s lengthens the left neighbour from 2 to 2.5 s and moves the start of the right
  // one from 4 to 4.5 s, leaving it 1.5 s. The slid clip keeps its 2 s, so the row still ends at 6
  // s.
  EXPECT_EQ(changed((*r)[0]).after.duration, secs(2.5));
  EXPECT_EQ(changed((*r)[1]).after.start, secs(4.5));
  EXPECT_EQ(changed((*r)[1]).after.duration, secs(1.5));
  EXPECT_EQ(changed((*r)[2]).after.start, secs(2.5));
  EXPECT_EQ(changed((*r)[4]).after.start, secs(2.5));
  EXPECT_EQ(changed((*r)[4]).after.duration, secs(2));
}

TEST(EditSlide, Refusals) {
  const Project p = project({clip(1, TrackKind::Screen, 0, 0.5), clip(2, TrackKind::Screen, 0.5, 2),
                             clip(3, TrackKind::Broll, 0, 1, ClipKind::Broll),
                             clip(4, TrackKind::Broll, 1.000001, 1, ClipKind::Broll),
                             clip(5, TrackKind::Titles, 0, 1, ClipKind::Title)});
  struct Case {
    const char* name;
    EditSlide args;
    std::string refused;
  };
  // Clip 5 has no neighbour, so its first case shows that a zero distance is refused before
  // neighbours are looked for. Clip 2 starts at 0.5 s: going back 0.6 s would put it at -0.1 s,
  // while going back 0.49 s leaves clip 1 only 0.01 s, under the 16000 µs minimum.
  const Case cases[] = {
      {"by 0 before neighbours", {cid(5), Time{}}, "by must not be 0"},
      {"no neighbour",
       {cid(5), secs(1)},
       "this clip has no neighbour touching it on its lane: move it with clip_move"},
      {"a microsecond apart",
       {cid(3), secs(0.1)},
       "this clip has no neighbour touching it on its lane: move it with clip_move"},
      {"before 0", {cid(2), secs(-0.6)}, "that would move the clip before 0"},
      {"before left too short",
       {cid(2), secs(-0.49)},
       "the clip before would be shorter than a frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

// ---- clip_set_duration ----

TEST(ClipSetDuration, LimitsOfFileAndRoom) {
  // Starts 6 s into a 10 s file, so 4 s of source are left. At speed 2 these last 2 s on the
  // timeline.
  Clip fast = with_media(clip(1, TrackKind::Screen, 0, 1), 1, 6);
  fast.speed = 2;
  // Has the same start in the same file as the fast clip, so looping is what lifts the file limit
  // here.
  Clip looped = with_media(clip(2, TrackKind::Broll, 0, 1, ClipKind::Broll), 1, 6);
  looped.looped = true;
  Clip picture = with_media(clip(3, TrackKind::Images, 0, 1, ClipKind::Image), 2);
  Clip before_next = clip(4, TrackKind::Titles, 0, 1, ClipKind::Title);
  Clip next = clip(5, TrackKind::Titles, 3, 1, ClipKind::Title);
  Clip own_link = linked(clip(6, TrackKind::Music, 0, 1, ClipKind::Music), 1);
  // Starts at 2 s on the same lane as clip 6 and would cap it at 2 s, if it didn't share its link.
  Clip same_link_next = linked(clip(7, TrackKind::Music, 2, 1, ClipKind::Music), 1);
  const Project p = project({fast, looped, picture, before_next, next, own_link, same_link_next},
                            {media(1, MediaKind::video, 10), media(2, MediaKind::image, 1)});
  struct Case {
    const char* name;
    int clip;
    double want;  // seconds
  };
  const Case cases[] = {
      {"4 s left at speed 2", 1, 2},
      {"looped: no file limit", 2, 10},
      {"picture: no file limit", 3, 10},
      {"the next clip 3 s after the start", 4, 3},
      {"a clip of its own link doesn't count", 6, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case asks for 10 s. Where the file or the next clip leaves less room, the clip is
    // shortened to what fits and the command still succeeds.
    const Result r = run(p, ClipSetDuration{{cid(c.clip)}, secs(10)});
    ASSERT_TRUE(r) << refusal(r);
    // A single change also means that clip 7, which is linked to clip 6 but starts at another
    // time, isn't resized with it.
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(changed(r->front()).after.duration, secs(c.want));
  }
}

TEST(ClipSetDuration, BatchRules) {
  const Project p =
      project({linked(clip(1, TrackKind::Screen, 0, 2), 1),
               linked(clip(2, TrackKind::Microphone, 0, 2, ClipKind::MicrophoneAudio), 1),
               clip(3, TrackKind::Titles, 0, 2, ClipKind::Title)});
  EXPECT_EQ(refusal(run(p, ClipSetDuration{{}, secs(1)})), "give at least one clip");
  // One microsecond under the 16000 µs minimum. Unlike a lack of room, a length this short is
  // refused, not adjusted.
  EXPECT_EQ(refusal(run(p, ClipSetDuration{{cid(3)}, Time::from_us(15999)})),
            "a clip must be at least a frame long");

  // Naming a clip twice must give one change, not two edits of the same clip.
  const Result twice = run(p, ClipSetDuration{{cid(3), cid(3)}, secs(1)});
  ASSERT_TRUE(twice);
  EXPECT_EQ(ids_of(*twice), std::vector{cid(3)});

  // Each clip is named and is also the other's linked partner, so both could be reached twice.
  const Result pair = run(p, ClipSetDuration{{cid(1), cid(2)}, secs(1)});
  ASSERT_TRUE(pair);
  EXPECT_EQ(ids_of(*pair), (std::vector{cid(2), cid(1)})) << "partners first, each once";
  EXPECT_EQ(changed((*pair)[0]).after.duration, secs(1));

  // The clip is 2 s long already. Asking for the length it has succeeds with an empty change list.
  const Result same = run(p, ClipSetDuration{{cid(3)}, secs(2)});
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
}

TEST(ClipSetDuration, HeavyEffectLayersRunThreeSeconds) {
  model::project::ProjectEffect heavy;
  heavy.id = qm_test::clips::id_of<qm_core::EffectId>(1);
  heavy.name = "Glow";
  heavy.kind = model::clip_effect::EffectKind::clip;
  // The effect goes into the project before the layer that uses it is added. The layer stores only
  // the effect's id, while the refusal quotes its name, Glow.
  Project p = project({});
  p.effects = {model::project::Shared(heavy)};
  Clip layer = clip(1, TrackKind::Effects, 0, 1, ClipKind::Effect);
  model::clip::LabEffectContent lab;
  lab.effect = heavy.id;
  layer.content = model::clip::ClipContent(lab);
  p = applied(p, {Change(ch::ClipAdded{layer})});
  // An empty refusal text means the command passed, so exactly 3 s is allowed. One microsecond
  // more is refused outright, where the file and neighbour limits above shorten the clip instead.
  EXPECT_EQ(refusal(run(p, ClipSetDuration{{cid(1)}, secs(3)})), "");
  EXPECT_EQ(refusal(run(p, ClipSetDuration{{cid(1)}, Time::from_us(3000001)})),
            "\"Glow\" is a heavy effect: it runs at most 3 s");
}

// ---- clip_slip ----

TEST(ClipSlip, RefusalsAndLinkedSpeeds) {
  // Shows 2 s of a 10 s file, starting 1 s in. These numbers decide both range refusals below.
  Clip screen = linked(with_media(clip(1, TrackKind::Screen, 0, 2), 1, 1), 1);
  Clip fast = linked(with_media(clip(2, TrackKind::Camera, 0, 2, ClipKind::CameraVideo), 2, 4), 1);
  fast.speed = 2;
  // Shares the link of the other two but starts at 1 s instead of 0, so the slip must leave it
  // alone.
  Clip later =
      linked(with_media(clip(3, TrackKind::Microphone, 1, 2, ClipKind::MicrophoneAudio), 1, 1), 1);
  const Project p =
      project({screen, fast, later, clip(4, TrackKind::Titles, 0, 1, ClipKind::Title)},
              {media(1, MediaKind::video, 10), media(2, MediaKind::video, 20)});
  struct Case {
    const char* name;
    ClipSlip args;
    std::string refused;
  };
  // Going back 2 s from 1 s lands 1 s before the file begins. Starting at 9 s and showing 2 s
  // would need 11 s of a 10 s file, which is 1 s too much. Giving both values or neither gets the
  // same refusal, since exactly one of them is needed.
  const Case cases[] = {
      {"a title", {cid(4), secs(1), {}}, "only video and audio clips have a source to slip"},
      {"both",
       {cid(1), secs(1), secs(2)},
       "give either by (source µs to move) or source_in (where in the file to start)"},
      {"neither",
       {cid(1), {}, {}},
       "give either by (source µs to move) or source_in (where in the file to start)"},
      {"before the file",
       {cid(1), secs(-2), {}},
       "that would start 1.000 s before the beginning of the file"},
      {"past the end",
       {cid(1), {}, secs(9)},
       "that would read 1.000 s past the end of the file (it is 10.000 s long; the clip shows "
       "2.000 s of it)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }

  // The screen's source start moves from 1 to 2 s, which at speed 1 is also 1 s of timeline. The
  // camera runs at speed 2, so the same stretch of timeline is 2 s of its source and it goes from
  // 4 to 6 s. This keeps the two in step.
  const Result r = run(p, ClipSlip{cid(1), secs(1), {}});
  ASSERT_TRUE(r) << refusal(r);
  EXPECT_EQ(ids_of(*r), (std::vector{cid(1), cid(2)})) << "a linked clip at another start stays";
  EXPECT_EQ(changed((*r)[0]).after.source_in, secs(2));
  EXPECT_EQ(changed((*r)[1]).after.source_in, secs(6)) << "1 s of timeline at 2x";
  // A slip changes which part of the file is shown, never where the clip sits on the timeline.
  EXPECT_EQ(changed((*r)[1]).after.start, secs(0));
}

// ---- clip_trim ----

TEST(ClipTrim, EdgesBothWays) {
  // The clip runs from 2 to 6 s and starts 2 s into its file. The file is 60 s long, so its end
  // doesn't limit any of these trims.
  Clip c = with_media(clip(1, TrackKind::Screen, 2, 4), 1, 2);
  c.skeleton = model::skeleton::Skeleton{};
  c.skeleton->time_offset = secs(0.5);
  const Project p = project({c}, {media(1, MediaKind::video, 60)});
  // The four numbers describe the clip after a trim that passes. Rows with a refusal fill them
  // with zeros that are never compared, because the loop moves on once the result holds an error.
  struct Case {
    const char* name;
    ClipTrim args;
    std::string refused;
    double start, duration, source_in, skeleton;
  };
  // Trimming the start moves the source start and the skeleton's offset by the same amount: from 2
  // to 3 s they become 3 and 1.5, from 2 to 1 s they become 1 and -0.5, so the offset may go
  // negative. Trimming the end leaves both alone. An end one microsecond after the start passes,
  // so the minimum of a frame that clip_set_duration applies doesn't hold here.
  const Case cases[] = {
      {"end onto the start",
       {cid(1), TrimEdge::end, secs(2)},
       "the end must stay after the start of the clip",
       0,
       0,
       0,
       0},
      {"end a microsecond later", {cid(1), TrimEdge::end, secs(2.000001)}, "", 2, 0.000001, 2, 0.5},
      {"start later", {cid(1), TrimEdge::start, secs(3)}, "", 3, 3, 3, 1.5},
      {"start earlier", {cid(1), TrimEdge::start, secs(1)}, "", 1, 5, 1, -0.5},
      {"start onto the end",
       {cid(1), TrimEdge::start, secs(6)},
       "the start must stay before the end of the clip",
       0,
       0,
       0,
       0},
      {"unknown clip",
       {cid(5), TrimEdge::start, secs(1)},
       "clip " + cid(5).to_string() + " not found",
       0,
       0,
       0,
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Result r = run(p, k.args);
    EXPECT_EQ(refusal(r), k.refused);
    if (!r) continue;
    ASSERT_EQ(r->size(), 1u);
    const Clip& a = changed(r->front()).after;
    EXPECT_EQ(a.start, secs(k.start));
    EXPECT_EQ(a.duration, secs(k.duration));
    EXPECT_EQ(a.source_in, secs(k.source_in));
    EXPECT_EQ(a.skeleton->time_offset, secs(k.skeleton));
  }
}

TEST(ClipTrim, LiftsAGroupItPushedOntoOtherClips) {
  Clip grouped = clip(1, TrackKind::Shapes, 0, 2, ClipKind::Shape);
  grouped.group = model::clip::ClipGroup{gid(1), "G"};
  Clip mate = clip(2, TrackKind::Shapes, 0, 2, ClipKind::Shape, 1);
  mate.group = grouped.group;
  // Gives the mate something to lose: the transition has to be gone once the clip has been moved
  // to another lane.
  mate.transition_in = model::clip::ClipTransition{};
  const Project p = project({grouped, mate, clip(3, TrackKind::Shapes, 3, 2, ClipKind::Shape)});
  // Clip 1 grows from 2 to 4 s and would cover the first second of clip 3, which starts at 3 s on
  // the same lane. The whole group goes up one lane, so clip 1 takes lane 1 and its mate lane 2,
  // still one apart, while clip 3 stays where it was.
  const Result r = run(p, ClipTrim{cid(1), TrimEdge::end, secs(4)});
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  EXPECT_EQ(find(after, cid(1)).lane_index, 1);
  EXPECT_EQ(find(after, cid(1)).duration, secs(4));
  EXPECT_EQ(find(after, cid(2)).lane_index, 2);
  EXPECT_FALSE(find(after, cid(2)).transition_in);
  EXPECT_EQ(find(after, cid(3)).lane_index, 0);
}

// ---- clip_split ----

TEST(ClipSplit, WhereTheCutFalls) {
  const Project p = project({clip(1, TrackKind::Screen, 10, 4)});
  // The time given is 0, which lies outside this clip, so the cut can only come from the fraction.
  // Half of the 4 s from 10 s puts it at 12 s.
  const Result half = run(p, ClipSplit{cid(1), Time{}, 0.5});
  ASSERT_TRUE(half) << refusal(half);
  ASSERT_EQ(half->size(), 2u);
  EXPECT_EQ(changed((*half)[0]).after.duration, secs(2));
  // The first piece is the old clip made shorter and keeps its id. The second is a newly added
  // clip, so it needs an id of its own.
  const auto* second = std::get_if<ch::ClipAdded>(&(*half)[1]);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->clip.start, secs(12));
  EXPECT_NE(second->clip.id, cid(1));
  // Both edges are excluded, whether given as the fractions 0 and 1 or as the times 10 s and 14 s,
  // since a cut there would leave one piece empty.
  for (const ClipSplit& bad : {ClipSplit{cid(1), Time{}, 0.0}, ClipSplit{cid(1), Time{}, 1.0},
                               ClipSplit{cid(1), secs(10)}, ClipSplit{cid(1), secs(14)}})
    EXPECT_EQ(refusal(run(p, bad)), "the split point must be inside the clip");
}

TEST(ClipSplit, LinkedPartnersAndZooms) {
  // The four clips share one link and differ in how they meet a cut at 5 s: clips 1 and 2 span it,
  // clip 3 starts after it at 6 s, and clip 4 spans it on a lane that is locked next.
  Project p = project({linked(clip(1, TrackKind::Screen, 0, 10), 1),
                       linked(clip(2, TrackKind::Camera, 0, 10, ClipKind::CameraVideo), 1),
                       linked(clip(3, TrackKind::Microphone, 6, 4, ClipKind::MicrophoneAudio), 1),
                       linked(clip(4, TrackKind::SystemAudio, 0, 10, ClipKind::SystemAudio), 1)});
  lock(p, TrackKind::SystemAudio, 0);
  // Both zooms run across the cut at 5 s, but the second has only 0.1 s before it. Three zooms at
  // the end mean that just one of the two was divided.
  model::zoom::ZoomBlock across, late_start;
  across.id = qm_test::clips::id_of<qm_core::ZoomId>(1);
  across.range = Range{secs(2), secs(9)};
  late_start.id = qm_test::clips::id_of<qm_core::ZoomId>(2);
  late_start.range = Range{secs(4.9), secs(9)};
  p.timeline.zooms = {across, late_start};

  const Result r = run(p, ClipSplit{cid(1), secs(5), std::nullopt, true});
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  // The screen and camera are cut, the later sound is relinked, the locked one stays whole.
  EXPECT_EQ(after.timeline.clips.size(), 6u);
  // The first pieces keep the old link. Everything after the cut shares a new one, so the two
  // sides can be edited apart from each other.
  EXPECT_EQ(find(after, cid(1)).link, lid(1));
  EXPECT_EQ(find(after, cid(2)).link, lid(1));
  const auto fresh = find(after, cid(3)).link;
  ASSERT_TRUE(fresh);
  EXPECT_NE(*fresh, lid(1));
  EXPECT_EQ(find(after, cid(4)).duration, secs(10));
  EXPECT_EQ(find(after, cid(4)).link, lid(1));
  int with_fresh = 0;
  for (const Clip& c : after.timeline.clips) with_fresh += c.link == fresh;
  EXPECT_EQ(with_fresh, 3) << "both second pieces and the relinked sound";
  ASSERT_EQ(after.timeline.zooms.size(), 3u);

  // Only the partners named are cut along.
  const Result only = run(p, ClipSplit{cid(1), secs(5), std::nullopt, true, std::vector{cid(3)}});
  // Clip 3 is the only partner named and it lies wholly after the cut, so there is nothing in it
  // to divide. The camera isn't named and stays whole, which leaves the four clips plus the second
  // piece of the screen.
  ASSERT_TRUE(only);
  EXPECT_EQ(applied(p, *only).timeline.clips.size(), 5u);

  // Without `linked` the second piece has no link and nothing else changes.
  const Result alone = run(p, ClipSplit{cid(1), secs(5)});
  // The two changes are the shortened clip and the added one, so neither the partners nor the
  // zooms are touched.
  ASSERT_TRUE(alone && alone->size() == 2);
  EXPECT_FALSE(std::get<ch::ClipAdded>((*alone)[1]).clip.link);
}

}  // namespace commands_trim_test
