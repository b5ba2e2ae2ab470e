// The program's built-in clip effects and transition effects seen in frames, on lavapipe with one
// small renderer: each drawn at three times of its run against the clip (or the plain cut)
// without it, with no GPU message. The middle frames are written as two contact sheets into the
// test output folder.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "decode/media_tools.hpp"
#include "gpu/lavapipe.hpp"
#include "qm/core/catalog/effect_library.hpp"
#include "qm/core/logic/effect_defs.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "scene/project_fixture.hpp"

namespace qm_engine::export_ {
namespace {

using namespace qm_engine::scene::testing;
namespace fs = std::filesystem;
using qm_core::model::clip_effect::EffectKind;
using Frame = std::vector<std::uint8_t>;

constexpr std::uint32_t W = 160, H = 90;
// Clip A runs 0–2 s and clip B 2–4 s on one screen lane: the cut is at 2 s.
const Time kCut = ms(2000);

// How far apart two frames are: the mean absolute difference over every channel.
double difference(const Frame& a, const Frame& b) {
  if (a.size() != b.size() || a.empty()) return 255;
  long sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return double(sum) / double(a.size());
}

// A grid of posters, eight a row, each with its place kept even when the entry drew nothing.
class ContactSheet {
 public:
  void add(const Frame& f) { posters_.push_back(f); }
  void write(const fs::path& path) const {
    if (posters_.empty()) return;
    const int columns = 8, rows = int((posters_.size() + 7) / 8), gap = 4;
    const int sw = columns * int(W + gap) + gap, sh = rows * int(H + gap) + gap;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sw, sh);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::memset(data, 40, std::size_t(stride) * std::size_t(sh));
    for (std::size_t n = 0; n < posters_.size(); ++n) {
      const Frame& f = posters_[n];
      if (f.size() != std::size_t(W) * H * 4) continue;
      const int x0 = gap + int(n % 8) * int(W + gap), y0 = gap + int(n / 8) * int(H + gap);
      for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
          const std::uint8_t* p = &f[(y * W + x) * 4];
          unsigned char* q = data + (y0 + int(y)) * stride + (x0 + int(x)) * 4;
          q[0] = p[2];
          q[1] = p[1];
          q[2] = p[0];
          q[3] = 255;
        }
    }
    cairo_surface_mark_dirty(s);
    EXPECT_EQ(cairo_surface_write_to_png(s, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    cairo_surface_destroy(s);
  }

 private:
  std::vector<Frame> posters_;
};

class BuiltInEffectFrames : public gpu::testing::LavapipeTest {
 protected:
  void SetUp() override {
    LavapipeTest::SetUp();
    if (!ctx.device) return;
    dir = qm_test::media::work_dir();
    auto r = FrameRenderer::create(W, H);
    ASSERT_TRUE(r.has_value());
    renderer = std::make_unique<FrameRenderer>(std::move(*r));
    project = qm_core::model::project::new_project("catalogue");
    const auto a_file = qm_test::media::lossless_clip(dir, "cat_a", "testsrc2=s=320x180:r=25:d=4");
    const auto b_file = qm_test::media::lossless_clip(dir, "cat_b", "testsrc=s=320x180:r=25:d=4");
    const auto ma = add_media(project, a_file.string(), 320, 180, ms(4000));
    const auto mb = add_media(project, b_file.string(), 320, 180, ms(4000));
    clip_a = add_video(project, ma, clip::TrackKind::Screen, 0, ms(0), kCut).id;
    add_video(project, mb, clip::TrackKind::Screen, 0, kCut, ms(2000)).source_in = ms(1000);
  }
  Frame rgba(const Project& p, Time t) {
    auto f = renderer->render_rgba(p, t.us);
    EXPECT_TRUE(f.has_value()) << (f ? std::string() : to_text(f.error()));
    return f ? std::move(*f) : Frame{};
  }
  // The GPU messages since the last call, for the entry that caused them.
  std::string gpu_notes() {
    std::scoped_lock lock(gpu::testing::gpu_messages().mutex);
    std::string out;
    for (const auto& line : gpu::testing::gpu_messages().lines) out += line + "\n";
    gpu::testing::gpu_messages().lines.clear();
    return out;
  }
  fs::path dir;
  std::unique_ptr<FrameRenderer> renderer;
  Project project;
  qm_core::ClipId clip_a;
};

TEST_F(BuiltInEffectFrames, EveryBuiltInEffectChangesTheFrameThroughItsRun) {
  const auto& library = qm_core::catalog::effect_library();
  ASSERT_FALSE(library.empty());
  ContactSheet clips, cuts;
  std::map<std::int64_t, Frame> plain;
  for (const auto& [key, effect] : library) {
    SCOPED_TRACE(key);
    Project p = project;
    p.effects.push_back(effect);
    std::vector<Time> times;
    if (effect.kind == EffectKind::clip) {
      auto& a = p.timeline.clips.front();
      qm_core::model::clip_effect::ClipEffect use;
      use.effect = effect.id;
      if (effect.clip) use.span = effect.clip->span;
      a.effects = {use};
      const auto [start, length] = qm_core::logic::effect_span_on_clip(effect, a, std::nullopt);
      for (double share : {0.2, 0.5, 0.8})
        times.push_back(Time::from_us(start.us + std::int64_t(double(length.us) * share)));
    } else {
      clip::ClipTransition tr;
      tr.kind = clip::TransitionKind::dissolve;
      tr.duration = effect.duration;
      tr.effect = effect.id;
      p.timeline.clips.back().transition_in = tr;
      for (double share : {-0.3, 0.0, 0.3})
        times.push_back(Time::from_us(kCut.us + std::int64_t(double(effect.duration.us) * share)));
    }
    int changed = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
      if (!plain.contains(times[i].us)) plain[times[i].us] = rgba(project, times[i]);
      const Frame drawn = rgba(p, times[i]);
      if (i == 1) (effect.kind == EffectKind::clip ? clips : cuts).add(drawn);
      changed += difference(drawn, plain[times[i].us]) > 0.05;
    }
    EXPECT_EQ(changed, 3) << key << " leaves the frame as it was at " << 3 - changed
                          << " of its three times";
    EXPECT_EQ(gpu_notes(), "") << key;
  }
  clips.write(dir / "effects_clip.png");
  cuts.write(dir / "effects_transition.png");
}

}  // namespace
}  // namespace qm_engine::export_
