// Replacing clips' media: a sound into sound clips, a video into footage and its recorded
// partners, a picture or video into shape and picture layers. The refusal texts are what
// people and agents read, so they are pinned exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_replace_media.hpp"
#include "qm/core/commands/clip/clip_set_effects_off.hpp"
#include "qm/core/commands/clip/clip_set_lut.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "support/clip_fixtures.hpp"
#include "support/round_trip.hpp"

namespace commands_replace_media_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace mc = qm_core::model::clip;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_replace_media::ClipReplaceMedia;
using qm_core::model::timeline::LaneKey;

// Takes the media by value and returns the changed copy, so it can wrap a fixture call inside an
// initializer list.
MediaRef with_audio(MediaRef m) {
  m.has_audio = true;
  return m;
}

std::string not_a_sound(int clip) {
  return "clip " + cid(clip).to_string() + " isn't a sound; a sound replaces sounds";
}
std::string not_a_layer(int clip) {
  return "clip " + cid(clip).to_string() + " isn't a shape or picture";
}
// The numbers come in as finished text with two decimals, such as "4.00", so the tests pin the
// rounding along with the words.
std::string too_short(const char* length, const char* span, const char* from) {
  return std::string("the new file is ") + length + " s long; this clip shows " + span +
         " s of footage from " + from + " s: pass an earlier source_in, or trim the clip first";
}

// Without a source_in the command picks the start point itself; passing one asks for exactly that
// point, and the footage tests below depend on the difference.
ClipReplaceMedia replace(std::vector<ClipId> ids, int media,
                         std::optional<Time> source_in = std::nullopt) {
  return ClipReplaceMedia{std::move(ids), mid(media), source_in};
}

// Keeps the order of the change list and skips changes of other kinds, such as a stack change, so
// a test can compare which clips changed and in what order.
std::vector<ClipId> ids_of(const ChangeList& list) {
  std::vector<ClipId> out;
  for (const Change& c : list)
    if (std::holds_alternative<ch::ClipChanged>(c)) out.push_back(changed(c).after.id);
  return out;
}

// ---- the common start ----

TEST(ClipReplaceMedia, EmptyListBeforeTheMediaAndMissingMedia) {
  // Media 9 doesn't exist, so the first refusal below shows that the empty list is checked before
  // the media is looked up.
  const Project p = project({clip(1, TrackKind::Screen, 0, 5)}, {media(1, MediaKind::video, 10)});
  EXPECT_EQ(refusal(run(p, replace({}, 9))), "clip_ids must list at least one item");
  EXPECT_EQ(refusal(run(p, replace({cid(1)}, 9))), "no media " + mid(9).to_string());
  // Video, sound and picture media are each tried, because the media kind decides which clips are
  // accepted; a missing clip must give the same text for all three.
  for (int media_kind : {1, 2, 3}) {
    SCOPED_TRACE(media_kind);
    const Project q = project({clip(1, TrackKind::Screen, 0, 5)},
                              {media(1, MediaKind::video, 10), media(2, MediaKind::audio, 10),
                               media(3, MediaKind::image, std::nullopt)});
    EXPECT_EQ(refusal(run(q, replace({cid(9)}, media_kind))),
              "clip " + cid(9).to_string() + " not found");
  }
}

// ---- a sound into sound clips ----

