// Building the scene of one 1080p frame of a 100-clip project: 80 shapes, 18 texts and two
// videos, every clip showing. The scene build alone; no device, no decoding.

#include <benchmark/benchmark.h>

#include <string>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/scene/frame_scene.hpp"

namespace {

namespace clip = qm_core::model::clip;
using qm_core::Time;

qm_core::model::project::Project hundred_clips() {
  auto p = qm_core::model::project::new_project("bench");
  for (int v = 0; v < 2; ++v) {
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = "/bench/video" + std::to_string(v) + ".mp4";
    m.width = 1920;
    m.height = 1080;
    m.duration = Time::from_secs(60);
    auto c = clip::Clip::make(v ? clip::ClipKind::Broll : clip::ClipKind::ScreenVideo,
                              v ? clip::TrackKind::Broll : clip::TrackKind::Screen, Time{},
                              Time::from_secs(60));
    c.media_id = m.id;
    c.transform = {0.1f * float(v), 0.1f * float(v), 0.5f + 0.5f * float(1 - v),
                   0.5f + 0.5f * float(1 - v)};
    p.media.push_back(std::move(m));
    p.timeline.clips.push_back(std::move(c));
  }
  for (int i = 0; i < 98; ++i) {
    const bool text = i % 11 == 0 || i % 11 == 5;  // 18 texts
    auto c = clip::Clip::make(text ? clip::ClipKind::Title : clip::ClipKind::Shape,
                              text ? clip::TrackKind::Titles : clip::TrackKind::Shapes,
                              Time::from_ms(i * 10), Time::from_secs(30));
    c.lane_index = std::uint16_t(i % 6);
    c.transform = {float(i % 10) * 0.09f, float(i / 10) * 0.09f, 0.08f, 0.08f};
    c.fade_in = Time::from_ms(300);
    if (text) {
      clip::TextContent t;
      t.text = "Title " + std::to_string(i);
      t.size = 48;
      t.color = "#FFFFFF";
      c.content = clip::ClipContent{std::move(t)};
    } else {
      clip::ShapeContent s;
      s.shape = i % 2 ? clip::ShapeKind::ellipse : clip::ShapeKind::rectangle;
      s.fill = i % 3 ? "#FF8800" : "#2266FFCC";
      s.corner_radius = 12;
      c.content = clip::ClipContent{std::move(s)};
    }
    p.timeline.clips.push_back(std::move(c));
  }
  return p;
}

void BM_SceneBuild100Clips1080p(benchmark::State& state) {
  const auto p = hundred_clips();
  std::int64_t t = Time::from_secs(2).us;
  std::size_t steps = 0;
  for (auto _ : state) {
    auto f = qm_engine::scene::build_frame_scene(p, Time{t}, 1920, 1080);
    steps = f.scene.order.size();
    benchmark::DoNotOptimize(f);
    t += 33333;
    if (t > Time::from_secs(20).us) t = Time::from_secs(2).us;
  }
  state.counters["draw_steps"] = double(steps);
}
BENCHMARK(BM_SceneBuild100Clips1080p)->Unit(benchmark::kMicrosecond);

}  // namespace
