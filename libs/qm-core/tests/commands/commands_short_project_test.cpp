// Projects for export in another shape: the crop window of footage, pan keys that follow a
// subject with a dead zone and a glide, the reframed copy and a short's own project (framing,
// captions, headline). Expected values are worked out by hand from the canvas sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qm/core/commands/short_project.hpp"
#include "support/clip_fixtures.hpp"

namespace commands_short_project_test {

using namespace qm_test::clips;
namespace model = qm_core::model;
namespace shorts = qm_core::commands::shorts;
using model::animation::AnimProp;
using model::project::Aspect;
using model::project::Project;
using model::project::SubjectSample;
using model::shorts::ShortFraming;
using qm_core::Time;

Project footage_project(Aspect aspect = Aspect{}, std::uint32_t w = 1920, std::uint32_t h = 1080) {
  Project p = model::project::new_project("Launch");
  p.aspect = aspect;
  model::media::MediaRef m;
  m.id = mid(1);
  m.path = "/footage.mp4";
  m.kind = model::media::MediaKind::video;
  m.width = w;
  m.height = h;
  m.duration = secs(20);
  p.media.push_back(m);
  p.timeline.clips.push_back(with_media(clip(1, TrackKind::Screen, 0, 10), 1));
  return p;
}

std::size_t keys_of(const Clip& c, AnimProp prop) {
  return static_cast<std::size_t>(
      std::ranges::count_if(c.keyframes, [prop](const auto& k) { return k.property == prop; }));
}

TEST(FollowCrop, CanvasAndWindowFollowTheAspect) {
  const struct {
    Aspect aspect;
    std::uint32_t w, h;
  } canvases[] = {{Aspect{}, 1920, 1080},
                  {Aspect::tall(), 1080, 1920},
                  {Aspect::square(), 1080, 1080},
                  {Aspect::portrait(), 1080, 1350},
                  {Aspect::custom(1, 3), 1080, 3240},
                  {Aspect::custom(2, 3), 1080, 1620},
                  {Aspect::custom(7, 3), 2520, 1080}};
  for (const auto& c : canvases)
    EXPECT_EQ(model::project::pixel_canvas(c.aspect), (std::pair{c.w, c.h})) << c.aspect.fmt();

  // 16:9 footage covering a 9:16 canvas shows 1080 x 9/16 / 1920 of its width, all its height.
  const Project tall = footage_project(Aspect::tall());
  const auto window = model::project::media_crop_window(tall, tall.timeline.clips[0], 1, 1);
  ASSERT_TRUE(window);
  EXPECT_NEAR(window->first, 0.3164, 1e-4);
  EXPECT_EQ(window->second, 1.0f);
  Clip bare = clip(2, TrackKind::Screen, 0, 1);
  EXPECT_FALSE(model::project::media_crop_window(tall, bare, 1, 1));
}

TEST(FollowCrop, PanKeysHoldInsideTheDeadZoneAndGlideWhenTheSubjectLeavesIt) {
  const float cw = 0.3164f;
  // Centre 0.5 until 2 s, then 0.8, sampled every quarter second: the median of the five
  // samples within half a second turns at 2.0 s, so the window moves then and arrives at 2.6 s;
  // the samples before 2.6 s are skipped and the later ones sit in the middle of the window.
  std::vector<SubjectSample> samples;
  for (int i = 0; i <= 16; ++i) {
    const double t = i * 0.25;
    samples.push_back({t, t < 2.0 ? 0.5f : 0.8f, 0.5f});
  }
  const auto keys = model::project::follow_pan_keys(samples, cw, 1);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].t, 0.0);
  EXPECT_NEAR(keys[0].px, model::project::pan_of(0.5f, cw), 1e-6);
  EXPECT_NEAR(keys[1].t, 2.0, 1e-9);
  EXPECT_EQ(keys[1].px, keys[0].px);
  EXPECT_NEAR(keys[2].t, 2.6, 1e-9);
  EXPECT_NEAR(keys[2].px, model::project::pan_of(0.8f, cw), 1e-6);
  for (const auto& k : keys) EXPECT_EQ(k.py, 0.0f) << "the window covers the height";
  // Within 18 % of the window (0.057) of its centre: one key.
  std::vector<SubjectSample> steady;
  for (int i = 0; i < 30; ++i) steady.push_back({i * 0.1, 0.5f + (i % 2 ? 0.02f : -0.02f), 0.5f});
  EXPECT_EQ(model::project::follow_pan_keys(steady, cw, 1).size(), 1u);
  EXPECT_TRUE(model::project::follow_pan_keys({}, cw, 1).empty());
}

