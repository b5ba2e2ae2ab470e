// Placing a project's media on the timeline: which track and kind of clip a file becomes, how
// long it lasts, which lane it takes, the frame a picture gets and the refusals, word for word.
#include <gtest/gtest.h>

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_add_from_media.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_add_from_media_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace mc = qm_core::model::clip;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_add_content::CanvasRect;
using qm_core::commands::clip::clip_add_from_media::ClipAddFromMedia;
using qm_core::model::project::Aspect;

// Ordered comparisons with NaN come out false, so a check that asks whether a value is too small
// or too large would let it through. The volume case below also needs two errors that carry NaN to
// compare equal.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Media 1: 10 s video; 2: 8 s sound; 3: picture of unknown size; 4: 1.2 s GIF read as video;
// 5: video of unknown length; 6: 5 s animated WebP; 7: 1000 x 1000 picture.
std::vector<MediaRef> library() {
  // Media 4 and 6 are stored as videos, and their paths mark them as animated pictures. The
  // backslash and capitals here, and the dot in the WebP's folder name, check that the extension
  // is still found: both are expected to become looping pictures below.
  MediaRef gif = media(4, MediaKind::video, 1.2);
  gif.path = "clips\\Party.GIF";
  MediaRef webp = media(6, MediaKind::video, 5);
  webp.path = "a.b/loop.webp";
  MediaRef square = media(7, MediaKind::image, std::nullopt);
  square.width = 1000;
  square.height = 1000;
  return {media(1, MediaKind::video, 10),
          media(2, MediaKind::audio, 8),
          media(3, MediaKind::image, std::nullopt),
          gif,
          media(5, MediaKind::video, std::nullopt),
          webp,
          square};
}

// Something on the main track, so files go where they are asked for.
Project with_main(std::vector<Clip> clips = {}) {
  // Clip 90 fills the main track from 0 to 60 s, which turns off the rule that moves a first
  // picture or video there. It also keeps Screen lane 0 busy, so files asked for on Screen land on
  // lane 1. Its number stays clear of the 1 to 4 used by the clips passed in.
  clips.push_back(with_media(clip(90, TrackKind::Screen, 0, 60), 1));
  return project(std::move(clips), library());
}

// Sets the three fields a plain call needs and leaves the rest at their defaults, so a test shows
// just what it changes. `start` is in seconds.
ClipAddFromMedia add(int media_n, TrackKind track, double start = 0) {
  ClipAddFromMedia a;
  a.media_id = mid(media_n);
  a.track = track;
  a.start = secs(start);
  return a;
}

// The constraint keeps numbers away from this overload. In `add(1, TrackKind::Broll, 16)` the int
// would match F&& better than the other overload's double, and `with(a)` would then fail to
// compile.
template <std::invocable<ClipAddFromMedia&> F>
ClipAddFromMedia add(int media_n, TrackKind track, F&& with) {
  ClipAddFromMedia a = add(media_n, track);
  with(a);
  return a;
}

// The one clip the call adds.
Clip added(const Result& r) {
  // gtest's ASSERT macros return without a value, so they can't be used in a function that returns
  // a Clip. The failure is recorded with EXPECT and a default Clip goes back, so the caller runs
  // on and may report its own fields as wrong too.
  EXPECT_TRUE(r) << refusal(r);
  if (!r) return Clip{};
  EXPECT_EQ(r->size(), 1u);
  // The count above doesn't stop the function, so an empty list has to be caught before front() is
  // called on it.
  const auto* a = r->empty() ? nullptr : std::get_if<ch::ClipAdded>(&r->front());
  EXPECT_NE(a, nullptr) << "not a clip-added change";
  return a ? a->clip : Clip{};
}

