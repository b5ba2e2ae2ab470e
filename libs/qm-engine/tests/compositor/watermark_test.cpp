// The watermark: its box for text and pictures, its place in each corner, hopping with a fade
// and drifting, and the clip a frame adds for it (on the topmost lane), its picture looked up
// before the frame is built.

#include <gtest/gtest.h>

#include "compositor/references.hpp"
#include "looks/watermark.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::looks {
namespace {

namespace ref = compositor::testing;
namespace wm = qm_core::model::watermark;
namespace clip = qm_core::model::clip;
using qm_core::Time;
using qm_core::model::project::Project;

Project with_watermark(wm::Watermark w) {
  Project p = qm_core::model::project::new_project("t");
  p.presentation.watermark = std::move(w);
  return p;
}

clip::Clip mark_of(const Project& p, Time t = {}) {
  const auto picture = watermark_picture(p);
  return *watermark_clip(p, picture ? &*picture : nullptr, p.timeline.duration(), t, 1920, 1080);
}

TEST(Watermark, TextAndPictureBoxes) {
  wm::Watermark text;
  text.source = wm::WatermarkSource::Text{"Quillmont!"};
  text.size = 0.1f;
  const Project texted = with_watermark(text);
  EXPECT_FALSE(watermark_picture(texted));
  const clip::Clip c = mark_of(texted, Time::from_secs(3));
  EXPECT_NEAR(c.transform.width, 0.1215f, 1e-4);
  EXPECT_NEAR(c.transform.height, 0.045f, 1e-5);
  EXPECT_EQ(c.lane_index, 9999);
  EXPECT_EQ(c.track, clip::TrackKind::Titles);
  // Past the end of the timeline: one second longer than the time.
  EXPECT_EQ(c.duration, Time::from_secs(4));
  const auto& content = std::get<clip::TextContent>(*c.content);
  EXPECT_FLOAT_EQ(content.size, 32.4f);
  EXPECT_EQ(content.weight, 700);
  // A very long text is held to 0.92 of the width.
  text.source = wm::WatermarkSource::Text{std::string(300, 'x')};
  EXPECT_FLOAT_EQ(mark_of(with_watermark(text)).transform.width, 0.92f);

  // A square 512 x 512 picture at 0.2 on 1920 x 1080: 0.1125 by 0.2.
  const auto dir = ref::work_dir();
  const auto logo = (dir / "logo.png").string();
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=512x512",
                        "-frames:v", "1", logo}));
  wm::Watermark picture;
  picture.source = wm::WatermarkSource::Logo{wm::LogoVariant::mark};
  picture.size = 0.2f;
  Project p = with_watermark(picture);
  EXPECT_FALSE(watermark_picture(p));  // no brand kit, no logo
  EXPECT_FALSE(watermark_clip(p, nullptr, Time{}, Time{}, 1920, 1080));
  p.presentation.brand = qm_core::model::brand::Brand{};
  p.presentation.brand->logo = logo;  // the mark variant falls back to the main logo
  const auto entry = watermark_picture(p);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->path, logo);
  const clip::Clip pictured = mark_of(p);
  EXPECT_NEAR(pictured.transform.width, 0.1125f, 1e-6);
  EXPECT_NEAR(pictured.transform.height, 0.2f, 1e-6);
  EXPECT_EQ(pictured.media_id, entry->id);
  EXPECT_EQ((qm_core::model::timeline::LaneKey{pictured.track, pictured.lane_index}),
            kWatermarkLane);
  picture.source = wm::WatermarkSource::Image{(dir / "missing.png").string()};
  EXPECT_FALSE(watermark_picture(with_watermark(picture)));
}

