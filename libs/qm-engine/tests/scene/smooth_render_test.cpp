// Smooth slow motion through the whole frame road on lavapipe: a clip of an ffmpeg-made
// moving pattern at half speed shows, between two source frames, the pattern halfway along
// its move — where the plain mix shows both frames at once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "compositor/references.hpp"
#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/flow/plan.hpp"
#include "qm/engine/flow/state.hpp"
#include "qm/engine/scene/frame_media.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::scene {
namespace {

using namespace testing;
namespace fs = std::filesystem;
namespace t = compositor::testing;
constexpr std::uint32_t W = 256, H = 128;
constexpr int kStep = 8;  // px the pattern moves left each source frame

class SmoothRender : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    auto c = compositor::Compositor::open(W, H);
    ASSERT_TRUE(c.has_value()) << c.error().text;
    comp = std::move(*c);
    dir = qm_test::media::work_dir();
    setenv("QM_FLOW_CACHE", (dir / "smooth-cache").c_str(), 1);
    fs::remove_all(dir / "smooth-cache");
    flow::forget();
    picture = dir / "noise.png";
    qm_test::media::ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=400x160", "-vf",
                            "geq=lum='random(1)*255':cb=128:cr=128,gblur=sigma=3", "-frames:v", "1",
                            picture.string()});
    file = dir / "sliding.mkv";
    qm_test::media::ffmpeg({"-loop", "1", "-framerate", "30", "-i", picture.string(), "-vf",
                            "crop=256:128:'16+8*n':16,format=yuv420p", "-frames:v", "12", "-c:v",
                            "ffv1", file.string()});
  }
  void TearDown() override {
    // The flow worker ends by itself once nothing is queued.
    for (int i = 0; i < 600 && flow::worker_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(flow::worker_running());
    unsetenv("QM_FLOW_CACHE");
    LavapipeTest::TearDown();
  }
  Project project(clip::SlowMotion mode) {
    Project p = qm_core::model::project::new_project("t");
    p.frame_rate = 30;
    auto& c = add_video(p, add_media(p, file.string(), W, H, ms(400)), clip::TrackKind::Screen, 0,
                        ms(0), ms(800));
    c.speed = 0.5f;
    c.slow_motion = mode;
    return p;
  }
  std::vector<std::uint8_t> draw(const Project& p, Time time) {
    const auto frame = build_frame_scene(p, time, W, H);
    load_frame_media(frame, pool, *comp);
    comp->render_with_camera(frame.framed_camera, frame.scene);
    std::vector<std::uint8_t> rgba, rgb;
    EXPECT_TRUE(comp->read_rgba(rgba).has_value());
    for (std::size_t i = 0; i < std::size_t{W} * H; ++i)
      for (int k = 0; k < 3; ++k) rgb.push_back(rgba[i * 4 + std::size_t(k)]);
    return rgb;
  }
  // ffmpeg's cuts of the pattern at left edges of x from 16 to 40, as RGB, made in one run (a
  // frame for each x) the first time they are asked for.
  const std::vector<std::uint8_t>& cut_at(int x) {
    constexpr int kFirst = 16, kLast = 40;
    constexpr std::size_t kCut = std::size_t{W} * H * 3;
    if (cuts.empty()) {
      const auto out = dir / "cuts.rgb";
      EXPECT_TRUE(t::run(
          {"ffmpeg", "-v", "error", "-y", "-loop", "1", "-i", picture.string(), "-sws_flags",
           "bilinear+accurate_rnd+full_chroma_int", "-vf",
           "crop=256:128:'" + std::to_string(kFirst) +
               "+n':16,format=yuv420p,format=yuv444p,scale=in_color_matrix=bt709:in_range=tv,"
               "format=rgb24",
           "-frames:v", std::to_string(kLast - kFirst + 1), "-f", "rawvideo", out.string()}));
      const auto all = t::read_file(out);
      EXPECT_EQ(all.size(), kCut * (kLast - kFirst + 1));
      for (int at = kFirst; at <= kLast; ++at) {
        const std::size_t from = std::min(all.size(), kCut * std::size_t(at - kFirst));
        cuts[at].assign(all.begin() + std::ptrdiff_t(from),
                        all.begin() + std::ptrdiff_t(std::min(all.size(), from + kCut)));
      }
    }
    return cuts[x];
  }
  // Where `got` lies along the pattern: the cut (x from 16 to 40) it matches best, and how well.
  std::pair<int, double> position(const std::vector<std::uint8_t>& got) {
    int best = 0;
    double db = 0;
    for (int x = 16; x <= 40; ++x) {
      const auto& cut = cut_at(x);
      // Inside a margin: near the edges a move brings in what one frame never saw.
      std::vector<std::uint8_t> a, b;
      for (std::uint32_t y = 8; y < H - 8; ++y)
        for (std::uint32_t i = 3 * 16; i < 3 * (W - 16); ++i) {
          a.push_back(got[y * W * 3 + i]);
          b.push_back(cut[y * W * 3 + i]);
        }
      if (const double d = t::psnr(a, b); d > db) {
        db = d;
        best = x;
      }
    }
    return {best, db};
  }

  std::unique_ptr<compositor::Compositor> comp;
  decode::pool::DecoderPool pool;
  fs::path dir, picture, file;
  std::map<int, std::vector<std::uint8_t>> cuts;
};

TEST_F(SmoothRender, TheInBetweenFrameShowsThePatternBetweenItsNeighbours) {
  const Project smooth = project(clip::SlowMotion::Smooth);
  const auto& clip = smooth.timeline.clips[0];
  // 100 ms in at half speed: source 50 ms, halfway between frames 1 (x 24) and 2 (x 32).
  const Time at{100000};
  EXPECT_EQ(flow::clip_status(smooth, clip).status, flow::ClipFlow::running);
  EXPECT_TRUE(flow::missing_at(smooth, at));
  ASSERT_TRUE(flow::wait_at(smooth, at, std::chrono::seconds(120)));
  EXPECT_FALSE(flow::missing_at(smooth, at));

  const auto [x, db] = position(draw(smooth, at));
  std::printf(
      "smooth: pattern at x %d (neighbours 24 and 32), %.2f dB against ffmpeg's cut there\n", x,
      db);
  RecordProperty("smooth_position", std::to_string(x));
  RecordProperty("smooth_psnr", std::to_string(db));
  EXPECT_NEAR(x, 28, 2);
  EXPECT_GE(db, 30.0);

  // The plain mix of the same moment matches no single cut nearly as well.
  const auto [bx, bdb] = position(draw(project(clip::SlowMotion::Blend), at));
  std::printf("blend: best cut x %d at %.2f dB\n", bx, bdb);
  EXPECT_LT(bdb, db - 6.0);

  // Once every chunk the clip needs has been analysed, its status is ready.
  EXPECT_EQ(flow::wait_clip(smooth, clip, std::chrono::seconds(120)).status, flow::ClipFlow::ready);
}

}  // namespace
}  // namespace qm_engine::scene
