#include "qm/engine/scene/clip_points.hpp"

#include <gtest/gtest.h>

#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;

TEST(ClipPoints, FramePointsTurnIntoTheShownPartOfTheMedia) {
  ClipBox box;
  box.rect = {0.25f, 0.25f, 0.5f, 0.5f};
  box.source = {0.1f, 0.2f, 0.5f, 0.4f};
  struct Case {
    std::uint8_t turns;
    std::array<float, 2> frame, media;
  };
  // (0.375, 0.5) is a quarter across the rectangle and half down it.
  const Case cases[] = {
      {0, {0.375f, 0.5f}, {0.1f + 0.25f * 0.5f, 0.2f + 0.5f * 0.4f}},
      {1, {0.5f, 0.375f}, {0.1f + 0.75f * 0.5f, 0.2f + 0.5f * 0.4f}},  // turned to (0.625, 0.5)
      {2, {0.625f, 0.5f}, {0.1f + 0.25f * 0.5f, 0.2f + 0.5f * 0.4f}},
      {3, {0.5f, 0.625f}, {0.1f + 0.75f * 0.5f, 0.2f + 0.5f * 0.4f}},  // turned to (0.625, 0.5)
      {4, {0.375f, 0.5f}, {0.1f + 0.25f * 0.5f, 0.2f + 0.5f * 0.4f}},  // only the low two bits
      {0, {0, 1}, {0, 0.2f + 1.5f * 0.4f}},  // left of the media's edge: held there
  };
  for (const Case& c : cases) {
    box.quarter_turns = c.turns;
    const auto got = frame_point_to_media(box, c.frame);
    EXPECT_NEAR(got[0], c.media[0], 1e-6f) << int(c.turns) << " " << c.frame[0];
    EXPECT_NEAR(got[1], c.media[1], 1e-6f) << int(c.turns) << " " << c.frame[1];
  }
  box.quarter_turns = 0;
  box.rect = {0.5f, 0, 0, 1};  // no width: divided by 0.000001
  EXPECT_EQ(frame_point_to_media(box, {0.5f, 0.5f})[0], 0.1f);
  EXPECT_EQ(frame_point_to_media(box, {0.6f, 0.5f})[0], 1.0f);
}

TEST(ClipPoints, QueriesOutsideTheBoundOrTheClipGiveNothing) {
  Project p = qm_core::model::project::new_project("t");
  const auto m = add_media(p, "/nonexistent/clip.mp4", 1920, 1080, ms(10'000));
  clip::Clip& c = add_video(p, m, clip::TrackKind::Broll, 0, ms(1000), ms(2000));
  const clip::Clip placed = c;
  const auto box = clip_box_at(p, placed.id, ms(1500), 64, 36);
  ASSERT_TRUE(box);
  const std::array<float, 2> middle{box->rect[0] + box->rect[2] / 2,
                                    box->rect[1] + box->rect[3] / 2};
  const ClipPointQuery queries[] = {
      {-1, middle},         // before the clip
      {500'000, middle},    // on it
      {2'500'000, middle},  // past its end, within the bound: not placed
      {5'000'000, middle},  // past the bound
  };
  const auto got = clip_points_to_media(p, placed, 3'000'000, queries);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].local_us, 500'000);
  EXPECT_NEAR(got[0].point[0], 0.5f, 1e-5f);
  EXPECT_NEAR(got[0].point[1], 0.5f, 1e-5f);
}

}  // namespace
}  // namespace qm_engine::scene
