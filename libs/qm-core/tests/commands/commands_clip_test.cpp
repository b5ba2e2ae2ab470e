// Clip commands: adding a text clip, moving clips, ripple delete, linking, pins, volume and
// balance, and the per-clip modify routine they share.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_set_audio.hpp"
#include "qm/core/commands/clip/clip_set_speed.hpp"
#include "qm/core/commands/clip/clip_sound.hpp"
#include "qm/core/commands/clip/group_layout.hpp"
#include "qm/core/commands/clip/clip_link.hpp"
#include "commands/clip/listed_clips.hpp"
#include "qm/core/commands/clip/clip_move.hpp"
#include "qm/core/commands/clip/clip_ripple_delete.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_clip_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace model = qm_core::model;
using model::clip::TextContent;
using qm_core::Range;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using qm_core::commands::clip::clip_add_content::ClipAddText;
using qm_core::commands::clip::clip_link::ClipLink;
using qm_core::commands::clip::clip_move::ClipMove;
using qm_core::commands::clip::clip_ripple_delete::ClipRippleDelete;
using qm_core::commands::clip::clip_set_audio::ClipSetVolume;
using qm_core::commands::clip::clip_sound::ClipSetBalance;
using qm_core::commands::clip::group_layout::ClipSetPin;

// ---- clip_add_text ----

Clip added(const Result& r) {
  // Exactly one change is expected. EXPECT is used because gtest's ASSERT macros need a function
  // returning void, so a failure is recorded and a default clip returned. The caller's later
  // checks then still run and nothing reads an empty result.
  EXPECT_TRUE(r && r->size() == 1) << refusal(r);
  if (!r || r->size() != 1) return Clip{};
  const auto* e = std::get_if<ch::ClipAdded>(&r->front());
  EXPECT_NE(e, nullptr);
  return e ? e->clip : Clip{};
}

// The reference points into the clip passed in, so that clip must outlive its use. The static
// fallback gives a failed lookup something valid to refer to, and the recorded failure shows that
// the content was not text.
const TextContent& text_of(const Clip& c) {
  static const TextContent none;
  const auto* t = c.content ? std::get_if<TextContent>(&*c.content) : nullptr;
  EXPECT_NE(t, nullptr);
  return t ? *t : none;
}

// Takes the start in seconds and leaves the other fields at the command's own defaults, which is
// what lets the default tests below observe them.
ClipAddText text_args(std::string text, double start) {
  ClipAddText a;
  a.text = std::move(text);
  a.start = secs(start);
  return a;
}

// Each row gives one command and its refusal. Where a row has two faults, the expected message
// shows which check runs first: the zero-width rect also carries the colour "nope", and the rect
// is the one reported.
TEST(ClipAddText, RefusalsInTheirOrder) {
  struct Case {
    const char* name;
    ClipAddText args;
    // Empty marks the one row whose message is matched only in part, in the branch below.
    std::string refused;
  };
  // Copies arguments that would be accepted ("Hello" at 1 s) and applies one edit, so the edit
  // alone causes the refusal. The parameter is generic so that each row can pass its own lambda.
  auto with = [](auto edit) {
    ClipAddText a = text_args("Hello", 1);
    edit(a);
    return a;
  };
  const Case cases[] = {
      {"blank text, no spans", text_args("  ", 0), "text can't be empty"},
      {"zero-width rect before a bad colour", with([](ClipAddText& a) {
         // Only the width is zero here. The next row uses NaN for the height, which is neither
         // above nor below zero, so a check that merely looked for values at or below zero would
         // let it through.
         a.rect = CanvasRect{0, 0, 0, 0.2f};
         a.color = "nope";
       }),
       "rect width and height must be positive"},
      {"NaN height", with([](ClipAddText& a) { a.rect = CanvasRect{0, 0, 0.5f, std::nanf("")}; }),
       "rect width and height must be positive"},
      {"eight digits", with([](ClipAddText& a) { a.color = " #FF5A3680 "; }),
       "#FF5A3680 isn't a colour like #FF5A36"},
      {"zero length", with([](ClipAddText& a) { a.duration = Time{}; }),
       "start must be ≥ 0 and duration positive"},
      {"before 0", with([](ClipAddText& a) { a.start = Time::from_us(-1); }),
       "start must be ≥ 0 and duration positive"},
      {"end past the 64-bit range", with([](ClipAddText& a) {
         // The start itself is valid, but adding 100 µs would land 90 µs past the largest 64-bit
         // value. The command has to notice this without relying on the wrapped sum, which would
         // be negative.
         a.start = Time::from_us(INT64_MAX - 10);
         a.duration = Time::from_us(100);
       }),
       ""},
  };
  const Project p = project({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, c.args);
    if (c.refused.empty()) {
      EXPECT_FALSE(r) << "an overflowing end is refused";
      // The error can only be read from a failed result, so this guards the case where the
      // expectation above has already failed.
      if (!r) {
        EXPECT_TRUE(r.error().message().contains("is past the last time a clip can end"))
            << refusal(r);
      }
    } else {
      EXPECT_EQ(refusal(r), c.refused);
    }
  }
}

