// Holding a video's frame as a freeze-frame clip on the B-roll track: the source time of the
// frame through speed and reverse, the picture the host may supply, lanes and the refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/body.hpp"
#include "qm/core/commands/clip/clip_freeze_frame.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/rec/api.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_freeze_frame_test {

using namespace qm_test::clips;
namespace ch = qm_core::edit::change;
namespace mc = qm_core::model::clip;
using qm_core::commands::CommandCall;
using qm_core::commands::clip::clip_freeze_frame::ClipFreezeFrame;

// The largest time a 64-bit microsecond count can hold; the overflow case is built just below it.
constexpr std::int64_t max_us = std::numeric_limits<std::int64_t>::max();

// Clip 1: 10 s of screen video from 10 s, at speed 2 from 1 s into media 1, placed and cropped.
Clip footage() {
  // At speed 2 the 10 s on the timeline use 20 s of the media, from 1 s to 21 s. The expected
  // source times below follow from this.
  Clip c = with_media(clip(1, TrackKind::Screen, 10, 10), 1, 1);
  c.speed = 2;
  // The transform, crop and fit are given particular values so that the test can see the freeze
  // copying them. The label is set for the opposite reason: the freeze must have its own.
  c.transform.x = 0.25f;
  c.transform.width = 0.5f;
  c.crop = mc::Crop{};
  c.crop->left = 0.1f;
  c.fit = mc::ContentFit{mc::ImageFit::contain, 0, 0};
  c.label = "Talk";
  return c;
}

// Takes a copy, so the forward clip stays usable for other cases.
Clip reversed(Clip c) {
  c.reverse = true;
  return c;
}

// A picture has no duration, hence the nullopt. The path is a parameter because the command
// compares it when the id is already in the project.
MediaRef still(int n, std::string path) {
  MediaRef m = media(n, MediaKind::image, std::nullopt);
  m.path = std::move(path);
  m.width = 1920;
  m.height = 1080;
  return m;
}

// The duration is left alone, so tests built on this see the command's default of 2 s.
ClipFreezeFrame freeze(int clip_n, double at, std::optional<MediaRef> picture = std::nullopt) {
  ClipFreezeFrame a;
  a.clip_id = cid(clip_n);
  a.at = secs(at);
  a.picture = std::move(picture);
  return a;
}

// The footage goes in first because the main test takes the project's first clip as the source.
// Media 5 is already held, so cases can supply the same picture again or reuse its id with another
// path.
Project scene(std::vector<Clip> extra = {}) {
  std::vector<Clip> clips{footage()};
  for (Clip& c : extra) clips.push_back(std::move(c));
  return project(std::move(clips), {media(1, MediaKind::video, 60), still(5, "stills/a.png")});
}

