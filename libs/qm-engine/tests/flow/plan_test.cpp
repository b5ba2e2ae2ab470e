#include "qm/engine/flow/plan.hpp"

#include <gtest/gtest.h>

#include "qm/core/model/project/project.hpp"

namespace qm_engine::flow {
namespace {
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::clip::ClipKind;
using qm_core::model::clip::SlowMotion;
using qm_core::model::clip::TrackKind;

struct Fixture {
  qm_core::model::project::Project project = qm_core::model::project::new_project("flow");
  Clip& clip(float speed, std::int64_t source_in_us, std::int64_t duration_us) {
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = "/v.mp4";
    m.kind = qm_core::model::media::MediaKind::video;
    m.duration = Time{60000000};
    project.media.push_back(m);
    auto c = Clip::make(ClipKind::ScreenVideo, TrackKind::Screen, Time{0}, Time{duration_us});
    c.media_id = m.id;
    c.speed = speed;
    c.source_in = Time{source_in_us};
    c.slow_motion = SlowMotion::Smooth;
    project.timeline.clips.push_back(c);
    return project.timeline.clips.back();
  }
};

TEST(FlowPlan, ChunksOfASlowedClip) {
  Fixture f;
  f.project.frame_rate = 30;
  // Half speed over 0.4 s of timeline from source 1 s: source 1.0 … 1.2 s at 25 fps is frames
  // 25 … 29 (and their next frames), so chunks 3.
  const auto& slow = f.clip(0.5f, 1000000, 400000);
  EXPECT_TRUE(takes_flow(f.project, slow));
  EXPECT_EQ(chunks_for_clip(f.project, slow, 40000), (std::vector<std::int64_t>{3}));
  // Across a chunk boundary: source 1.2 … 1.6 s, frames 30 … 39 and 40.
  const auto& longer = f.clip(0.5f, 1200000, 800000);
  EXPECT_EQ(chunks_for_clip(f.project, longer, 40000), (std::vector<std::int64_t>{3, 4, 5}));
  // At normal speed, or not smooth, nothing is needed.
  const auto& normal = f.clip(1.0f, 0, 1000000);
  EXPECT_TRUE(chunks_for_clip(f.project, normal, 40000).empty());
  auto& blend = f.clip(0.5f, 0, 1000000);
  blend.slow_motion = SlowMotion::Blend;
  EXPECT_FALSE(takes_flow(f.project, blend));
  auto& empty = f.clip(0.5f, 0, 0);
  EXPECT_TRUE(chunks_for_clip(f.project, empty, 40000).empty());
}

}  // namespace
}  // namespace qm_engine::flow