// Each row runs the command on its own project and compares the clip inside the resulting change.
// Rows leave out source_in and looped where the clip starts at the beginning of its file and
// doesn't repeat.
TEST(ClipAddFromMedia, TrackKindLengthAndLane) {
  struct Case {
    const char* name;
    Project project;
    ClipAddFromMedia args;
    TrackKind track;
    ClipKind kind;
    std::uint16_t lane;
    Time length;
    Time source_in{};
    bool looped = false;
  };
  // No clips, but the whole library, so rows on this project reach the rule for an empty main
  // track. For a picture, a lane or a rect in the call switches that rule off, and so does asking
  // for B-roll; a video asked for on B-roll still moves.
  const Project empty = project({}, library());
  Project images_locked = with_main();
  // With lanes 0 and 1 locked, a picture that overlaps nothing goes to lane 2 instead of 0.
  lock(images_locked, TrackKind::Images, 0);
  lock(images_locked, TrackKind::Images, 1);
  // B-roll covers 2 to 6 s on lane 0, 8 to 12 s on lane 2 and 11 to 16 s on lane 7. The 10 s video
  // placed at 1 s ends at 11 s, so it overlaps the first two and just touches the third: lane 2
  // plus one gives 3, though lane 1 is free. At 16 s it touches lane 7 again and gets lane 0. The
  // picture on Images lane 4 counts for its own track and sends a new picture to lane 5.
  const Project brolls = with_main({clip(1, TrackKind::Broll, 2, 4, ClipKind::Broll, 0),
                                    clip(2, TrackKind::Broll, 8, 4, ClipKind::Broll, 2),
                                    clip(3, TrackKind::Broll, 11, 5, ClipKind::Broll, 7),
                                    clip(4, TrackKind::Images, 0, 20, ClipKind::Image, 4)});
  // Music looks for a gap rather than the top. From 3 s an 8 s sound runs to 11 s and meets both
  // clips, so it takes lane 2. At 4.5 s the first clip has been over since 4 s, and lane 0 is free
  // under the busy lane 1.
  const Project music = with_main({clip(1, TrackKind::Music, 0, 4, ClipKind::Music, 0),
                                   clip(2, TrackKind::Music, 5, 4, ClipKind::Music, 1)});
  // These two return an edit for add(). The inner lambda copies its number, because it runs after
  // the outer call has returned and a reference would dangle.
  const auto lane = [](std::uint16_t n) { return [n](ClipAddFromMedia& a) { a.lane_index = n; }; };
  const auto length = [](double s) { return [s](ClipAddFromMedia& a) { a.duration = secs(s); }; };
  // The expected columns are track, kind, lane, length, source_in and looped. A still picture gets
  // 5 s when no length is given. The animated rows fit whole plays until 3 s are filled: 1.2 s
  // three times is 3.6 s, the 1 s left after source_in 0.2 three times is 3 s, and a 5 s file
  // plays once. A given length replaces that sum and may run past the file.
  const Case cases[] = {
      // An empty main track takes the first picture or video.
      {"picture over an empty main track", empty, add(3, TrackKind::Images), TrackKind::Screen,
       ClipKind::FreezeFrame, 0, secs(5)},
      {"picture with a lane keeps its track", empty, add(3, TrackKind::Images, lane(0)),
       TrackKind::Images, ClipKind::Image, 0, secs(5)},
      {"picture with a rect keeps its track", empty,
       add(3, TrackKind::Images, [](auto& a) { a.rect = CanvasRect{0, 0, 0.5f, 0.5f}; }),
       TrackKind::Images, ClipKind::Image, 0, secs(5)},
      {"picture asked for on B-roll stays there", empty, add(3, TrackKind::Broll), TrackKind::Broll,
       ClipKind::FreezeFrame, 0, secs(5)},
      {"video on B-roll over an empty main track", empty, add(1, TrackKind::Broll),
       TrackKind::Screen, ClipKind::Broll, 0, secs(10)},
      {"video on images over an empty main track", empty, add(1, TrackKind::Images),
       TrackKind::Screen, ClipKind::Broll, 0, secs(10)},
      {"an animated picture is never the main track's", empty, add(4, TrackKind::Images),
       TrackKind::Images, ClipKind::Image, 0, secs(3.6), Time{}, true},
      {"sound over an empty main track goes where asked", empty, add(2, TrackKind::Music),
       TrackKind::Music, ClipKind::Music, 0, secs(8)},
      // Kinds by track.
      {"video on screen", with_main(), add(1, TrackKind::Screen), TrackKind::Screen,
       ClipKind::ScreenVideo, 1, secs(10)},
      {"picture on screen", with_main(), add(3, TrackKind::Screen), TrackKind::Screen,
       ClipKind::FreezeFrame, 1, secs(5)},
      {"video on camera", with_main(), add(1, TrackKind::Camera), TrackKind::Camera,
       ClipKind::CameraVideo, 0, secs(10)},
      {"video on images", with_main(), add(1, TrackKind::Images), TrackKind::Images,
       ClipKind::Image, 0, secs(10)},
      {"video on microphone", with_main(), add(1, TrackKind::Microphone), TrackKind::Microphone,
       ClipKind::MicrophoneAudio, 0, secs(10)},
      {"sound on system audio", with_main(), add(2, TrackKind::SystemAudio), TrackKind::SystemAudio,
       ClipKind::SystemAudio, 0, secs(8)},
      {"sound on sound effects", with_main(), add(2, TrackKind::SoundEffects),
       TrackKind::SoundEffects, ClipKind::SoundEffect, 0, secs(8)},
      {"video on interaction sounds", with_main(), add(1, TrackKind::InteractionSounds),
       TrackKind::InteractionSounds, ClipKind::InteractionSound, 0, secs(10)},
      // Lengths.
      {"picture with a length", with_main(), add(3, TrackKind::Images, length(12)),
       TrackKind::Images, ClipKind::Image, 0, secs(12)},
      {"part of a video from source_in", with_main(),
       add(1, TrackKind::Broll,
           [](auto& a) {
             // Eight seconds from 4 s would end at 12 s in a 10 s file, so the length is cut to
             // the 6 s that are left rather than refused.
             a.source_in = secs(4);
             a.duration = secs(8);
           }),
       TrackKind::Broll, ClipKind::Broll, 0, secs(6), secs(4)},
      {"a shorter part", with_main(), add(2, TrackKind::Music, length(3)), TrackKind::Music,
       ClipKind::Music, 0, secs(3)},
      {"a 5 s animated picture plays once", with_main(), add(6, TrackKind::Images),
       TrackKind::Images, ClipKind::Image, 0, secs(5), Time{}, true},
      {"an animated picture takes a length past its file", with_main(),
       add(4, TrackKind::Images, length(20)), TrackKind::Images, ClipKind::Image, 0, secs(20),
       Time{}, true},
      {"repeats count from source_in", with_main(),
       add(4, TrackKind::Images, [](auto& a) { a.source_in = secs(0.2); }), TrackKind::Images,
       ClipKind::Image, 0, secs(3), secs(0.2), true},
      {"a picture ignores source_in", with_main(),
       add(3, TrackKind::Images, [](auto& a) { a.source_in = secs(-3); }), TrackKind::Images,
       ClipKind::Image, 0, secs(5)},
      // Lanes.
      {"B-roll on top of what it overlaps", brolls, add(1, TrackKind::Broll, 1), TrackKind::Broll,
       ClipKind::Broll, 3, secs(10)},
      {"a clip that only touches does not count", brolls, add(1, TrackKind::Broll, 16),
       TrackKind::Broll, ClipKind::Broll, 0, secs(10)},
      {"images over a picture", brolls, add(3, TrackKind::Images), TrackKind::Images,
       ClipKind::Image, 5, secs(5)},
      {"locked image lanes are passed over", images_locked, add(3, TrackKind::Images),
       TrackKind::Images, ClipKind::Image, 2, secs(5)},
      {"other tracks take the lowest free lane", music, add(2, TrackKind::Music, 3),
       TrackKind::Music, ClipKind::Music, 2, secs(8)},
      {"a free lane below a busy one", music, add(2, TrackKind::Music, 4.5), TrackKind::Music,
       ClipKind::Music, 0, secs(8)},
      {"a lane given is used as it is", brolls, add(1, TrackKind::Broll, lane(9)), TrackKind::Broll,
       ClipKind::Broll, 9, secs(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip got = added(run(c.project, c.args));
    EXPECT_EQ(got.track, c.track);
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.lane_index, c.lane);
    EXPECT_EQ(got.start, c.args.start);
    EXPECT_EQ(got.duration, c.length);
    EXPECT_EQ(got.source_in, c.source_in);
    EXPECT_EQ(got.looped, c.looped);
    EXPECT_EQ(got.media_id, c.args.media_id);
    // A call without a label leaves the clip without one; no name is made up from the file's path.
    EXPECT_FALSE(got.label);
    // The document takes the change as it is.
    const Project after = applied(c.project, run(c.project, c.args).value_or(ChangeList{}));
    // A refused call turns into an empty change list, so the count stays the same and this fails
    // as well.
    EXPECT_EQ(after.timeline.clips.size(), c.project.timeline.clips.size() + 1);
  }
}

// Rows compare the whole error, not just its kind. Most break a single rule; a few break two and
// so fix which check answers first: track before length, rect before volume, volume before lock.
TEST(ClipAddFromMedia, Refusals) {
  struct Case {
    const char* name;
    Project project;
    ClipAddFromMedia args;
    CoreError error;
  };
  Project locked = with_main();
  lock(locked, TrackKind::Images, 1);
  lock(locked, TrackKind::Music, 0);
  const auto invalid = [](const char* reason) { return CoreError::invalid(reason); };
  // source_in has to be at least 0 and below the file's length: -1 µs, 10 s of 10 s and 1.2 s of
  // 1.2 s are refused. The largest 64-bit value less one, plus 5,000,000 µs, doesn't fit in 64
  // bits, so the end has to be tested without making that sum in the same type.
  const Case cases[] = {
      {"unknown media", with_main(), add(9, TrackKind::Images),
       CoreError::not_found("media", mid(9))},
      {"sound on camera", with_main(), add(2, TrackKind::Camera),
       invalid("Audio media can't go on the Camera track")},
      {"sound on interaction sounds", with_main(), add(2, TrackKind::InteractionSounds),
       invalid("Audio media can't go on the InteractionSounds track")},
      {"sound on screen", with_main(), add(2, TrackKind::Screen),
       invalid("Audio media can't go on the Screen track")},
      {"picture on camera", with_main(), add(3, TrackKind::Camera),
       invalid("Image media can't go on the Camera track")},
      {"picture on system audio", with_main(), add(3, TrackKind::SystemAudio),
       invalid("Image media can't go on the SystemAudio track")},
      {"video on music", with_main(), add(1, TrackKind::Music),
       invalid("Video media can't go on the Music track")},
      {"video on sound effects", with_main(), add(1, TrackKind::SoundEffects),
       invalid("Video media can't go on the SoundEffects track")},
      {"video on titles", with_main(), add(1, TrackKind::Titles),
       invalid("Video media can't go on the Titles track")},
      {"picture on group", with_main(), add(3, TrackKind::Group),
       invalid("Image media can't go on the Group track")},
      {"the track is checked before the length", with_main(), add(5, TrackKind::Music),
       invalid("Video media can't go on the Music track")},
      {"video of unknown length", with_main(), add(5, TrackKind::Broll),
       invalid("media has no known length yet")},
      {"source_in at the end of the file", with_main(),
       add(1, TrackKind::Broll, [](auto& a) { a.source_in = secs(10); }),
       invalid("source_in is outside the file")},
      {"source_in before the file", with_main(),
       add(1, TrackKind::Broll, [](auto& a) { a.source_in = Time{-1}; }),
       invalid("source_in is outside the file")},
      {"source_in of an animated picture", with_main(),
       add(4, TrackKind::Images, [](auto& a) { a.source_in = secs(1.2); }),
       invalid("source_in is outside the file")},
      {"picture of length 0", with_main(),
       add(3, TrackKind::Images, [](auto& a) { a.duration = Time{}; }),
       invalid("duration must be positive")},
      {"video of negative length", with_main(),
       add(1, TrackKind::Broll, [](auto& a) { a.duration = Time{-5}; }),
       invalid("duration must be positive")},
      {"animated picture of length 0", with_main(),
       add(4, TrackKind::Images, [](auto& a) { a.duration = Time{}; }),
       invalid("duration must be positive")},
      {"an end past the 64-bit range", with_main(),
       add(3, TrackKind::Images,
           [](auto& a) { a.start = Time{std::numeric_limits<std::int64_t>::max() - 1}; }),
       invalid("start (9223372036854775806) + duration (5000000) is past the last time a clip can "
               "end (9223372036854775807 µs)")},
      {"rect of width 0", with_main(),
       add(3, TrackKind::Images, [](auto& a) { a.rect = CanvasRect{0, 0, 0, 1}; }),
       invalid("rect width and height must be positive")},
      {"rect of NaN height", with_main(),
       add(3, TrackKind::Images, [](auto& a) { a.rect = CanvasRect{0, 0, 1, nan}; }),
       invalid("rect width and height must be positive")},
      {"rect before volume", with_main(),
       add(1, TrackKind::Broll,
           [](auto& a) {
             a.rect = CanvasRect{0, 0, -1, 1};
             a.volume = 3;
           }),
       invalid("rect width and height must be positive")},
      {"volume above 2", with_main(), add(1, TrackKind::Broll, [](auto& a) { a.volume = 2.01f; }),
       CoreError::out_of_range("volume", 0, 2, 2.01f)},
      {"volume below 0", with_main(), add(2, TrackKind::Music, [](auto& a) { a.volume = -0.5f; }),
       CoreError::out_of_range("volume", 0, 2, -0.5f)},
      {"volume NaN", with_main(), add(2, TrackKind::Music, [](auto& a) { a.volume = nan; }),
       CoreError::out_of_range("volume", 0, 2, nan)},
      {"a locked lane given", locked, add(3, TrackKind::Images, [](auto& a) { a.lane_index = 1; }),
       CoreError::lane_locked(TrackKind::Images, 1)},
      {"the lock is checked last", locked,
       add(2, TrackKind::Music,
           [](auto& a) {
             // Music lane 0 is locked in this project and 5 is above the volume limit. The volume
             // is what gets reported, so the lock is looked at after it.
             a.lane_index = 0;
             a.volume = 5;
           }),
       CoreError::out_of_range("volume", 0, 2, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.project, c.args);
    // error() can't be read from a result that succeeded, so the test ends here if a call goes
    // through.
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error() == c.error) << r.error().message() << "\nwanted " << c.error.message();
  }
}

TEST(ClipAddFromMedia, NoLaneLeftIsRefusedRatherThanWrapped) {
  // Lane 65535 is the largest a 16-bit lane number holds. The new picture overlaps this clip and
  // belongs one lane above it, and 65535 + 1 would wrap to 0, which is under the clip.
  Project full = with_main({clip(1, TrackKind::Images, 0, 10, ClipKind::Image, 65535)});
  const Result r = run(full, add(3, TrackKind::Images));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().as<qm_core::edit::error::Invalid>(), nullptr) << r.error().message();
}