TEST(ClipFreezeFrame, TheHeldFrame) {
  struct Case {
    const char* name;
    Project project;
    ClipFreezeFrame args;
    std::uint16_t lane;
    Time source_in;
    MediaId media;
    bool media_added = false;
  };
  Project broll_locked = scene();
  lock(broll_locked, TrackKind::Broll, 0);
  // Covers B-roll lane 0 from 11 s to 14 s. A freeze at 12 s overlaps it and goes to lane 1, while
  // one at 14 s only touches its end and stays on lane 0.
  const Clip earlier = with_media(clip(2, TrackKind::Broll, 11, 3, ClipKind::FreezeFrame), 1);
  // Forward, the source time is 1 s plus twice the time into the clip: 3 s in gives 7 s. Reversed,
  // it counts back from 21 s and takes off 1 µs, because the end of the range is not part of it: 3
  // s in gives 15 s less 1 µs. A supplied picture has no position to hold, so its source time is
  // 0.
  const Case cases[] = {
      {"at the clip's start", scene(), freeze(1, 10), 0, secs(1), mid(1)},
      {"at speed 2, 3 s in", scene(), freeze(1, 13), 0, secs(7), mid(1)},
      {"in its last microsecond", scene(), freeze(1, 20 - 1e-6), 0, Time{secs(21).us - 2}, mid(1)},
      {"reversed, 3 s in", project({reversed(footage())}, {media(1, MediaKind::video, 60)}),
       freeze(1, 13), 0, Time{secs(1).us + secs(20).us - secs(6).us - 1}, mid(1)},
      {"reversed, in its last microsecond",
       project({reversed(footage())}, {media(1, MediaKind::video, 60)}), freeze(1, 20 - 1e-6), 0,
       Time{secs(1).us + 1}, mid(1)},
      {"over an earlier freeze", scene({earlier}), freeze(1, 12), 1, secs(5), mid(1)},
      {"after an earlier freeze", scene({earlier}), freeze(1, 14), 0, secs(9), mid(1)},
      {"past a locked lane", broll_locked, freeze(1, 12), 1, secs(5), mid(1)},
      {"a new picture", scene(), freeze(1, 13, still(6, "stills/b.png")), 0, Time{}, mid(6), true},
      {"a picture already held", scene(), freeze(1, 13, still(5, "stills/a.png")), 0, Time{},
       mid(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.project, c.args);
    ASSERT_TRUE(r) << refusal(r);
    // A new picture adds its media entry before the clip that refers to it. A picture already held
    // under the same id and path adds only the clip.
    ASSERT_EQ(r->size(), c.media_added ? 2u : 1u);
    if (c.media_added) {
      const auto* added = std::get_if<ch::MediaAdded>(&r->front());
      ASSERT_NE(added, nullptr);
      EXPECT_TRUE(added->media == *c.args.picture) << "the whole entry is added";
    }
    const auto* added = std::get_if<ch::ClipAdded>(&r->back());
    ASSERT_NE(added, nullptr);
    const Clip& got = added->clip;
    // This relies on the footage being the first clip in each project above.
    const Clip& source = c.project.timeline.clips.front();
    EXPECT_EQ(got.kind, ClipKind::FreezeFrame);
    EXPECT_EQ(got.track, TrackKind::Broll);
    EXPECT_EQ(got.lane_index, c.lane);
    EXPECT_EQ(got.start, c.args.at);
    EXPECT_EQ(got.duration, secs(2));
    EXPECT_EQ(got.source_in, c.source_in);
    EXPECT_EQ(got.media_id, c.media);
    EXPECT_EQ(got.label, "Freeze frame");
    // The placement, crop and fit are copied so that the still sits exactly where the footage did.
    // Speed and reverse are not, as they are already accounted for in the source time.
    EXPECT_TRUE(got.transform == source.transform);
    EXPECT_TRUE(got.crop == source.crop);
    EXPECT_TRUE(got.fit == source.fit);
    EXPECT_EQ(got.speed, 1.0f) << "the rest is a new clip's";
    EXPECT_FALSE(got.reverse);
    EXPECT_NE(got.id, source.id);
    // Applying the changes shows that a held picture is reused and not listed a second time.
    const Project after = applied(c.project, *r);
    EXPECT_EQ(after.media.size(), c.project.media.size() + (c.media_added ? 1 : 0));
  }
}

TEST(ClipFreezeFrame, Refusals) {
  struct Case {
    const char* name;
    Project project;
    ClipFreezeFrame args;
    // The whole error is compared, so its type has to match as well as its text.
    CoreError error;
  };
  const auto invalid = [](std::string reason) { return CoreError::invalid(std::move(reason)); };
  const CoreError not_video = invalid("freeze frame needs a video clip");
  const CoreError outside = invalid("the freeze time must be inside the clip");
  // Clips 2 to 5 are kinds that can't be frozen. Clips 6 and 7 are footage and are used for the
  // accepted cases at the end.
  const auto others = scene({with_media(clip(2, TrackKind::Broll, 0, 5, ClipKind::FreezeFrame), 1),
                             with_media(clip(3, TrackKind::Images, 0, 5, ClipKind::Image), 5),
                             title(4, 0, 5), clip(5, TrackKind::Music, 0, 5, ClipKind::Music),
                             clip(6, TrackKind::Camera, 0, 5, ClipKind::CameraVideo),
                             clip(7, TrackKind::Broll, 0, 5, ClipKind::Broll)});
  ClipFreezeFrame zero = freeze(1, 12);
  zero.duration = Time{};
  ClipFreezeFrame negative = freeze(1, 12, still(6, "b.png"));
  negative.duration = Time{-1};
  MediaRef video_still = still(6, "b.mp4");
  // Only the kind is switched to video, after the helper has made an image entry.
  video_still.kind = MediaKind::video;
  // The clip itself is valid, running from 10 µs to 5 µs below the limit, and the freeze time at 8
  // µs below it lies inside. Only adding the default 2 s duration goes past the range, so no
  // earlier check can refuse it.
  Clip late = clip(8, TrackKind::Screen, 0, 1);
  late.start = Time{max_us - 10};
  late.duration = Time{5};
  ClipFreezeFrame overflow;
  overflow.clip_id = cid(8);
  overflow.at = Time{max_us - 8};
  // The clip's range includes its start but not its end: 1 µs before 10 s and exactly 20 s are
  // both outside. Clip 3 is frozen at 30 s, wrong in kind and in time, to show that the kind is
  // reported. "stills/A.png" differs from the held path only in letter case, which is enough to
  // count as another file.
  const Case cases[] = {
      {"no such clip", scene(), freeze(9, 12), CoreError::not_found("clip", cid(9))},
      {"a freeze-frame clip", others, freeze(2, 1), not_video},
      {"a picture", others, freeze(3, 1), not_video},
      {"a title", others, freeze(4, 1), not_video},
      {"a sound", others, freeze(5, 1), not_video},
      {"the kind is checked before the time", others, freeze(3, 30), not_video},
      {"before the clip", scene(), freeze(1, 10 - 1e-6), outside},
      {"at the clip's end", scene(), freeze(1, 20), outside},
      {"a duration of 0", scene(), zero, invalid("duration must be positive")},
      {"the duration before the picture", scene(), negative, invalid("duration must be positive")},
      {"a picture that is a video", scene(), freeze(1, 12, video_still),
       invalid("the freeze picture must be an image")},
      {"an id held under another path", scene(), freeze(1, 12, still(5, "stills/A.png")),
       invalid("media " + mid(5).to_string() + " is already in the project")},
      {"an end past the 64-bit range", project({late}), overflow,
       invalid("start (9223372036854775799) + duration (2000000) is past the last time a clip can "
               "end (9223372036854775807 µs)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = run(c.project, c.args);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error() == c.error) << r.error().message() << "\nwanted " << c.error.message();
  }
  // Camera and B-roll footage freeze like screen footage.
  for (int n : {6, 7}) EXPECT_TRUE(run(others, freeze(n, 1))) << n;
}

TEST(ClipFreezeFrame, FromJsonWithoutADurationHoldsTwoSeconds) {
  const Project p = scene();
  // JSON times are whole microseconds, so 13000000 is 13 s, or 3 s into the clip, which gives the
  // same source time of 7 s as the direct call. Leaving out the duration must read as the default
  // and not as an error or zero.
  auto call =
      qm_core::rec::from_text<CommandCall>(R"({"command":"clip_freeze_frame","args":{"clip_id":")" +
                                           cid(1).to_string() + R"(","at":13000000}})");
  ASSERT_TRUE(call) << call.error().message;
  const Result r = call->apply(p);
  ASSERT_TRUE(r) << refusal(r);
  ASSERT_EQ(r->size(), 1u);
  const Clip& got = std::get<ch::ClipAdded>(r->front()).clip;
  EXPECT_EQ(got.duration, secs(2));
  EXPECT_EQ(got.source_in, secs(7));
}

}  // namespace commands_freeze_frame_test