TEST(Watermark, CornersHopsAndDrift) {
  wm::Watermark w;
  w.opacity = 0.5f;
  // 16:9: the x margin keeps the box inside the centred 4:5 area, k = 0.8 / 1.7778 = 0.45.
  const float aspect = 16.0f / 9.0f, k = 0.8f / aspect, mx = (1 - k) / 2 + 0.04f * k;
  struct Case {
    wm::WatermarkCorner corner;
    float x, y;
  };
  for (const Case c : {Case{wm::WatermarkCorner::top_left, mx, 0.04f},
                       Case{wm::WatermarkCorner::bottom_right, 1 - mx - 0.1f, 1 - 0.04f - 0.05f}}) {
    w.corner = c.corner;
    const auto at = watermark_placement_at(w, Time::from_secs(1), 0.1f, 0.05f, aspect);
    EXPECT_NEAR(at.x, c.x, 1e-6);
    EXPECT_NEAR(at.y, c.y, 1e-6);
    EXPECT_FLOAT_EQ(at.opacity, 0.5f);
  }
  // Hop: top left, bottom right, top right, bottom left, fading a quarter second at each end.
  w.motion = wm::WatermarkMotion::hop;
  w.corner = wm::WatermarkCorner::top_left;
  w.interval = Time::from_secs(4);
  const auto second = watermark_placement_at(w, Time::from_secs(6), 0.1f, 0.05f, aspect);
  EXPECT_NEAR(second.x, 1 - mx - 0.1f, 1e-6);
  EXPECT_FLOAT_EQ(second.opacity, 0.5f);
  const auto third = watermark_placement_at(w, Time::from_ms(8100), 0.1f, 0.05f, aspect);
  EXPECT_NEAR(third.y, 0.04f, 1e-6);
  EXPECT_NEAR(third.opacity, 0.5f * 0.4f, 1e-6);
  // Drift: margins of 0.04, each axis a triangle wave from the corner's side.
  w.motion = wm::WatermarkMotion::drift;
  const auto half = watermark_placement_at(w, Time::from_secs(2), 0.1f, 0.05f, aspect);
  EXPECT_NEAR(half.x, 0.04f + (1 - 0.08f - 0.1f) * 0.5f, 1e-5);
  EXPECT_EQ(watermark_placement_at(w, Time::from_secs(8), 0.1f, 0.05f, aspect).x, 0.04f);
}

TEST(Watermark, FramesAreDrawnWithTheMarkOnTop) {
  wm::Watermark w;
  w.source = wm::WatermarkSource::Text{"Draft"};
  const Project p = with_watermark(w);
  const auto f = scene::build_frame_scene(p, Time::from_ms(100), 640, 360);
  ASSERT_FALSE(f.scene.sprites.empty());
  EXPECT_TRUE(scene::build_frame_scene(qm_core::model::project::new_project("t"),
                                       Time::from_ms(100), 640, 360)
                  .scene.sprites.empty());
}

// Building a frame reads no file: a picture mark shows only when its entry was looked up
// before, and then as the project's own picture clip would.
TEST(Watermark, PictureMarksComeFromTheFactsLookedUpBefore) {
  const auto logo = (ref::work_dir() / "facts-logo.png").string();
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=64x32",
                        "-frames:v", "1", logo}));
  wm::Watermark w;
  w.source = wm::WatermarkSource::Image{logo};
  const Project p = with_watermark(w);
  const auto at = Time::from_ms(100);
  const scene::FrameFacts none;
  EXPECT_TRUE(
      scene::build_frame_scene(scene::FrameProject(p, none), at, 640, 360).scene.sprites.empty());
  const scene::FrameFacts facts = scene::frame_facts(p);
  ASSERT_TRUE(facts.watermark_picture);
  const auto marked = scene::build_frame_scene(scene::FrameProject(p, facts), at, 640, 360);
  ASSERT_EQ(marked.scene.sprites.size(), 1u);
  EXPECT_TRUE(scene::testing::same_frames(marked, scene::build_frame_scene(p, at, 640, 360)));

  // The same picture as a clip of the project itself, where the mark would be.
  Project listed = p;
  listed.presentation.watermark.reset();
  listed.media.push_back(*facts.watermark_picture);
  clip::Clip c = *watermark_clip(p, &*facts.watermark_picture, Time{}, at, 640, 360);
  listed.timeline.clips.push_back(c);
  listed.timeline.stack = {kWatermarkLane};
  EXPECT_TRUE(scene::testing::same_frames(scene::build_frame_scene(listed, at, 640, 360), marked));
}

}  // namespace
}  // namespace qm_engine::looks