// Pins the values a title and a caption get when only text and start are given. Changing a default
// in the command has to be matched here.
TEST(ClipAddText, TitleAndCaptionDefaults) {
  const Project p = project({});
  // The spaces around the text are trimmed in both the content and the label.
  const Clip title = added(run(p, text_args("  Big news  ", 2)));
  EXPECT_EQ(title.kind, ClipKind::Title);
  EXPECT_EQ(title.track, TrackKind::Titles);
  EXPECT_EQ(title.start, secs(2));
  EXPECT_EQ(title.duration, secs(3));
  EXPECT_EQ(title.label, "Big news");
  // The default box is centred on the canvas: 0.2 + 0.6 / 2 = 0.5 across and 0.42 + 0.16 / 2 = 0.5
  // down. Comparing arrays checks the four numbers at once and exactly.
  EXPECT_EQ((std::array{title.transform.x, title.transform.y, title.transform.width,
                        title.transform.height}),
            (std::array{0.2f, 0.42f, 0.6f, 0.16f}));
  const TextContent& t = text_of(title);
  EXPECT_EQ(t.text, "Big news");
  EXPECT_EQ(t.size, 96);
  EXPECT_EQ(t.weight, 700);
  EXPECT_EQ(t.color, "#FFFFFF");
  EXPECT_EQ(t.align, model::clip::TextAlign::center);
  EXPECT_TRUE(t.fill);
  EXPECT_EQ(t.stroke_width, 0);
  EXPECT_FALSE(t.font);

  ClipAddText cap = text_args("Hi", 0);
  cap.caption = true;
  const Clip caption = added(run(p, cap));
  EXPECT_EQ(caption.kind, ClipKind::Caption);
  EXPECT_EQ(caption.track, TrackKind::Captions);
  // Same width as a title, but placed low: the box runs from 0.82 to 0.90 of the canvas height.
  EXPECT_EQ((std::array{caption.transform.x, caption.transform.y, caption.transform.width,
                        caption.transform.height}),
            (std::array{0.2f, 0.82f, 0.6f, 0.08f}));
  EXPECT_EQ(text_of(caption).size, 40);
  EXPECT_EQ(text_of(caption).weight, 600);
}

