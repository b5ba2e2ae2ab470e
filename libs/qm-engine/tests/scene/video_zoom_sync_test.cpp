// A video clip that follows the zoom: while a zoom block is in, its box takes the zoom-sync
// size at the zoom's progress and keeps the edges nearest the frame's sides.

#include <gtest/gtest.h>

#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;

TEST(VideoZoomSync, TheBoxShrinksOrGrowsTowardsItsCornerWhileAZoomIsIn) {
  const struct {
    const char* what;
    clip::ZoomSyncMode mode;
    float size;
    std::array<float, 2> at;  // the box's top-left; it is 0.3 x 0.3 of the frame
    float strength;
    // The drawn box at 2 s (inside the zoom), as shares of the frame: left, top, width.
    std::array<float, 3> box;
  } cases[] = {
      {"bottom right, half size at a full 2x zoom",
       clip::ZoomSyncMode::Shrink,
       0.5f,
       {0.6f, 0.6f},
       2,
       {0.75f, 0.75f, 0.15f}},
      {"top left keeps its top-left corner",
       clip::ZoomSyncMode::Shrink,
       0.5f,
       {0.05f, 0.1f},
       2,
       {0.05f, 0.1f, 0.15f}},
      {"growing at the bottom left keeps its left and bottom edges",
       clip::ZoomSyncMode::Grow,
       1.5f,
       {0.1f, 0.6f},
       2,
       {0.1f, 0.45f, 0.45f}},
      {"shrink is held to 0.3",
       clip::ZoomSyncMode::Shrink,
       0.1f,
       {0.6f, 0.6f},
       2,
       {0.81f, 0.81f, 0.09f}},
      {"a zoom of strength 1 moves nothing",
       clip::ZoomSyncMode::Shrink,
       0.5f,
       {0.6f, 0.6f},
       1,
       {0.6f, 0.6f, 0.3f}},
  };
  for (const auto& c : cases) {
    Project p = qm_core::model::project::new_project("sync");
    auto& m = add_media(p, "/x/a.mp4", 640, 360, ms(10000));
    auto& v = add_video(p, m, clip::TrackKind::Broll, 0, ms(0), ms(8000));
    v.transform.x = c.at[0];
    v.transform.y = c.at[1];
    v.transform.width = v.transform.height = 0.3f;
    v.zoom_sync = clip::ZoomSync{c.mode, c.size};
    qm_core::model::zoom::ZoomBlock z;
    z.range = {ms(0), ms(4000)};
    z.strength = c.strength;
    z.target_x = z.target_y = 0.5f;
    z.motion = qm_core::model::zoom::ZoomMotion::cut;
    p.timeline.zooms = {z};
    for (const auto& [time, want] :
         {std::pair{ms(2000), c.box}, {ms(6000), std::array{c.at[0], c.at[1], 0.3f}}}) {
      const FrameScene f = build_frame_scene(p, time, 640, 360);
      ASSERT_EQ(f.scene.videos.size(), 1u) << c.what;
      const auto& fr = f.scene.videos[0].frame;  // centre in -1..1 (y up), size in frame shares
      EXPECT_NEAR((fr.x + 1) / 2 - fr.z / 2, want[0], 1e-4f) << c.what << " at " << time.us;
      EXPECT_NEAR((1 - fr.y) / 2 - fr.w / 2, want[1], 1e-4f) << c.what << " at " << time.us;
      EXPECT_NEAR(fr.z, want[2], 1e-4f) << c.what << " at " << time.us;
      EXPECT_NEAR(fr.w, want[2], 1e-4f) << c.what << " at " << time.us;
    }
  }
}

}  // namespace
}  // namespace qm_engine::scene