TEST(ClipReplaceMedia, SoundSwapResetsTheStartAndEndsWithTheNewSound) {
  // Each case swaps a 30 s sound for media 2, whose length varies, and differs in how the clip
  // plays its sound.
  struct Case {
    const char* name;
    Clip clip;
    std::optional<double> sound_length;
    Time duration;  // after
  };
  // The clip starts 2 s into its old sound, so a start of zero afterwards proves a reset and not a
  // value left alone.
  auto music = [](double length) {
    return with_media(clip(1, TrackKind::Music, 0, length, ClipKind::Music), 1, 2);
  };
  Clip looping = music(10);
  looping.looped = true;
  Clip once = music(10);
  once.play_once = true;
  Clip fast = music(10);
  fast.speed = 2;
  // A plain clip is cut to the new sound's length divided by its speed: 4 s at speed 2 plays for 2
  // s. The cut only ever shortens, so a 20 s sound leaves 10 s. Looping and play-once clips may
  // outlast their sound, and an unknown length gives nothing to cut to.
  const Case cases[] = {
      {"a 4 s sound cuts a 10 s clip", music(10), 4, secs(4)},
      {"a looping clip keeps its length", looping, 4, secs(10)},
      {"a play-once clip keeps its length", once, 4, secs(10)},
      {"at speed 2 a 4 s sound lasts 2 s", fast, 4, secs(2)},
      {"a longer sound keeps the length", music(10), 20, secs(10)},
      {"a sound of unknown length keeps it", music(10), std::nullopt, secs(10)},
      {"a sound of the clip's length", music(10), 10, secs(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project p = project(
        {c.clip}, {media(1, MediaKind::audio, 30), media(2, MediaKind::audio, c.sound_length)});
    // The call passes 1 s on purpose: neither this value nor the old 2 s may survive in the
    // result.
    const Result r = run(p, replace({cid(1)}, 2, secs(1)));
    ASSERT_TRUE(r) << refusal(r);
    ASSERT_EQ(r->size(), 1u);
    const Clip& after = changed(r->front()).after;
    EXPECT_EQ(after.media_id, mid(2));
    EXPECT_EQ(after.source_in, Time{}) << "a given source_in is not used for sounds";
    EXPECT_EQ(after.duration, c.duration);
    EXPECT_EQ(after.start, c.clip.start);
  }
}

TEST(ClipReplaceMedia, SoundSwapRefusals) {
  // Clip 3 is the one that a sound can replace. Clip 4 is just as good but sits on Music lane 1,
  // which is locked below; clip 5 points at media 9, which the project doesn't have, and clip 6
  // has no media at all.
  Project p = project({title(1, 0, 2), with_media(clip(2, TrackKind::Screen, 0, 5), 2),
                       with_media(clip(3, TrackKind::Music, 0, 5, ClipKind::Music), 1),
                       with_media(clip(4, TrackKind::Music, 0, 5, ClipKind::Music, 1), 1),
                       with_media(clip(5, TrackKind::Music, 6, 5, ClipKind::Music), 9),
                       clip(6, TrackKind::Microphone, 0, 5, ClipKind::MicrophoneAudio)},
                      {media(1, MediaKind::audio, 30), media(2, MediaKind::video, 30),
                       media(3, MediaKind::audio, 4)});
  lock(p, TrackKind::Music, 1);
  struct Case {
    const char* name;
    std::vector<ClipId> ids;
    std::string refused;
  };
  // In the list 3, 1, 9 the first clip passes, the title fails and clip 9 doesn't exist. Expecting
  // the title's text shows that clips are checked in the order given, with no earlier pass for
  // missing ones.
  const Case cases[] = {
      {"a title", {cid(1)}, not_a_sound(1)},
      {"a video clip", {cid(2)}, not_a_sound(2)},
      {"a sound clip whose file is missing", {cid(5)}, not_a_sound(5)},
      {"a sound clip without a file", {cid(6)}, not_a_sound(6)},
      {"the first failing clip decides", {cid(3), cid(1), cid(9)}, not_a_sound(1)},
      {"a locked lane",
       {cid(3), cid(4)},
       "lane Music #1 is locked: unlock it with lane_set_locked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, replace(c.ids, 3))), c.refused);
  }
}

// ---- a video into footage ----

TEST(ClipReplaceMedia, FootageSwapPicksTheSourcePoint) {
  // The clip shows 5 s at normal speed from 30 s into its old file, so a new file must reach 35 s
  // for the point to stay.
  struct Case {
    const char* name;
    std::optional<double> file_length;
    std::optional<Time> given;
    std::string refused;
    Time source_in;  // after, when accepted
  };
  // Adding the clip's 5 s to this point would overflow a 64-bit count of microseconds, so the
  // check has to compare without that sum.
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // Without a given point, a file too short for 30 + 5 s falls back to 0, as the 20 s file does,
  // and is refused only if 5 s don't fit from there. The 4.99 s file misses by 10 ms, inside the
  // 20 ms allowance. A given point never falls back: 18 + 5 = 23 s overruns 20 s and is refused. A
  // negative point is refused even when the length is unknown, which the text then shows as 0.00.
  const Case cases[] = {
      {"a 40 s file keeps the point", 40, std::nullopt, "", secs(30)},
      {"a 35 s file just fits", 35, std::nullopt, "", secs(30)},
      {"a 20 s file starts from 0", 20, std::nullopt, "", Time{}},
      {"a 4.99 s file passes within 20 ms", 4.99, std::nullopt, "", Time{}},
      {"a 4 s file is too short", 4, std::nullopt, too_short("4.00", "5.00", "0.00"), {}},
      {"a file of unknown length keeps the point", std::nullopt, std::nullopt, "", secs(30)},
      {"a given point", 40, secs(12), "", secs(12)},
      {"a given point that overruns", 20, secs(18), too_short("20.00", "5.00", "18.00"), {}},
      {"a negative point", 40, secs(-1), too_short("40.00", "5.00", "-1.00"), {}},
      {"a negative point into a file of unknown length",
       std::nullopt,
       secs(-1),
       too_short("0.00", "5.00", "-1.00"),
       {}},
      {"the largest point",
       20,
       Time::from_us(max),
       too_short("20.00", "5.00", "9223372036854.78"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Project p =
        project({with_media(clip(1, TrackKind::Screen, 0, 5), 1, 30)},
                {media(1, MediaKind::video, 60), media(2, MediaKind::video, c.file_length)});
    const Result r = run(p, replace({cid(1)}, 2, c.given));
    // An accepted swap gives an empty refusal text, so this one comparison covers both outcomes.
    EXPECT_EQ(refusal(r), c.refused);
    if (r) {
      ASSERT_EQ(r->size(), 1u);
      const Clip& after = changed(r->front()).after;
      EXPECT_EQ(after.media_id, mid(2));
      EXPECT_EQ(after.source_in, c.source_in);
      EXPECT_EQ(after.duration, secs(5)) << "the trim stays";
    }
  }
}

TEST(ClipReplaceMedia, FootageSpanFollowsSpeedAndLooping) {
  // At speed 2 a 5 s clip uses 10 s of footage, more than the new 8 s file holds even from 0.
  Clip fast = with_media(clip(1, TrackKind::Camera, 0, 5, ClipKind::CameraVideo), 1);
  fast.speed = 2;
  // From 6 s this clip would need footage up to 11 s of an 8 s file, which is accepted because
  // looping wraps round.
  Clip looping = with_media(clip(2, TrackKind::Broll, 0, 5, ClipKind::Broll), 1);
  looping.looped = true;
  const Project p =
      project({fast, looping}, {media(1, MediaKind::video, 60), media(2, MediaKind::video, 8)});
  EXPECT_EQ(refusal(run(p, replace({cid(1)}, 2))), too_short("8.00", "10.00", "0.00"));
  const Result r = run(p, replace({cid(2)}, 2, secs(6)));
  ASSERT_TRUE(r) << refusal(r) << ": a looping clip may run past the end";
  EXPECT_EQ(changed(r->front()).after.source_in, secs(6));
}

// A partner follows only when it shares the named clip's link group, its file and its place in
// time. Of the clips below only the system sound meets all three; each of the others breaks one
// rule.
TEST(ClipReplaceMedia, FootageSwapTakesTheRecordedPartnersAlong) {
  const Clip screen = linked(with_media(clip(1, TrackKind::Screen, 0, 5), 1, 3), 1);
  const Clip system =
      linked(with_media(clip(2, TrackKind::SystemAudio, 0, 5, ClipKind::SystemAudio), 1, 3), 1);
  // Same group and file, but it starts at 1 s and lasts 4 s, so it doesn't cover the same stretch
  // as the screen clip.
  const Clip later =
      linked(with_media(clip(3, TrackKind::Microphone, 1, 4, ClipKind::MicrophoneAudio), 1, 3), 1);
  const Clip other_file = linked(
      with_media(clip(4, TrackKind::Microphone, 0, 5, ClipKind::MicrophoneAudio, 1), 3, 3), 1);
  const Clip unlinked =
      with_media(clip(5, TrackKind::SystemAudio, 0, 5, ClipKind::SystemAudio, 1), 1, 3);
  // Media 2 is the only file without sound; it is what makes the partner muted in the first swap.
  const std::vector<MediaRef> files = {
      with_audio(media(1, MediaKind::video, 60)), media(2, MediaKind::video, 60),
      with_audio(media(3, MediaKind::video, 60)), with_audio(media(4, MediaKind::video, 60))};
  Project p = project({screen, system, later, other_file, unlinked}, files);

  const Result silent = run(p, replace({cid(1)}, 2));
  ASSERT_TRUE(silent) << refusal(silent);
  // The named clip comes first and its partner after it, and the indexes below rely on that order.
  ASSERT_EQ(ids_of(*silent), (std::vector{cid(1), cid(2)}));
  const Clip& named = changed((*silent)[0]).after;
  const Clip& partner = changed((*silent)[1]).after;
  EXPECT_FALSE(named.muted) << "the named clip's sound settings stay";
  EXPECT_TRUE(partner.muted) << "the new file has no sound";
  EXPECT_EQ(partner.media_id, mid(2));
  EXPECT_EQ(partner.source_in, secs(3));

  // Run on the same starting project, so the partner is not muted beforehand: a file with sound
  // must leave it that way.
  const Result loud = run(p, replace({cid(1)}, 4));
  ASSERT_TRUE(loud);
  ASSERT_EQ(ids_of(*loud), (std::vector{cid(1), cid(2)}));
  EXPECT_FALSE(changed((*loud)[1]).after.muted);

  // Named twice, or reached as a partner and named: each clip changes once.
  Clip screen2 =
      linked(with_media(clip(6, TrackKind::Screen, 0, 5, ClipKind::ScreenVideo, 1), 1, 3), 1);
  p = project({screen, system, screen2}, files);
  const Result twice = run(p, replace({cid(1), cid(6), cid(1)}, 4));
  ASSERT_TRUE(twice) << refusal(twice);
  EXPECT_EQ(ids_of(*twice), (std::vector{cid(1), cid(6), cid(2)}));

  p = project({screen, system}, files);
  // Only clip 1 is named, yet the locked lane of its partner refuses the whole call, so picture
  // and sound can't drift onto different files.
  lock(p, TrackKind::SystemAudio, 0);
  EXPECT_EQ(refusal(run(p, replace({cid(1)}, 2))),
            "lane SystemAudio #0 is locked: unlock it with lane_set_locked");
}

// ---- pictures and videos into layers ----

TEST(ClipReplaceMedia, AShapeBecomesAPictureOnANewTopLaneAndKeepsItsPlace) {
  Clip card = clip(1, TrackKind::Shapes, 0, 4, ClipKind::Shape);
  // Corners, shadow and fill are all set, to show which carry over: the picture content wanted
  // below has the corners and shadow but no trace of the fill.
  mc::ShapeContent shape;
  shape.corner_radius = 24;
  shape.corners = std::array<float, 4>{1, 2, 3, 4};
  shape.shadow = mc::Shadow{"#000000", 0.4f, 12, 0, 6};
  shape.fill = "#FF0000";
  card.content = shape;
  card.transform.x = 120;
  card.effects.push_back({});
  // Picture lane 0 is empty and lane 1 is in use. The new lane must be 2, one above the highest
  // lane used, not the first free one.
  Project p =
      project({clip(2, TrackKind::Screen, 0, 10), card,
               clip(3, TrackKind::Shapes, 0, 4, ClipKind::Shape, 1),
               with_media(clip(4, TrackKind::Images, 0, 4, ClipKind::Image, 1), 1)},
              {media(1, MediaKind::image, std::nullopt), media(2, MediaKind::image, std::nullopt)});
  const Result r = run(p, replace({cid(1)}, 2));
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 2u);
  const Clip& after = changed((*r)[0]).after;
  EXPECT_EQ(after.kind, ClipKind::Image);
  EXPECT_EQ(after.track, TrackKind::Images);
  EXPECT_EQ(after.lane_index, 2) << "one above the highest picture lane";
  EXPECT_EQ(after.media_id, mid(2));
  mc::ImageContent want;
  want.corner_radius = 24;
  want.corners = shape.corners;
  want.shadow = shape.shadow;
  EXPECT_EQ(after.content, mc::ClipContent(want));
  EXPECT_EQ(after.transform.x, 120.0f) << "the box stays";
  EXPECT_EQ(after.effects.size(), 1u);

  // Moving to a new lane needs a second change, since the lane number alone would not put the
  // picture at the shape's old depth. The order runs from bottom to top, and Images 2 goes in
  // directly above Shapes 0, the lane the clip left.
  const auto* stack = std::get_if<ch::StackChanged>(&(*r)[1]);
  ASSERT_NE(stack, nullptr);
  EXPECT_TRUE(stack->before.empty());
  const std::vector<LaneKey> order = {{TrackKind::Screen, 0},
                                      {TrackKind::Images, 1},
                                      {TrackKind::Shapes, 0},
                                      {TrackKind::Images, 2},
                                      {TrackKind::Shapes, 1}};
  EXPECT_EQ(stack->after, order);

  // Written, the layer draws where it did: above the first shape lane, below the second.
  const Project done = applied(p, *r);
  const std::vector<LaneKey> drawn = {{TrackKind::Screen, 0},
                                      {TrackKind::Images, 1},
                                      {TrackKind::Images, 2},
                                      {TrackKind::Shapes, 1}};
  EXPECT_EQ(done.timeline.lane_stack(), drawn);
}

// Two shapes from different lanes move in one call. Each later clip has to count the lanes taken
// earlier in the same call, or both would land on picture lane 0 at the same time.
TEST(ClipReplaceMedia, LayersMovedInOneCallStackUp) {
  Project p = project({clip(1, TrackKind::Shapes, 0, 4, ClipKind::Shape),
                       clip(2, TrackKind::Shapes, 0, 4, ClipKind::Shape, 1)},
                      {media(1, MediaKind::video, 10)});
  // Both need shape content, as a shape clip without it is refused.
  p.timeline.clips[0].content = mc::ShapeContent{};
  p.timeline.clips[1].content = mc::ShapeContent{};
  // Clip 2 is named first and so gets lane 0, and clip 1 gets lane 1, although clip 1 was the
  // lower shape.
  const Result r = run(p, replace({cid(2), cid(1)}, 1));
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 3u);
  EXPECT_EQ(changed((*r)[0]).after.lane_index, 0) << "an empty picture track starts at lane 0";
  EXPECT_EQ(changed((*r)[1]).after.lane_index, 1);
  EXPECT_EQ(changed((*r)[0]).after.kind, ClipKind::Overlay) << "a video fills as an overlay";
  // One stack change, placed last, covers both moves. Each picture lane sits right above the shape
  // lane it came from, so Images 1 draws below Images 0: depth follows the stack, not the lane
  // number.
  const auto* stack = std::get_if<ch::StackChanged>(&(*r)[2]);
  ASSERT_NE(stack, nullptr);
  const std::vector<LaneKey> order = {{TrackKind::Screen, 0},
                                      {TrackKind::Shapes, 0},
                                      {TrackKind::Images, 1},
                                      {TrackKind::Shapes, 1},
                                      {TrackKind::Images, 0}};
  EXPECT_EQ(stack->after, order);
}

TEST(ClipReplaceMedia, PicturesStayOnTheirLane) {
  // Lane 3 with nothing below it, and a start of 2 s: the lane has to stay as it is while the
  // start goes back to zero.
  Clip framed = with_media(clip(1, TrackKind::Images, 0, 4, ClipKind::Image, 3), 1, 2);
  mc::ImageContent look;
  // The fit and the app icon flag belong to the old picture and must be gone afterwards; the
  // corner radius must stay.
  look.fit = mc::ImageFit::contain;
  look.corner_radius = 8;
  look.app_icon = true;
  framed.content = look;
  // This layer has no picture content set, so it must come out with the default content.
  const Clip bare = with_media(clip(2, TrackKind::Images, 0, 4, ClipKind::Overlay), 2, 1);
  const Project p =
      project({framed, bare}, {media(1, MediaKind::image, std::nullopt),
                               media(2, MediaKind::video, 10), media(3, MediaKind::video, 10)});
  const Result r = run(p, replace({cid(1), cid(2)}, 3));
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 2u) << "no lane moved, so the stack stays";
  const Clip& a = changed((*r)[0]).after;
  EXPECT_EQ(a.kind, ClipKind::Overlay);
  EXPECT_EQ(a.lane_index, 3);
  EXPECT_EQ(a.source_in, Time{});
  mc::ImageContent kept;
  kept.corner_radius = 8;
  EXPECT_EQ(a.content, mc::ClipContent(kept)) << "only the corners and shadow stay";
  const Clip& b = changed((*r)[1]).after;
  EXPECT_EQ(b.content, mc::ClipContent(mc::ImageContent{}));
  EXPECT_EQ(b.source_in, Time{});
}

TEST(ClipReplaceMedia, FillRefusals) {
  Clip shape = clip(3, TrackKind::Shapes, 0, 4, ClipKind::Shape);
  shape.content = mc::ShapeContent{};
  // Clips 3 and 4 can be filled, and they stand first in the mixed lists so that the refusal has
  // to come from the clip after them.
  Project p = project({clip(1, TrackKind::Screen, 0, 4), title(2, 0, 4), shape,
                       clip(4, TrackKind::Images, 0, 4, ClipKind::Image)},
                      {media(1, MediaKind::video, 10), media(2, MediaKind::image, std::nullopt)});
  struct Case {
    const char* name;
    std::vector<ClipId> ids;
    int media;
    std::string refused;
  };
  // A video could go into the screen clip as footage, but next to a shape the whole list is
  // treated as layers, so clip 1 is refused with the layer text.
  const Case cases[] = {
      {"a video with a screen clip and a shape", {cid(3), cid(1)}, 1, not_a_layer(1)},
      {"a picture into footage", {cid(1)}, 2, not_a_layer(1)},
      {"a title", {cid(2)}, 2, not_a_layer(2)},
      {"a missing clip after a picture",
       {cid(4), cid(5)},
       2,
       "clip " + cid(5).to_string() + " not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(run(p, replace(c.ids, c.media))), c.refused);
  }
  // Clip 4 holds picture lane 0, so the shape would move to lane 1. That lane has no clips yet,
  // but its lock still counts.
  lock(p, TrackKind::Images, 1);
  EXPECT_EQ(refusal(run(p, replace({cid(3)}, 2))),
            "lane Images #1 is locked: unlock it with lane_set_locked")
      << "the new lane on top of the pictures is locked";
  // The clip's kind alone is not enough: without shape content there are no corners or shadow to
  // carry over.
  Clip plain_shape = clip(6, TrackKind::Shapes, 0, 4, ClipKind::Shape);
  EXPECT_EQ(refusal(run(project({plain_shape}, {media(2, MediaKind::image, std::nullopt)}),
                        replace({cid(6)}, 2))),
            not_a_layer(6))
      << "a shape clip without shape content";
}

// Runs the command from its JSON form through a document, so the parsing, the undo label and the
// written result are covered together.
TEST(ClipReplaceMedia, FillsThroughTheCall) {
  Clip card = clip(1, TrackKind::Shapes, 0, 4, ClipKind::Shape);
  card.content = mc::ShapeContent{};
  qm_core::edit::Document doc(project({card}, {media(1, MediaKind::image, std::nullopt)}));
  // The fixture ids are spliced between raw string pieces. The null source_in must read as no
  // point given, not as an error.
  auto call = CommandCall::from_value(nlohmann::json::parse(
      R"({"command":"clip_replace_media","args":{"clip_ids":[")" + cid(1).to_string() +
      R"("],"media_id":")" + mid(1).to_string() + R"(","source_in":null}})"));
  ASSERT_TRUE(call) << call.error().message;
  const auto r = doc.apply(*call);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(doc.undo_steps().back().label, "Replace with media");
  const Clip& after = doc.project().timeline.clips.front();
  EXPECT_EQ(after.track, TrackKind::Images);
  EXPECT_EQ(after.media_id, mid(1));
}