TEST(FollowCrop, ClipKeysAreThoseInsideTheClipsStretchOfItsMedia) {
  Clip c = with_media(clip(1, TrackKind::Screen, 5, 2), 1, 3);  // media 3 s .. 5 s
  std::vector<SubjectSample> samples;
  for (int i = 0; i <= 32; ++i) samples.push_back({i * 0.25, i * 0.25 < 4.0 ? 0.2f : 0.8f, 0.5f});
  const auto keys = model::project::clip_follow_keys(c, samples, 0.3164f, 1);
  // Media keys at 0 s (before the clip's media: dropped), 4.0 s and 4.6 s: 1.0 s and 1.6 s in.
  ASSERT_EQ(keys.size(), 2u);
  // Whole microseconds, cut down: 4.0 + 0.6 - 3.0 s is a hair under 1.6 s in binary.
  EXPECT_EQ(keys[0].at, secs(1.0));
  EXPECT_NEAR(double(keys[1].at.us), 1.6e6, 1.0);
}

TEST(Reframe, SameShapeIsACopyAndFollowingPansOnlyTheCutAxis) {
  const Project p = footage_project();
  auto same =
      shorts::reframe_project(p, Aspect{}, ShortFraming::follow_speaker, shorts::face_track);
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, p);

  Project faced = p;
  for (int i = 0; i <= 50; ++i)
    faced.media[0].faces.push_back({float(i) * 0.2f, 0.1f + 0.016f * float(i), 0.5f, 0.1f, 0.1f});
  auto tall = shorts::reframe_project(faced, Aspect::tall(), ShortFraming::follow_speaker,
                                      shorts::face_track);
  ASSERT_TRUE(tall) << tall.error().message();
  EXPECT_EQ(tall->aspect, Aspect::tall());
  const Clip& c = tall->timeline.clips[0];
  ASSERT_TRUE(c.fit);
  EXPECT_EQ(c.fit->mode, model::clip::ImageFit::cover);
  EXPECT_GE(keys_of(c, AnimProp::PanX), 3u);
  EXPECT_EQ(keys_of(c, AnimProp::PanY), 0u) << "16:9 footage keeps its whole height in 9:16";
  EXPECT_TRUE(std::ranges::is_sorted(c.keyframes, {}, &model::animation::Keyframe::time));

  auto filled = shorts::reframe_project(p, Aspect::square(), ShortFraming::fill, {});
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->timeline.clips[0].fit->mode, model::clip::ImageFit::cover);
  EXPECT_EQ(keys_of(filled->timeline.clips[0], AnimProp::PanX), 0u);
  // The original is untouched.
  EXPECT_FALSE(p.timeline.clips[0].fit);
}

TEST(Reframe, FootageOfOneKindIsFramedOneWay) {
  // A screen clip added without a fit and a b-roll clip added covering its box: reshaped, both
  // show whole with fit, both cover with fill, each keeping its point.
  Project p = footage_project();
  Clip broll = with_media(clip(2, TrackKind::Broll, 10, 5), 1);
  broll.fit = model::clip::ContentFit{model::clip::ImageFit::cover, 0.5f, 0};
  p.timeline.clips.push_back(broll);
  struct Row {
    ShortFraming framing;
    model::clip::ImageFit want;
  };
  for (const Row& r : {Row{ShortFraming::fit, model::clip::ImageFit::contain},
                       Row{ShortFraming::fill, model::clip::ImageFit::cover}}) {
    auto tall = shorts::reframe_project(p, Aspect::tall(), r.framing, {});
    ASSERT_TRUE(tall) << tall.error().message();
    ASSERT_EQ(tall->timeline.clips.size(), 2u);
    for (const Clip& c : tall->timeline.clips) {
      ASSERT_TRUE(c.fit) << int(r.framing);
      EXPECT_EQ(c.fit->mode, r.want) << int(r.framing);
      EXPECT_FLOAT_EQ(c.fit->x, c.id == cid(2) ? 0.5f : 0.0f);
    }
  }
}