// The side that is longer relative to the canvas fills it, and the other is scaled and centred. A
// square on a 16:9 canvas is 9/16 = 0.5625 wide and starts at (1 - 0.5625) / 2 = 0.21875. A 4:1
// picture there is (16/9) / 4 = 4/9 high. A 16:9 picture on a 9:16 canvas is 9/16 squared =
// 0.31640625 high.
TEST(ClipAddFromMedia, PicturesFitTheCanvasInTheirOwnShape) {
  struct Case {
    const char* name;
    Aspect aspect;
    int media;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    float x, y, w, h;
  };
  const Case cases[] = {
      {"square picture, wide canvas", Aspect::wide(), 3, 1000, 1000, 0.21875f, 0, 0.5625f, 1},
      {"wide picture, wide canvas", Aspect::wide(), 3, 4000, 1000, 0, (1 - 4.0f / 9) / 2, 1,
       4.0f / 9},
      {"same shape as the canvas", Aspect::wide(), 3, 1920, 1080, 0, 0, 1, 1},
      {"wide picture, tall canvas", Aspect::tall(), 3, 1920, 1080, 0, (1 - 0.31640625f) / 2, 1,
       0.31640625f},
      {"tall picture, custom 2:1 canvas", Aspect::custom(2, 1), 3, 500, 1000, 0.375f, 0, 0.25f, 1},
      {"square picture, portrait canvas", Aspect::portrait(), 3, 10, 10, 0, 0.1f, 1, 0.8f},
      {"animated picture", Aspect::square(), 4, 300, 100, 0, 1.0f / 3, 1, 1.0f / 3},
      {"unknown size keeps the canvas", Aspect::wide(), 3, std::nullopt, std::nullopt, 0, 0, 1, 1},
      {"zero height keeps the canvas", Aspect::wide(), 3, 1000, 0, 0, 0, 1, 1},
      {"a plain video keeps the canvas", Aspect::wide(), 1, 1000, 1000, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The main track is occupied, or the picture would move to Screen and not become an Image
    // clip. Each row builds its own project, so sizes don't carry over.
    Project p = with_main();
    p.aspect = c.aspect;
    for (MediaRef& m : p.media)
      if (m.id == mid(c.media)) m.width = c.width, m.height = c.height;
    const Clip got = added(run(p, add(c.media, TrackKind::Images)));
    EXPECT_EQ(got.kind, ClipKind::Image);
    EXPECT_NEAR(got.transform.x, c.x, 1e-6);
    EXPECT_NEAR(got.transform.y, c.y, 1e-6);
    EXPECT_NEAR(got.transform.width, c.w, 1e-6);
    EXPECT_NEAR(got.transform.height, c.h, 1e-6);
    // No row expects a fit: the box alone carries the shape.
    EXPECT_FALSE(got.fit);
  }
}

TEST(ClipAddFromMedia, GivenRectAndBrollCover) {
  const Project p = with_main({clip(1, TrackKind::Broll, 0, 10, ClipKind::Broll)});
  const Clip boxed = added(run(
      p, add(7, TrackKind::Images, [](auto& a) { a.rect = CanvasRect{-0.5f, 0.25f, 2, 0.5f}; })));
  // The box starts off the canvas and is twice as wide, and it is kept as given: neither clamped
  // nor reshaped to the square picture.
  EXPECT_EQ(boxed.transform.x, -0.5f);
  EXPECT_EQ(boxed.transform.y, 0.25f);
  EXPECT_EQ(boxed.transform.width, 2.0f);
  EXPECT_EQ(boxed.transform.height, 0.5f);

  const Clip broll = added(run(p, add(1, TrackKind::Broll)));
  EXPECT_EQ(broll.lane_index, 1);
  // Without a rect, B-roll keeps the default transform and gets a cover fit, where a picture on
  // Images gets a box in its own shape.
  EXPECT_TRUE(broll.fit == (mc::ContentFit{mc::ImageFit::cover, 0, 0}));
  EXPECT_TRUE(broll.transform == mc::Transform{});

  const Clip framed = added(
      run(p, add(1, TrackKind::Broll, [](auto& a) { a.rect = CanvasRect{0, 0, 0.5f, 0.5f}; })));
  EXPECT_FALSE(framed.fit) << "a rect given leaves the fit alone";
  EXPECT_EQ(framed.transform.width, 0.5f);
}

TEST(ClipAddFromMedia, VolumeLabelAndPictureLook) {
  const Project p = with_main();
  // Both ends of the volume range are allowed and kept unchanged.
  EXPECT_EQ(added(run(p, add(2, TrackKind::Music, [](auto& a) { a.volume = 2; }))).volume, 2.0f);
  EXPECT_EQ(added(run(p, add(2, TrackKind::Music, [](auto& a) { a.volume = 0; }))).volume, 0.0f);

  struct LabelCase {
    std::string given;
    std::optional<std::string> label;
  };
  const std::string eighty(80, 'x');
  // White space is trimmed from the ends, a label with nothing left becomes none, and the rest is
  // cut to 60 characters. The last row shows that characters count, not bytes: 59 letters and one
  // two-byte character make 60 characters in 61 bytes, and a cut at 60 bytes would leave half a
  // character.
  const LabelCase labels[] = {
      {"  Intro\t", "Intro"},
      {eighty, std::string(60, 'x')},
      {"   ", std::nullopt},
      {"\xE3\x80\x80", std::nullopt},  // an ideographic space is white space too
      {std::string(59, 'a') + "\xC3\xA9\xC3\xA9", std::string(59, 'a') + "\xC3\xA9"},
  };
  for (const LabelCase& c : labels) {
    SCOPED_TRACE(c.given);
    const Clip got = added(run(p, add(1, TrackKind::Broll, [&](auto& a) { a.label = c.given; })));
    EXPECT_EQ(got.label, c.label);
  }

  struct LookCase {
    const char* name;
    TrackKind track;
    std::optional<float> radius;
    std::optional<mc::ImageFit> fit;
    std::optional<mc::Shadow> shadow;
    std::optional<mc::ImageContent> content;
  };
  mc::Shadow soft;
  soft.color = "#000000";
  const auto image = [](mc::ImageFit fit, float radius, std::optional<mc::Shadow> shadow) {
    mc::ImageContent c;
    c.fit = fit;
    c.corner_radius = radius;
    c.shadow = shadow;
    return std::optional(c);
  };
  // One given value is enough to store a whole look, with cover, radius 0 and no shadow for what
  // is missing. A negative or NaN radius counts as given but is stored as 0. On B-roll a picture
  // becomes a freeze frame, which takes no look.
  const LookCase looks[] = {
      {"nothing given", TrackKind::Images, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"a negative radius", TrackKind::Images, -8.0f, std::nullopt, std::nullopt,
       image(mc::ImageFit::cover, 0, std::nullopt)},
      {"a NaN radius", TrackKind::Images, nan, std::nullopt, std::nullopt,
       image(mc::ImageFit::cover, 0, std::nullopt)},
      {"fit and shadow", TrackKind::Images, 12.5f, mc::ImageFit::contain, soft,
       image(mc::ImageFit::contain, 12.5f, soft)},
      {"only a shadow", TrackKind::Images, std::nullopt, std::nullopt, soft,
       image(mc::ImageFit::cover, 0, soft)},
      {"a freeze-frame clip ignores them", TrackKind::Broll, 8.0f, mc::ImageFit::fill, soft,
       std::nullopt},
  };
  for (const LookCase& c : looks) {
    SCOPED_TRACE(c.name);
    const Clip got = added(run(p, add(3, c.track, [&](auto& a) {
                                 a.corner_radius = c.radius;
                                 a.fit = c.fit;
                                 a.shadow = c.shadow;
                               })));
    if (!c.content) {
      EXPECT_FALSE(got.content);
      continue;
    }
    ASSERT_TRUE(got.content);
    const auto* look = std::get_if<mc::ImageContent>(&*got.content);
    ASSERT_NE(look, nullptr);
    EXPECT_TRUE(*look == *c.content);
  }
}

TEST(ClipAddFromMedia, PictureCallIsThePlainCommand) {
  const ClipAddFromMedia a =
      ClipAddFromMedia::picture(mid(7), secs(2), secs(3), 24, 0.1f, 0.2f, 0.3f, 0.4f);
  ClipAddFromMedia want = add(7, TrackKind::Images, 2);
  want.duration = secs(3);
  want.corner_radius = 24;
  want.rect = CanvasRect{0.1f, 0.2f, 0.3f, 0.4f};
  // Comparing the whole record also catches a field that picture() sets beyond media, track,
  // start, length, radius and rect.
  EXPECT_TRUE(a == want);

  const Clip got = added(run(with_main(), a));
  EXPECT_EQ(got.kind, ClipKind::Image);
  EXPECT_EQ(got.transform.x, 0.1f);
  EXPECT_EQ(got.transform.height, 0.4f);
  ASSERT_TRUE(got.content);
  EXPECT_EQ(std::get<mc::ImageContent>(*got.content).corner_radius, 24.0f);

  // The width of 0 passes through picture() and is refused when the command runs.
  const Result flat =
      run(with_main(), ClipAddFromMedia::picture(mid(7), Time{}, secs(1), 0, 0, 0, 0, 0.5f));
  EXPECT_EQ(refusal(flat), "rect width and height must be positive");
}

TEST(ClipAddFromMedia, ThroughTheCommandCallFromJson) {
  const Project p = with_main();
  // Times in JSON are microseconds, so 1500000 is 1.5 s, and the track is written in lower case.
  // No duration is given, so the sound keeps its full 8 s.
  auto call = qm_core::rec::from_text<CommandCall>(
      R"({"command":"clip_add_from_media","args":{"media_id":")" + mid(2).to_string() +
      R"(","track":"music","start":1500000,"label":" Theme ","volume":0.5}})");
  ASSERT_TRUE(call) << call.error().message;
  const Result r = call->apply(p);
  const Clip got = added(r);
  EXPECT_EQ(got.kind, ClipKind::Music);
  EXPECT_EQ(got.start, secs(1.5));
  EXPECT_EQ(got.duration, secs(8));
  EXPECT_EQ(got.volume, 0.5f);
  EXPECT_EQ(got.label, "Theme");
  const Project after = applied(p, r.value_or(ChangeList{}));
  // The clip found in the edited project equals the one in the change, so applying it alters none
  // of its fields.
  EXPECT_TRUE(find(after, got.id) == got);
}

}  // namespace commands_add_from_media_test