// ---- apply, undo, redo ----

Project recorded_project() {
  Clip shape = clip(4, TrackKind::Shapes, 0, 4, ClipKind::Shape);
  shape.content = mc::ShapeContent{};
  return project(
      {linked(with_media(clip(1, TrackKind::Screen, 0, 5), 1, 3), 1),
       linked(with_media(clip(2, TrackKind::SystemAudio, 0, 5, ClipKind::SystemAudio), 1, 3), 1),
       with_media(clip(3, TrackKind::Music, 0, 10, ClipKind::Music), 3), shape},
      {with_audio(media(1, MediaKind::video, 60)), media(2, MediaKind::video, 20),
       media(3, MediaKind::audio, 30), media(4, MediaKind::audio, 4),
       media(5, MediaKind::image, std::nullopt)});
}

using qm_test::round_trip::command;
using qm_test::round_trip::Row;

// The list is static, so the returned reference stays valid after the call. Each row holds
// functions for its project and commands, which lets every run start from fresh values.
const std::vector<Row>& rows() {
  // The rows cover the three kinds of swap: a 4 s sound that shortens the 10 s music clip, a
  // silent video that also changes and mutes the partner, and a picture that moves a shape to a
  // new lane and writes the stack. Undo has to take back each of these side effects too.
  static const std::vector<Row> list = {
      {"clip_replace_media_sound", recorded_project,
       [] { return std::vector{command(replace({cid(3)}, 4))}; }},
      {"clip_replace_media_footage_and_partner", recorded_project,
       [] { return std::vector{command(replace({cid(1)}, 2))}; }},
      {"clip_replace_media_fills_a_shape", recorded_project,
       [] { return std::vector{command(replace({cid(4)}, 5))}; }},
  };
  return list;
}

// Takes the function's name, not a call to it. A new kind of swap gets its round trip by adding a
// row above.
QM_ROUND_TRIP_ROWS(ReplaceMedia, rows);

}  // namespace commands_replace_media_test