TEST(Reframe, APictureOverTheCanvasShowsWholeWithFitAndCoversWithFill) {
  // A square picture filling a square project, and a small one placed by hand: reshaped tall,
  // the full one is drawn whole (bars above and below) or covering; the small one is left.
  Project p = model::project::new_project("Post");
  p.aspect = Aspect::square();
  model::media::MediaRef m;
  m.id = mid(1);
  m.path = "/circle.png";
  m.kind = model::media::MediaKind::image;
  m.width = 1080;
  m.height = 1080;
  p.media.push_back(m);
  p.timeline.clips.push_back(with_media(clip(1, TrackKind::Images, 0, 5), 1));
  Clip small = with_media(clip(2, TrackKind::Images, 0, 5), 1);
  small.transform.width = 0.4f;
  small.transform.height = 0.4f;
  p.timeline.clips.push_back(small);
  for (const auto& [framing, want] :
       {std::pair{ShortFraming::fit, model::clip::ImageFit::contain},
        std::pair{ShortFraming::fill, model::clip::ImageFit::cover}}) {
    auto tall = shorts::reframe_project(p, Aspect::tall(), framing, {});
    ASSERT_TRUE(tall) << tall.error().message();
    const Clip& full = tall->timeline.clips[0];
    ASSERT_TRUE(full.content) << int(framing);
    const auto* look = std::get_if<model::clip::ImageContent>(&*full.content);
    ASSERT_NE(look, nullptr) << int(framing);
    EXPECT_EQ(look->fit, want) << int(framing);
    EXPECT_FALSE(tall->timeline.clips[1].content) << int(framing);
  }
  // A picture with a look of its own keeps the rest of it.
  model::clip::ImageContent rounded;
  rounded.corner_radius = 24;
  p.timeline.clips[0].content = model::clip::ClipContent(rounded);
  auto tall = shorts::reframe_project(p, Aspect::tall(), ShortFraming::fit, {});
  ASSERT_TRUE(tall) << tall.error().message();
  const auto& look = std::get<model::clip::ImageContent>(*tall->timeline.clips[0].content);
  EXPECT_EQ(look.fit, model::clip::ImageFit::contain);
  EXPECT_FLOAT_EQ(look.corner_radius, 24);
}

model::shorts::Short make_short(std::vector<std::pair<double, double>> pieces) {
  model::shorts::Short s;
  s.id = qm_core::ShortId::random();
  s.title = "Clip";
  for (const auto& [a, b] : pieces)
    s.pieces.push_back({qm_core::PieceId::random(), {secs(a), secs(b)}});
  return s;
}

TEST(ShortProject, UnknownShortsAndFitShortsInTheProjectsShape) {
  Project p = footage_project();
  const auto missing = shorts::project_for_short(p, qm_core::ShortId::random());
  ASSERT_FALSE(missing);
  ASSERT_NE(missing.error().as<qm_core::edit::error::NotFound>(), nullptr);
  EXPECT_EQ(missing.error().as<qm_core::edit::error::NotFound>()->kind, "short");

  auto s = make_short({{0, 2}, {5, 6}});
  s.framing = ShortFraming::fit;
  p.timeline.shorts.push_back(s);
  const auto made = shorts::project_for_short(p, s.id);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->project, p);
  ASSERT_EQ(made->ranges.size(), 2u);
  EXPECT_EQ(made->ranges[1], (qm_core::Range{secs(5), secs(6)}));
}

TEST(ShortProject, StackedPutsTheCameraOverTheScreen) {
  Project p = footage_project();
  model::media::MediaRef cam = p.media[0];
  cam.id = mid(2);
  p.media.push_back(cam);
  p.timeline.clips.push_back(
      with_media(clip(2, TrackKind::Camera, 0, 10, ClipKind::CameraVideo), 2));
  auto s = make_short({{0, 4}});
  s.aspect = Aspect::tall();
  s.framing = ShortFraming::stacked;
  p.timeline.shorts.push_back(s);
  const auto made = shorts::project_for_short(p, s.id);
  ASSERT_TRUE(made) << made.error().message();
  const auto& clips = made->project.timeline.clips;
  const auto camera =
      std::ranges::find_if(clips, [](const Clip& c) { return c.track == TrackKind::Camera; });
  const auto screen =
      std::ranges::find_if(clips, [](const Clip& c) { return c.track == TrackKind::Screen; });
  ASSERT_NE(camera, clips.end());
  ASSERT_NE(screen, clips.end());
  // min(1080 / 1920 / (16 / 9), 0.5) = 0.3164 at y 0.08; the screen below it with a rounded frame.
  EXPECT_NEAR(camera->transform.height, 0.3164, 1e-4);
  EXPECT_NEAR(camera->transform.y, 0.08, 1e-6);
  EXPECT_NEAR(screen->transform.y, 0.4114, 1e-4);
  EXPECT_NEAR(screen->transform.height, 0.5086, 1e-4);
  ASSERT_TRUE(screen->frame);
  EXPECT_EQ(screen->frame->corner_radius, 32);
  EXPECT_EQ(screen->frame->padding, 0);
}

TEST(ShortProject, HeadlineHoldsAtLeastHalfASecondWithinTheFirstPiece) {
  const struct {
    double hold, first_piece, shown;
  } cases[] = {{0.2, 3, 0.5}, {10, 3, 3}, {2, 0.3, 0.3}};
  for (const auto& c : cases) {
    Project p = footage_project();
    auto s = make_short({{1, 1 + c.first_piece}, {6, 8}});
    s.framing = ShortFraming::fit;
    s.headline = model::shorts::ShortHeadline{
        "  Big news ", model::shorts::HeadlinePlace::lower_third, secs(c.hold)};
    p.timeline.shorts.push_back(s);
    const auto made = shorts::project_for_short(p, s.id);
    ASSERT_TRUE(made) << made.error().message();
    const auto& clips = made->project.timeline.clips;
    const auto text = std::ranges::find_if(
        clips, [](const Clip& k) { return k.kind == model::clip::ClipKind::Title; });
    ASSERT_NE(text, clips.end());
    EXPECT_EQ(text->start, secs(1));
    EXPECT_EQ(text->duration, secs(c.shown)) << c.hold;
    EXPECT_NEAR(text->transform.y, 0.7, 1e-6);
  }
}