TEST(ClipAddText, TextFromSpansColoursFontsAndLineHeight) {
  const Project p = project({});
  // Blank text is refused by itself, but here the spans supply the words. The clip's text and
  // label become the spans' text joined in order, with the space inside "Hi " kept.
  ClipAddText a = text_args("  ", 0);
  a.spans.resize(2);
  a.spans[0].text = "Hi ";
  a.spans[1].text = "there";
  // A colour may come without the leading # and in lower case; it is stored as "#FF5A36".
  a.color = "ff5a36";
  a.font = "  ";
  // Line height is limited, not refused: 10 becomes 4.0 here, and 0.1 becomes 0.5 further down.
  a.line_height = 10;
  // Only the width and height of a rect are checked for being positive, so a box starting half a
  // canvas to the left is kept as given.
  a.rect = CanvasRect{-0.5f, 0.1f, 0.3f, 0.2f};
  const Clip c = added(run(p, a));
  EXPECT_EQ(c.label, "Hi there");
  EXPECT_EQ(text_of(c).text, "Hi there");
  EXPECT_EQ(text_of(c).spans.size(), 2u);
  EXPECT_EQ(text_of(c).color, "#FF5A36");
  EXPECT_FALSE(text_of(c).font);
  EXPECT_EQ(text_of(c).line_height, 4.0f);
  EXPECT_EQ(c.transform.x, -0.5f) << "the position is not clamped";

  // The same arguments are reused, so the spans and the rect still apply to this second clip.
  a.line_height = 0.1f;
  a.color = "   ";
  a.font = " Anton ";
  const Clip d = added(run(p, a));
  EXPECT_EQ(text_of(d).line_height, 0.5f);
  EXPECT_EQ(text_of(d).color, "");
  EXPECT_EQ(text_of(d).font, "Anton");

  // A counter may count from an empty text.
  ClipAddText counter = text_args("", 0);
  // Without the effect the same empty text would be refused, as in the first row of the refusal
  // table.
  counter.effect = model::clip::TextEffect(model::clip::text_effect::Counter{});
  const Clip e = added(run(p, counter));
  EXPECT_EQ(text_of(e).text, "");
  EXPECT_EQ(e.label, "");

  // The label holds 40 characters, not bytes.
  std::string long_text;
  // Each "ü" takes two bytes in UTF-8, so the text is 50 characters in 100 bytes and the expected
  // label of 40 characters is its first 80 bytes. Cutting at 40 bytes would leave only 20
  // characters.
  for (int i = 0; i < 50; ++i) long_text += "ü";
  EXPECT_EQ(added(run(p, text_args(long_text, 0))).label, long_text.substr(0, 80));
}

// A new title goes one lane above the highest title it overlaps in time, then climbs past locked
// lanes. Free lanes lower down, such as lane 1 here, are not filled.
TEST(ClipAddText, GoesAboveOverlapsOnItsOwnTrackPastLockedLanes) {
  Project p = project({clip(1, TrackKind::Titles, 0, 5, ClipKind::Title, 0),
                       clip(2, TrackKind::Titles, 1, 5, ClipKind::Title, 2),
                       clip(3, TrackKind::Titles, 0, 2, ClipKind::Title, 7),  // ends at the start
                       clip(4, TrackKind::Captions, 0, 9, ClipKind::Caption, 4)});
  // The new clip covers 2 s to 5 s. It overlaps clips 1 and 2, on lanes 0 and 2, so it gets lane
  // 3. Clip 3 on lane 7 ends exactly at 2 s, and touching does not count as overlapping.
  EXPECT_EQ(added(run(p, text_args("New", 2))).lane_index, 3);
  lock(p, TrackKind::Titles, 3);
  EXPECT_EQ(added(run(p, text_args("New", 2))).lane_index, 4);
  ClipAddText cap = text_args("Words", 2);
  cap.caption = true;
  // The caption on lane 4 covers this time, giving lane 5. The titles on lanes 0 and 2 and the
  // locked title lane 3 play no part.
  EXPECT_EQ(added(run(p, cap)).lane_index, 5) << "captions look only at captions";
}

// ---- clip_move ----

ClipMove move_args(std::vector<ClipId> ids) {
  // With just the ids set, the command has nothing to do and is refused, so each test adds a
  // delta, a target time, a track or a lane.
  ClipMove m;
  m.clip_ids = std::move(ids);
  return m;
}

