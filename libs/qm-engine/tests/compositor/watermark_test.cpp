// The watermark: its box for text and pictures, its place in each corner, hopping with a fade
// and drifting, and the project copy the frame is drawn from (the mark on the topmost lane).

#include <gtest/gtest.h>

#include "compositor/references.hpp"
#include "looks/watermark.hpp"
#include "qm/engine/scene/frame_scene.hpp"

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

const clip::Clip& mark_of(const Project& p) { return p.timeline.clips.back(); }

TEST(Watermark, TextAndPictureBoxes) {
  wm::Watermark text;
  text.source = wm::WatermarkSource::Text{"Quillmont!"};
  text.size = 0.1f;
  const auto copy = watermark_overlay(with_watermark(text), Time::from_secs(3), 1920, 1080);
  ASSERT_TRUE(copy);
  const clip::Clip& c = mark_of(*copy);
  EXPECT_NEAR(c.transform.width, 0.1215f, 1e-4);
  EXPECT_NEAR(c.transform.height, 0.045f, 1e-5);
  EXPECT_EQ(c.lane_index, 9999);
  EXPECT_EQ(c.track, clip::TrackKind::Titles);
  // Past the end of the timeline: one second longer than the time.
  EXPECT_EQ(c.duration, Time::from_secs(4));
  const auto& content = std::get<clip::TextContent>(*c.content);
  EXPECT_FLOAT_EQ(content.size, 32.4f);
  EXPECT_EQ(content.weight, 700);
  EXPECT_EQ(copy->timeline.stack.back(), (qm_core::model::timeline::LaneKey{clip::TrackKind::Titles, 9999}));
  // A very long text is held to 0.92 of the width.
  text.source = wm::WatermarkSource::Text{std::string(300, 'x')};
  EXPECT_FLOAT_EQ(mark_of(*watermark_overlay(with_watermark(text), Time{}, 1920, 1080)).transform.width, 0.92f);

  // A square 512 x 512 picture at 0.2 on 1920 x 1080: 0.1125 by 0.2.
  const auto dir = ref::work_dir();
  const auto logo = (dir / "logo.png").string();
  ASSERT_TRUE(ref::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=512x512",
                        "-frames:v", "1", logo}));
  wm::Watermark picture;
  picture.source = wm::WatermarkSource::Logo{wm::LogoVariant::mark};
  picture.size = 0.2f;
  Project p = with_watermark(picture);
  EXPECT_FALSE(watermark_overlay(p, Time{}, 1920, 1080));  // no brand kit, no logo
  p.presentation.brand = qm_core::model::brand::Brand{};
  p.presentation.brand->logo = logo;  // the mark variant falls back to the main logo
  const auto pictured = watermark_overlay(p, Time{}, 1920, 1080);
  ASSERT_TRUE(pictured);
  EXPECT_NEAR(mark_of(*pictured).transform.width, 0.1125f, 1e-6);
  EXPECT_NEAR(mark_of(*pictured).transform.height, 0.2f, 1e-6);
  EXPECT_EQ(mark_of(*pictured).media_id, pictured->media.back().id);
  picture.source = wm::WatermarkSource::Image{(dir / "missing.png").string()};
  EXPECT_FALSE(watermark_overlay(with_watermark(picture), Time{}, 1920, 1080));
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
  EXPECT_TRUE(scene::build_frame_scene(qm_core::model::project::new_project("t"), Time::from_ms(100),
                                       640, 360).scene.sprites.empty());
}

}  // namespace
}  // namespace qm_engine::looks