TEST(ShortProject, CaptionsOffRemovesEveryCaption) {
  Project p = footage_project();
  Clip cap = clip(3, TrackKind::Captions, 0, 2);
  cap.kind = model::clip::ClipKind::Caption;
  p.timeline.clips.push_back(cap);
  auto s = make_short({{0, 2}});
  s.captions = model::shorts::ShortCaptions{model::shorts::ShortCaptions::Off{}};
  p.timeline.shorts.push_back(s);
  const auto made = shorts::project_for_short(p, s.id);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->project.timeline.clips.size(), 1u);
  EXPECT_EQ(p.timeline.clips.size(), 2u);
}

// A short of (10 s, 12 s) and (20 s, 25 s) made its own project: 7 s long, each piece's clips
// cut to it and moved to where the piece plays, markers and zooms with them, groups renamed
// apart in each piece, and the short's title.
TEST(ShortToProject, PiecesPlayEndToEndWithTheirOwnClipsMarkersAndZooms) {
  Project p = footage_project();
  p.media[0].duration = secs(40);
  p.timeline.clips.clear();
  Clip across = with_media(clip(1, TrackKind::Screen, 8, 14), 1);  // 8 s to 22 s: in both pieces
  across.group = model::clip::ClipGroup{.id = gid(1)};
  Clip late = with_media(clip(2, TrackKind::Broll, 21, 6, ClipKind::Broll), 1);  // past the end
  Clip outside = with_media(clip(3, TrackKind::Broll, 13, 2, ClipKind::Broll), 1);
  p.timeline.clips = {across, late, outside};
  model::marker::Marker inside;
  inside.id = qm_core::MarkerId::random();
  inside.time = secs(11);
  inside.range_end = secs(14);
  model::marker::Marker between = inside;
  between.id = qm_core::MarkerId::random();
  between.time = secs(15);
  p.timeline.markers = {inside, between};
  model::zoom::ZoomBlock zoom;
  zoom.id = qm_core::ZoomId::random();
  zoom.range = {secs(19), secs(21)};
  zoom.strength = 2;
  p.timeline.zooms = {zoom};
  auto s = make_short({{10, 12}, {20, 25}});
  s.framing = ShortFraming::fit;
  s.title = "The launch, short";
  p.timeline.shorts.push_back(s);

  const auto made = shorts::short_to_project(p, s.id);
  ASSERT_TRUE(made) << made.error().message();
  const Project& q = *made;
  EXPECT_NE(q.id, p.id);
  EXPECT_EQ(q.metadata.title, "The launch, short");
  EXPECT_TRUE(q.timeline.shorts.empty());
  EXPECT_EQ(q.timeline.duration(), secs(7));
  // The long clip twice, cut at the pieces' ends; the late clip in the second piece at 3 s.
  std::vector<std::pair<Time, Time>> spans;
  for (const Clip& c : q.timeline.clips) spans.emplace_back(c.start, c.duration);
  EXPECT_EQ(q.timeline.clips.size(), 3u);
  EXPECT_NE(std::ranges::find(spans, std::pair{secs(0), secs(2)}), spans.end());
  EXPECT_NE(std::ranges::find(spans, std::pair{secs(2), secs(2)}), spans.end());
  EXPECT_NE(std::ranges::find(spans, std::pair{secs(3), secs(4)}), spans.end());
  std::vector<qm_core::GroupId> groups;
  for (const Clip& c : q.timeline.clips) {
    EXPECT_NE(c.id, across.id);
    if (c.group) groups.push_back(c.group->id);
  }
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_NE(groups[0], groups[1]);
  EXPECT_NE(groups[0], gid(1));
  ASSERT_EQ(q.timeline.markers.size(), 1u);
  EXPECT_EQ(q.timeline.markers[0].time, secs(1));
  EXPECT_EQ(q.timeline.markers[0].range_end, secs(2));
  ASSERT_EQ(q.timeline.zooms.size(), 1u);
  EXPECT_EQ(q.timeline.zooms[0].range, (qm_core::Range{secs(2), secs(3)}));
  // The project itself is as it was.
  EXPECT_EQ(p.timeline.clips.size(), 3u);
  EXPECT_FALSE(shorts::short_to_project(p, qm_core::ShortId::random()));
}

}  // namespace commands_short_project_test