TEST(ClipMove, Refusals) {
  Project p =
      project({clip(1, TrackKind::Screen, 1, 2), clip(2, TrackKind::Music, 0, 3, ClipKind::Music),
               clip(3, TrackKind::Titles, 0, 1, ClipKind::Title, 1)});
  // Two locks cover the two ends of a move: clip 3 already sits on Titles lane 1, while Broll lane
  // 4 is empty and serves only as a destination.
  lock(p, TrackKind::Titles, 1);
  lock(p, TrackKind::Broll, 4);
  struct Case {
    const char* name;
    ClipMove args;
    std::string refused;
  };
  auto with = [](std::vector<ClipId> ids, auto edit) {
    ClipMove m = move_args(std::move(ids));
    edit(m);
    return m;
  };
  // Clip 1 starts at 1 s, so a delta of -2 s would put it at -1 s. The unknown id comes after a
  // valid one, showing that one bad id refuses the whole move. The extreme negative delta must
  // give the ordinary message for moving before zero.
  const Case cases[] = {
      {"no clips", move_args({}), "clip_ids must list at least one item"},
      {"nothing to move", move_args({cid(1)}),
       "nothing to move: give `delta` (how far), `to` (where they start), a lane or a track"},
      {"before 0", with({cid(1)}, [](ClipMove& m) { m.delta = secs(-2); }),
       "clips can't move before 0:00"},
      {"unknown clip", with({cid(1), cid(9)}, [](ClipMove& m) { m.delta = secs(1); }),
       "clip " + cid(9).to_string() + " not found"},
      {"clip on a locked lane", with({cid(3)}, [](ClipMove& m) { m.delta = secs(1); }),
       "lane Titles #1 is locked: unlock it with lane_set_locked"},
      {"music onto the camera", with({cid(2)}, [](ClipMove& m) { m.track = TrackKind::Camera; }),
       "a Music clip can't go on Camera"},
      {"onto a locked lane",
       with({cid(1)},
            [](ClipMove& m) {
              m.track = TrackKind::Broll;
              m.lane_index = 4;
            }),
       "lane Broll #4 is locked: unlock it with lane_set_locked"},
      {"delta overflowing", with({cid(1)}, [](ClipMove& m) { m.delta = Time::from_us(INT64_MIN); }),
       "clips can't move before 0:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, c.args)), c.refused);
  }
}

// With `to`, the earliest listed clip lands on the given time and the others keep their distance
// from it. The starts 4, 1 and 3 s shift by -1 s to 3, 0 and 2 s.
TEST(ClipMove, ToKeepsDistancesAndEveryListedClipGetsAnEntry) {
  const Project p = project({clip(1, TrackKind::Screen, 1, 1), clip(2, TrackKind::Screen, 3, 1),
                             clip(3, TrackKind::Screen, 4, 1)});
  // The ids are deliberately out of time order, so the checks can tell list order from timeline
  // order.
  ClipMove m = move_args({cid(3), cid(1), cid(2)});
  m.to = secs(0);
  m.delta = secs(100);  // ignored with `to`
  const Result r = run(p, m);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ(changed((*r)[0]).after.start, secs(3)) << "list order";
  EXPECT_EQ(changed((*r)[1]).after.start, secs(0));
  EXPECT_EQ(changed((*r)[2]).after.start, secs(2));

  // A move to where they already are still lists them.
  ClipMove same = move_args({cid(1)});
  same.to = secs(1);
  same.lane_index = 0;
  const Result r2 = run(p, same);
  ASSERT_TRUE(r2) << refusal(r2);
  ASSERT_EQ(r2->size(), 1u);
  EXPECT_EQ(changed(r2->front()).before, changed(r2->front()).after);

  ClipMove exact = move_args({cid(2)});
  // The boundary case: clip 2 starts at 3 s, so it lands exactly on zero, which is allowed.
  exact.delta = secs(-3);
  EXPECT_EQ(changed(run(p, exact)->front()).after.start, secs(0));
}

// The kind a clip gets on its new track depends on its media as well as the track: the first clip
// points at a video and so becomes B-roll, although it started as an image clip.
TEST(ClipMove, TrackChangesFollowTheMedia) {
  Clip image = clip(1, TrackKind::Images, 0, 2, ClipKind::Image);
  image.media_id = mid(1);
  image.transform = {0.3f, 0.3f, 0.2f, 0.2f};
  image.content = model::clip::ClipContent(model::clip::ImageContent{});
  // X and Height animate the box and Opacity does not. The move resets the box to the full canvas,
  // so the first two have to go with it and only Opacity remains.
  image.keyframes = {{model::animation::AnimProp::X, secs(0), 0.1f},
                     {model::animation::AnimProp::Opacity, secs(0), 1},
                     {model::animation::AnimProp::Height, secs(1), 0.5f}};
  Clip recording = clip(2, TrackKind::Screen, 0, 2);
  const Project p = project({image, recording}, {media(1, MediaKind::video, 10)});

  ClipMove to_broll = move_args({cid(1)});
  to_broll.track = TrackKind::Broll;
  const Clip b = changed(run(p, to_broll)->front()).after;
  EXPECT_EQ(b.kind, ClipKind::Broll);
  EXPECT_EQ(b.track, TrackKind::Broll);
  EXPECT_FALSE(b.content);
  EXPECT_EQ((std::array{b.transform.x, b.transform.y, b.transform.width, b.transform.height}),
            (std::array{0.0f, 0.0f, 1.0f, 1.0f}));
  ASSERT_EQ(b.keyframes.size(), 1u);
  EXPECT_EQ(b.keyframes[0].property, model::animation::AnimProp::Opacity);

  ClipMove to_images = move_args({cid(2)});
  to_images.track = TrackKind::Images;
  EXPECT_EQ(changed(run(p, to_images)->front()).after.kind, ClipKind::Overlay);
}

// Asking for a screen lane above zero turns an ungrouped clip into B-roll, and the lane number
// asked for is then dropped in favour of a free B-roll lane.
TEST(ClipMove, ScreenLanesAboveZeroAreBroll) {
  Clip moving = clip(1, TrackKind::Camera, 0, 2, ClipKind::CameraVideo);
  // Set only so the test can see that the move removes it.
  moving.transition_in = model::clip::ClipTransition{};
  Clip grouped = clip(3, TrackKind::Camera, 0, 2, ClipKind::CameraVideo, 1);
  grouped.group = model::clip::ClipGroup{gid(1), "G"};
  const Project p = project({moving, clip(2, TrackKind::Broll, 0, 5, ClipKind::Broll), grouped});
  ClipMove m = move_args({cid(1)});
  m.track = TrackKind::Screen;
  m.lane_index = 2;
  const Clip a = changed(run(p, m)->front()).after;
  EXPECT_EQ(a.track, TrackKind::Broll);
  EXPECT_EQ(a.kind, ClipKind::Broll);
  // Clip 2 fills B-roll lane 0 from 0 s to 5 s, which covers the moved clip's 0 s to 2 s, so lane
  // 1 is the first free one even though lane 2 was requested.
  EXPECT_EQ(a.lane_index, 1) << "the first free B-roll lane";
  EXPECT_FALSE(a.transition_in);

  ClipMove g = move_args({cid(3)});
  g.track = TrackKind::Screen;
  g.lane_index = 2;
  const Clip kept = changed(run(p, g)->front()).after;
  EXPECT_EQ(kept.track, TrackKind::Screen) << "grouped clips stay on the screen track";
  EXPECT_EQ(kept.lane_index, 2);
}

// Clips 1 and 2 move from 0 s to 10 s, where clips 3 and 4 already hold lanes 0 and 1.
TEST(ClipMove, BrollClimbsOverWhatItWouldCover) {
  Clip a = clip(1, TrackKind::Broll, 0, 2, ClipKind::Broll);
  Clip b = clip(2, TrackKind::Broll, 0, 2, ClipKind::Broll, 1);
  a.transition_in = model::clip::ClipTransition{};
  const Project p = project({a, b, clip(3, TrackKind::Broll, 10, 2, ClipKind::Broll),
                             clip(4, TrackKind::Broll, 10, 2, ClipKind::Broll, 1)});
  ClipMove m = move_args({cid(1), cid(2)});
  m.delta = secs(10);
  const Result r = run(p, m);
  ASSERT_TRUE(r) << refusal(r);
  // Lanes 0 and 1 are taken at 10 s, so the first clip takes lane 2. The second must count that
  // new place as taken and goes to lane 3; checking only the unmoved clips would stack both on
  // lane 2.
  EXPECT_EQ(changed((*r)[0]).after.lane_index, 2);
  EXPECT_FALSE(changed((*r)[0]).after.transition_in);
  EXPECT_EQ(changed((*r)[1]).after.lane_index, 3) << "above the copy placed before it too";
}

TEST(ClipMove, GroupedClipsRiseTogether) {
  // The shared group id is what ties the members together. The third clip has no group and stays
  // still as the obstacle.
  auto member = [](int n, double start, std::uint16_t lane) {
    Clip c = clip(n, TrackKind::Shapes, start, 2, ClipKind::Shape, lane);
    c.group = model::clip::ClipGroup{gid(1), "G"};
    return c;
  };
  const Project p = project(
      {member(1, 0, 0), member(2, 0, 1), clip(3, TrackKind::Shapes, 10, 2, ClipKind::Shape, 1)});
  ClipMove m = move_args({cid(1), cid(2)});
  m.delta = secs(10);
  const Result r = run(p, m);
  ASSERT_TRUE(r) << refusal(r);
  // Neither 0 nor 1 lane frees both members (the one from lane 0 would land on the unmoved
  // clip's lane 1), so both go above the highest unmoved lane.
  EXPECT_EQ(changed((*r)[0]).after.lane_index, 2);
  // Both members rise by the same two lanes, 0 to 2 and 1 to 3, so their order and spacing inside
  // the group survive.
  EXPECT_EQ(changed((*r)[1]).after.lane_index, 3);
}

// ---- clip_ripple_delete ----

TEST(ClipRippleDelete, ClosesGapsOnItsLaneOnly) {
  const Project p = project({clip(1, TrackKind::Music, 0, 1, ClipKind::Music),
                             clip(2, TrackKind::Music, 1, 2, ClipKind::Music),
                             clip(3, TrackKind::Music, 3, 1, ClipKind::Music),
                             clip(4, TrackKind::Music, 6, 1, ClipKind::Music),
                             clip(5, TrackKind::Music, 6, 1, ClipKind::Music, 1)});
  // Removing clip 2 frees 1 s to 3 s, and what follows on that lane moves 2 s earlier.
  const Result r = run(p, ClipRippleDelete{{cid(2)}});
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  EXPECT_EQ(find(after, cid(1)).start, secs(0));
  EXPECT_EQ(find(after, cid(3)).start, secs(1));
  // Only the removed time closes. Clip 3 now ends at 2 s and clip 4 starts at 4 s, so the 2 s gap
  // that was already between them is kept.
  EXPECT_EQ(find(after, cid(4)).start, secs(4));
  EXPECT_EQ(find(after, cid(5)).start, secs(6)) << "another lane stays";
  // Clip 1 lies before the cut and clip 5 is on another lane, so neither gets an entry.
  EXPECT_EQ(r->size(), 3u) << "one removal and two moves";
}

// Deleting a grouped clip shifts its group mate by the removed 2 s, from 3 s to 1 s. The ungrouped
// clip at 5 s is on the same lane but stays.
TEST(ClipRippleDelete, GroupedGapsCloseOnlyInsideTheirGroup) {
  Clip grouped = clip(1, TrackKind::Shapes, 0, 2, ClipKind::Shape);
  grouped.group = model::clip::ClipGroup{gid(1), "G"};
  Clip mate = clip(2, TrackKind::Shapes, 3, 1, ClipKind::Shape);
  mate.group = grouped.group;
  const Project p = project({grouped, mate, clip(3, TrackKind::Shapes, 5, 1, ClipKind::Shape)});
  const Project after = applied(p, *run(p, ClipRippleDelete{{cid(1)}}));
  EXPECT_EQ(find(after, cid(2)).start, secs(1));
  EXPECT_EQ(find(after, cid(3)).start, secs(5));
}

// On screen lane 0 a ripple delete also carries zooms and shorts along, since their ranges are
// timeline times. Removing clip 2 cuts out 2 s to 4 s: ranges inside are dropped and later ones
// move 2 s earlier.
TEST(ClipRippleDelete, MainLaneMovesZoomsAndShortsAndTakesDependentEffects) {
  Project p = project({clip(1, TrackKind::Screen, 0, 2), clip(2, TrackKind::Screen, 2, 2),
                       clip(3, TrackKind::Screen, 4, 4)});
  model::zoom::ZoomBlock inside, later;
  inside.id = qm_test::clips::id_of<qm_core::ZoomId>(1);
  inside.range = Range{secs(2.5), secs(3)};
  later.id = qm_test::clips::id_of<qm_core::ZoomId>(2);
  later.range = Range{secs(5), secs(7)};
  p.timeline.zooms = {inside, later};
  model::shorts::Short teaser;
  teaser.id = qm_test::clips::id_of<qm_core::ShortId>(1);
  // The first piece starts exactly where the cut ends, so it moves whole from 4–6 s to 2–4 s. The
  // second lies inside the cut and disappears, while the short itself stays with one piece.
  teaser.pieces = {{qm_test::clips::id_of<qm_core::PieceId>(1), Range{secs(4), secs(6)}},
                   {qm_test::clips::id_of<qm_core::PieceId>(2), Range{secs(2.1), secs(2.2)}}};
  p.timeline.shorts = {teaser};
  // The effect runs from 0 s to 1 s, outside the cut, so it can only be removed because its target
  // is the deleted clip, not because of its time.
  Clip effect = clip(4, TrackKind::Effects, 0, 1, ClipKind::Effect);
  model::clip::LabEffectContent lab;
  lab.target = model::clip::EffectTarget::clip(cid(2));
  effect.content = model::clip::ClipContent(lab);
  p = applied(p, {Change(ch::ClipAdded{effect})});

  const Result r = run(p, ClipRippleDelete{{cid(2)}});
  ASSERT_TRUE(r) << refusal(r);
  const Project after = applied(p, *r);
  EXPECT_EQ(after.timeline.clips.size(), 2u) << "the effect on the deleted clip goes too";
  EXPECT_EQ(find(after, cid(3)).start, secs(2));
  ASSERT_EQ(after.timeline.zooms.size(), 1u) << "a zoom inside the removed time goes";
  EXPECT_EQ(after.timeline.zooms[0].range, (Range{secs(3), secs(5)}));
  ASSERT_EQ(after.timeline.shorts.size(), 1u);
  ASSERT_EQ(after.timeline.shorts[0].pieces.size(), 1u) << "the piece inside the cut is dropped";
  EXPECT_EQ(after.timeline.shorts[0].pieces[0].range, (Range{secs(2), secs(4)}));
}

// A lock means two different things here: an effect that merely depends on the deleted clip is
// left in place, while naming a clip on a locked lane refuses the command.
TEST(ClipRippleDelete, LockedDependentsStayAndRefusalsComeFirst) {
  Project p = project({clip(1, TrackKind::Screen, 0, 2)});
  Clip effect = clip(2, TrackKind::Effects, 0, 1, ClipKind::Effect);
  model::clip::LabEffectContent lab;
  lab.target = model::clip::EffectTarget::clip(cid(1));
  effect.content = model::clip::ClipContent(lab);
  p = applied(p, {Change(ch::ClipAdded{effect})});
  lock(p, TrackKind::Effects, 0);
  const Result r = run(p, ClipRippleDelete{{cid(1)}});
  ASSERT_TRUE(r) << refusal(r);
  // The single change is the removal of clip 1; the effect on the locked lane gets none.
  EXPECT_EQ(r->size(), 1u);
  EXPECT_EQ(refusal(run(p, ClipRippleDelete{{}})), "clip_ids must list at least one item");
  EXPECT_EQ(refusal(run(p, ClipRippleDelete{{cid(2)}})),
            "lane Effects #0 is locked: unlock it with lane_set_locked");
}

// ---- links, pins, sound levels, the modify routine ----

TEST(ClipLink, FreshLinkEveryTime) {
  const Project p = project(
      {clip(1, TrackKind::Screen, 0, 2), clip(2, TrackKind::Camera, 0, 2, ClipKind::CameraVideo)});
  EXPECT_EQ(refusal(run(p, ClipLink{{cid(1)}})), "linking needs two or more clips");
  const Result once = run(p, ClipLink{{cid(1), cid(2)}});
  ASSERT_TRUE(once && once->size() == 2);
  // The link is optional, so it is checked for being set before the other clip is compared with
  // it; two unset links would also be equal.
  const auto link = changed(once->front()).after.link;
  ASSERT_TRUE(link);
  EXPECT_EQ(changed(once->back()).after.link, link);
  const Project linked = applied(p, *once);
  // The pair is already linked to each other, yet both clips get an entry with a new id instead of
  // the command finding nothing to do.
  const Result twice = run(linked, ClipLink{{cid(1), cid(2)}});
  ASSERT_TRUE(twice && twice->size() == 2) << "a new id each time";
  EXPECT_NE(changed(twice->front()).after.link, link);
}

// The volume command stands in for the shared routine here. Its own range check comes before the
// check for an empty list, and a missing or locked clip refuses the command as a whole, even when
// the ids before it are fine.
TEST(ModifyListedClips, RoutineRules) {
  Project p = project({clip(1, TrackKind::Music, 0, 2, ClipKind::Music),
                       clip(2, TrackKind::Music, 3, 2, ClipKind::Music),
                       clip(3, TrackKind::Music, 0, 2, ClipKind::Music, 1)});
  lock(p, TrackKind::Music, 1);
  struct Case {
    const char* name;
    std::vector<ClipId> ids;
    float volume;
    std::string refused;
    // The ids expected in the result, in entry order. It is empty both for refusals and for a
    // command that succeeds without changing anything.
    std::vector<ClipId> changed;
  };
  // A clip that already has the volume gives no entry, but its lane's lock is checked first.
  // Listing clip 2 twice gives two entries, so each is compared with the project as it was and not
  // with the earlier entry. Negative zero equals zero, so it is in range.
  const Case cases[] = {
      {"empty list", {}, 0.5f, "clip_ids must list at least one item", {}},
      {"range before the list", {}, 3.0f, "volume must be 0–2 (got 3)", {}},
      {"third unknown",
       {cid(1), cid(2), cid(9)},
       0.5f,
       "clip " + cid(9).to_string() + " not found",
       {}},
      {"locked even when unchanged",
       {cid(3)},
       1.0f,
       "lane Music #1 is locked: unlock it with lane_set_locked",
       {}},
      {"already that volume", {cid(1), cid(2)}, 1.0f, "", {}},
      {"list order, twice", {cid(2), cid(1), cid(2)}, 0.5f, "", {cid(2), cid(1), cid(2)}},
      {"-0 and 2 accepted", {cid(1)}, -0.0f, "", {cid(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(p, ClipSetVolume{c.ids, c.volume});
    EXPECT_EQ(refusal(r), c.refused);
    // A refused result has no changes to walk through.
    if (!r) continue;
    std::vector<ClipId> got;
    for (const Change& e : *r) got.push_back(changed(e).after.id);
    EXPECT_EQ(got, c.changed);
  }
}

TEST(ClipSetBalance, KeepsWhatIsLeftOut) {
  const Project p = project({clip(1, TrackKind::Microphone, 0, 2, ClipKind::MicrophoneAudio)});
  // The list is empty too, so the message shows that the balance range is checked first.
  EXPECT_EQ(refusal(run(p, ClipSetBalance{{}, 1.5f})), "balance must be -1–1 (got 1.5)");
  // The balance is left unset, so only the channel mode changes and the balance stays at 0.
  const Result mono = run(p, ClipSetBalance{{cid(1)}, {}, model::sound::ChannelMode::Mono});
  ASSERT_TRUE(mono && mono->size() == 1);
  EXPECT_EQ(changed(mono->front()).after.channels, model::sound::ChannelMode::Mono);
  EXPECT_EQ(changed(mono->front()).after.balance, 0.0f);
  // With neither value given the command succeeds with no changes, but the ids are still looked
  // up, as the unknown clip below shows.
  const Result nothing = run(p, ClipSetBalance{{cid(1)}});
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->empty());
  EXPECT_EQ(refusal(run(p, ClipSetBalance{{cid(7)}})), "clip " + cid(7).to_string() + " not found");
}

TEST(ClipSetPin, PinAndUnpin) {
  Clip pinned = clip(2, TrackKind::Titles, 0, 2, ClipKind::Title);
  pinned.pin = model::clip::ClipPin{model::clip::PinX::left, model::clip::PinY::top};
  const Project p = project({clip(1, TrackKind::Titles, 0, 2, ClipKind::Title, 1), pinned});
  // Clip 2 already has this pin, so only clip 1 gets an entry.
  const Result r = run(p, ClipSetPin{{cid(1), cid(2)}, pinned.pin});
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u) << "the clip that has the pin gives nothing";
  EXPECT_EQ(changed(r->front()).after.pin, pinned.pin);
  // An unset pin means "remove the pin", unlike the balance command, where an unset value keeps
  // what the clip has.
  const Result off = run(p, ClipSetPin{{cid(2)}, std::nullopt});
  ASSERT_TRUE(off && off->size() == 1);
  EXPECT_FALSE(changed(off->front()).after.pin);
  EXPECT_EQ(refusal(run(p, ClipSetPin{})), "clip_ids must list at least one item");
}

}  // namespace commands_clip_test
