// A clip filmed with a turning shake, steadied and drawn: ffmpeg turns a still by known angles
// frame by frame, the analysis measures those turns, and the drawn frames turn them back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "qm/engine/stabilize/registry.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::stabilize {
namespace {

using namespace qm_engine::scene::testing;
namespace media_tools = qm_test::media;
using Frame = std::vector<std::uint8_t>;

constexpr int kFrames = 16;
constexpr double kTurn = 0.03;  // radians either way, clockwise on odd frames

// ffmpeg's turn of frame k (clockwise, radians).
double filmed_turn(int k) { return kTurn * (k % 2 ? 1 : -1); }

// Mean absolute difference of two frames' grey values over their middle (a tenth of each side
// left out), `width` x `height`, `channels` bytes a pixel (the first is compared).
double difference(const Frame& a, const Frame& b, int width, int height, int channels) {
  double sum = 0;
  int n = 0;
  for (int y = height / 10; y < height - height / 10; ++y)
    for (int x = width / 10; x < width - width / 10; ++x, ++n) {
      const std::size_t i = (std::size_t(y) * width + x) * channels;
      sum += std::abs(int(a[i]) - int(b[i]));
    }
  return sum / n;
}

class StabilizeRender : public gpu::testing::LavapipeTest {};

TEST_F(StabilizeRender, ATurningShakeIsMeasuredAndTurnedBack) {
  const auto dir = media_tools::work_dir();
  ::setenv("QM_STABILIZE_CACHE", (dir / "cache").c_str(), 1);
  // A softened grained still, turned about its middle by ffmpeg and cut to its middle quarter,
  // so no turned-in corner is ever seen.
  const auto still = dir / "still.png";
  ASSERT_TRUE(media_tools::ffmpeg({"-f", "lavfi", "-i",
                                   "testsrc2=size=640x360,noise=alls=100:allf=u,gblur=sigma=3",
                                   "-frames:v", "1", still.string()}));
  const auto clip_path = dir / "turning.mkv";
  ASSERT_TRUE(media_tools::ffmpeg(
      {"-loop", "1", "-framerate", "30", "-i", still.string(), "-frames:v", std::to_string(kFrames),
       "-vf", "rotate=a='" + std::to_string(kTurn) + "*(2*mod(n,2)-1)',crop=320:180", "-c:v",
       "ffv1", "-pix_fmt", "yuv420p", clip_path.string()}));

  Project project = qm_core::model::project::new_project("steady");
  auto& m = add_media(project, clip_path.string(), 320, 180, Time{kFrames * 1'000'000 / 30});
  const MediaRef media = m;
  auto& c = add_video(project, media, clip::TrackKind::Screen, 0, Time{0},
                      Time{kFrames * 1'000'000 / 30});
  clip::Stabilize steady;
  steady.mode = clip::StabilizeMode::Locked;
  steady.strength = 1;
  c.stabilize = steady;
  const clip::Clip clip = c;

  wait_for_project(project);
  const auto path = camera_path(media);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->a.size(), std::size_t(kFrames));
  // Each frame's measured turn against ffmpeg's (the sums drift slowly: 0.06 rad measured as
  // 0.0609 one way and 0.0592 back, a bias of the small-angle fit the smoothing does not see).
  double worst = 0;
  for (int k = 1; k < kFrames; ++k)
    worst = std::max(worst, std::abs(double(path->a[std::size_t(k)] - path->a[std::size_t(k - 1)]) -
                                     (filmed_turn(k) - filmed_turn(k - 1))));
  RecordProperty("turn_step_worst_error", std::to_string(worst));
  RecordProperty("turn_drift",
                 std::to_string(path->a.back() - (filmed_turn(kFrames - 1) - filmed_turn(0))));
  EXPECT_LT(worst, 0.003) << "measured turn per frame against the filmed one, radians";

  // The frame's request carries the steadying turn: against the filmed turn, about the mean.
  const auto at = [](int k) { return Time{std::int64_t(k) * 1'000'000 / 30 + 1000}; };
  for (int k = 2; k < kFrames - 2; ++k) {
    const auto scene = scene::build_frame_scene(project, at(k), 160, 90);
    ASSERT_FALSE(scene.media_requests.empty() && !scene.focus_request);
    const auto& r = scene.focus_request ? *scene.focus_request : scene.media_requests.front();
    ASSERT_TRUE(r.stabilized_rect) << k;
    EXPECT_NEAR(r.stabilize_amount, -filmed_turn(k), 0.008) << "frame " << k;
    EXPECT_EQ(r.stabilized_rect, r.crop->kept_rect()) << k;
    const auto t = transform_at(clip, media, at(k));
    ASSERT_TRUE(t);
    EXPECT_EQ((*t)[2], r.stabilize_amount);
  }

  // Drawn: neighbouring frames, filmed 0.06 rad apart, now look alike.
  auto made = export_::FrameRenderer::create(160, 90);
  ASSERT_TRUE(made);
  std::vector<Frame> drawn;
  for (int k = 4; k < 8; ++k) {
    auto f = made->render_rgba(project, at(k).us);
    ASSERT_TRUE(f);
    drawn.push_back(std::move(*f));
  }
  // The filmed frames at the same size, as ffmpeg decodes and scales them.
  std::vector<Frame> filmed;
  for (int k = 4; k < 8; ++k)
    filmed.push_back(media_tools::ffmpeg_raw(
        clip_path, "gray", {},
        {"-vf", "select=eq(n\\," + std::to_string(k) + "),scale=160:90:flags=area"}));
  for (std::size_t i = 0; i + 1 < drawn.size(); ++i) {
    const double before = difference(filmed[i], filmed[i + 1], 160, 90, 1);
    const double after = difference(drawn[i], drawn[i + 1], 160, 90, 4);
    RecordProperty("filmed_difference_" + std::to_string(i), std::to_string(before));
    RecordProperty("steadied_difference_" + std::to_string(i), std::to_string(after));
    EXPECT_GT(before, 4.0) << "the filmed frames differ to begin with";
    EXPECT_LT(after, before * 0.3) << "steadied frames " << i + 4 << " and " << i + 5;
  }
}

}  // namespace
}  // namespace qm_engine::stabilize
