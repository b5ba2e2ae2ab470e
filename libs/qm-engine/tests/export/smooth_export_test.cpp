// An export of a project with a Smooth slow-motion clip on lavapipe: before its first frame it
// has asked for every flow chunk the clip needs, and each frame it draws is the frame a still
// render of the same moment shows once the flow is ready.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "decode/media_tools.hpp"
#include "flow/flow_state.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/flow/plan.hpp"
#include "qm/engine/flow/state.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace {

using namespace scene::testing;
namespace fs = std::filesystem;
constexpr std::uint32_t W = 256, H = 128;

// Whether the chunk has been asked for: queued as urgent, being computed, or already settled.
bool asked_for(const flow::FlowKey& key) {
  auto& s = flow::detail::state();
  std::lock_guard g(s.lock);
  for (const auto& r : s.queue)
    if (r.key == key && r.urgent) return true;
  return (s.progress.active && s.progress.key == key) || s.store.contains(key) ||
         s.failed.contains(key);
}

// The export road's own frames, each kept as the loop received it.
class Kept final : public FrameSource {
 public:
  Kept(const Project& p, std::vector<flow::FlowKey> watched)
      : inner_(p), watched_(std::move(watched)) {}
  std::vector<std::string> missing_media(std::span<const Range> r) override {
    return inner_.missing_media(r);
  }
  void prefetch_flow() override { inner_.prefetch_flow(); }
  std::expected<void, GpuFailure> open(Size size) override {
    for (const auto& k : watched_) asked_at_open.push_back(asked_for(k));
    return inner_.open(size);
  }
  std::expected<void, GpuFailure> render(std::int64_t t, FrameForm form,
                                         FramePicture& out) override {
    auto drawn = inner_.render(t, form, out);
    if (drawn) frames[t].assign(out.nv12_luma().begin(), out.nv12_luma().end());
    return drawn;
  }

  std::vector<bool> asked_at_open;
  std::map<std::int64_t, std::vector<std::uint8_t>> frames;  // luma by time

 private:
  ProjectFrames inner_;
  std::vector<flow::FlowKey> watched_;
};

class SmoothExport : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    dir = qm_test::media::work_dir() / "smooth-export";
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("QM_FLOW_CACHE", (dir / "cache").c_str(), 1);
    flow::forget();
    const auto picture = dir / "noise.png";
    ASSERT_TRUE(qm_test::media::ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=400x160", "-vf",
                                        "geq=lum='random(1)*255':cb=128:cr=128,gblur=sigma=3",
                                        "-frames:v", "1", picture.string()}));
    file = dir / "sliding.mkv";
    ASSERT_TRUE(qm_test::media::ffmpeg({"-loop", "1", "-framerate", "30", "-i", picture.string(),
                                        "-vf", "crop=256:128:'16+8*n':16,format=yuv420p",
                                        "-frames:v", "12", "-c:v", "ffv1", file.string()}));
  }
  void TearDown() override {
    for (int i = 0; i < 600 && flow::worker_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(flow::worker_running());
    unsetenv("QM_FLOW_CACHE");
    LavapipeTest::TearDown();
  }

  fs::path dir, file;
};

TEST_F(SmoothExport, PrefetchesItsFlowAndDrawsTheFramesAStillRenderShows) {
  Project p = qm_core::model::project::new_project("t");
  p.frame_rate = 30;
  const auto& m = add_media(p, file.string(), W, H, ms(400));
  auto& c = add_video(p, m, clip::TrackKind::Screen, 0, ms(0), ms(800));
  c.speed = 0.5f;
  c.slow_motion = clip::SlowMotion::Smooth;
  ASSERT_TRUE(flow::probe_media(m.id, m.path));
  const auto plan = *flow::source(m.id)->plan;
  const auto chunks = flow::chunks_for_clip(p, c, plan.frame_us);
  ASSERT_EQ(chunks, (std::vector<std::int64_t>{0, 1}));
  std::vector<flow::FlowKey> keys;
  for (const auto n : chunks) keys.push_back({m.id, n});

  Kept kept(p, keys);
  ExportSettings settings;
  settings.path = (dir / "smooth.mp4").native();
  settings.width = W;
  settings.height = H;
  settings.fps = 30;
  const auto done = export_project(kept, nullptr, settings, timeline_end_us(p), {});
  ASSERT_TRUE(done.has_value()) << fmt_error(done.error());
  // Both chunks were asked for before the first frame; the frames alone would have asked for
  // the second only on reaching it.
  EXPECT_EQ(kept.asked_at_open, std::vector<bool>(chunks.size(), true));
  for (const auto& k : keys) EXPECT_TRUE(flow::stored(k)) << k.chunk;
  ASSERT_EQ(kept.frames.size(), 24u);

  // A still render (the preview road, which never waits for flow) once the flow is ready.
  auto still = FrameRenderer::create(W, H);
  ASSERT_TRUE(still.has_value());
  // The plain mix on a renderer of its own, which has drawn nothing of the Smooth project.
  auto plain_mix = FrameRenderer::create(W, H);
  ASSERT_TRUE(plain_mix.has_value());
  int smooth_differs_from_blend = 0;
  Project blended = p;
  blended.timeline.clips[0].slow_motion = clip::SlowMotion::Blend;
  for (const auto& [t, luma] : kept.frames) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(flow::wait_at(p, qm_core::Time{t}, std::chrono::seconds(60)));
    const auto shown = still->render_nv12(p, t);
    ASSERT_TRUE(shown.has_value());
    const auto y = shown->luma();
    EXPECT_TRUE(std::equal(y.begin(), y.end(), luma.begin(), luma.end()));
    const auto plain = plain_mix->render_nv12(blended, t);
    ASSERT_TRUE(plain.has_value());
    const auto py = plain->luma();
    if (!std::equal(py.begin(), py.end(), luma.begin(), luma.end())) ++smooth_differs_from_blend;
  }
  // The in-between frames really came from the flow: they are not the plain mix.
  EXPECT_GE(smooth_differs_from_blend, 8);
  // Nor do consecutive frames lean on what earlier ones left in the renderer: a renderer that
  // drew nothing before shows the same in-between frame.
  auto fresh = FrameRenderer::create(W, H);
  ASSERT_TRUE(fresh.has_value());
  const auto once = fresh->render_nv12(p, 100'000);
  ASSERT_TRUE(once.has_value());
  const auto y = once->luma();
  const auto& exported = kept.frames.at(100'000);
  EXPECT_TRUE(std::equal(y.begin(), y.end(), exported.begin(), exported.end()));
}

}  // namespace
}  // namespace qm_engine::export_
