// Building the scene of one 1080p frame of a 100-clip project: 80 shapes, 18 texts and two
// videos, every clip showing; and of a long project (2000 clips, a few showing) with a text
// watermark, inside a dissolve between two recordings, where each side of the transition and
// the watermark add clips of their own. The scene build alone; no device, no decoding.

#include <benchmark/benchmark.h>

#include <string>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/scene/frame_scene.hpp"
#include "qm/engine/scene/transition_scene.hpp"

namespace {

namespace clip = qm_core::model::clip;
using qm_core::Time;

// Each overlay starts 10 ms after the one before and lasts 30 s, so the last, i = 97, starts at
// 0.97 s and every clip is on from then until 30 s. The last fade is over at 1.27 s. Timing must
// stay between 1.27 s and 30 s for a load that is both full and steady.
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
    // The id is taken here because m is moved into the project further down; it ties the clip to
    // its media.
    c.media_id = m.id;
    // v = 0 gives {0, 0, 1, 1} and v = 1 gives {0.1, 0.1, 0.5, 0.5}.
    c.transform = {0.1f * float(v), 0.1f * float(v), 0.5f + 0.5f * float(1 - v),
                   0.5f + 0.5f * float(1 - v)};
    p.media.push_back(std::move(m));
    p.timeline.clips.push_back(std::move(c));
  }
  for (int i = 0; i < 98; ++i) {
    // Remainder 0 falls on 0, 11 and so on to 88, remainder 5 on 5, 16 and so on to 93: nine each.
    // Another loop bound or divisor changes the mix.
    const bool text = i % 11 == 0 || i % 11 == 5;  // 18 texts
    auto c = clip::Clip::make(text ? clip::ClipKind::Title : clip::ClipKind::Shape,
                              text ? clip::TrackKind::Titles : clip::TrackKind::Shapes,
                              Time::from_ms(i * 10), Time::from_secs(30));
    c.lane_index = std::uint16_t(i % 6);
    // A grid of ten columns: i / 10 is an integer division, so i = 37 lands in column 7, row 3, at
    // (0.63, 0.27).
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

// Frames a 30 fps step apart from `from` to `to` and round again, each built by `build`.
template <class Build>
void time_frames(benchmark::State& state, Time from, Time to, Build build) {
  std::int64_t t = from.us;
  std::size_t steps = 0;
  for (auto _ : state) {
    auto f = build(Time{t});
    // Overwritten on every pass, so the counter tells of the last frame built and is not a mean.
    steps = f.scene.order.size();
    benchmark::DoNotOptimize(f);
    // A 30 fps step cut to whole microseconds. From 9.8 s to 10.2 s this gives 13 frames, the last
    // at 10.199996 s, before t goes back to `from`.
    t += 33333;
    if (t > to.us) t = from.us;
  }
  state.counters["draw_steps"] = double(steps);
}

void BM_SceneBuild100Clips1080p(benchmark::State& state) {
  const auto p = hundred_clips();
  time_frames(state, Time::from_secs(2), Time::from_secs(20),
              [&](Time t) { return qm_engine::scene::build_frame_scene(p, t, 1920, 1080); });
}
BENCHMARK(BM_SceneBuild100Clips1080p)->Unit(benchmark::kMicrosecond);

qm_core::model::project::Project long_project_in_a_dissolve() {
  auto p = qm_core::model::project::new_project("bench");
  for (int v = 0; v < 2; ++v) {
    qm_core::model::media::MediaRef m;
    m.id = qm_core::MediaId::random();
    m.path = "/bench/take" + std::to_string(v) + ".mp4";
    m.width = 1920;
    m.height = 1080;
    m.duration = Time::from_secs(60);
    auto c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                              Time::from_secs(10 * v), Time::from_secs(10));
    c.media_id = m.id;
    // Only the second clip, the one that comes in at 10 s, carries the transition. Just the
    // duration is set, so its kind is ClipTransition's default.
    if (v) {
      clip::ClipTransition dissolve;
      dissolve.duration = Time::from_secs(1);
      c.transition_in = dissolve;
    }
    p.media.push_back(std::move(m));
    p.timeline.clips.push_back(std::move(c));
  }
  for (int i = 0; i < 1998; ++i) {
    // Shapes start 500 ms apart and last 400 ms, so at most one is on at a time, with a 100 ms gap
    // after it. Near the cut, i = 19 runs from 9.5 to 9.9 s and i = 20 from 10.0 to 10.4 s.
    auto c = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes,
                              Time::from_ms(i * 500), Time::from_ms(400));
    c.lane_index = std::uint16_t(i % 4);
    c.transform = {float(i % 10) * 0.09f, 0.1f, 0.08f, 0.08f};
    clip::ShapeContent s;
    s.fill = "#FF8800";
    c.content = clip::ClipContent{std::move(s)};
    p.timeline.clips.push_back(std::move(c));
  }
  qm_core::model::watermark::Watermark w;
  w.source = qm_core::model::watermark::WatermarkSource::Text{"Draft"};
  p.presentation.watermark = w;
  return p;
}

void BM_SceneAtDissolve2000ClipsWatermarked(benchmark::State& state) {
  const auto p = long_project_in_a_dissolve();
  // 200 ms on either side of the cut at 10 s. Of the 13 frames, four fall on shape 19, three in
  // the gap and six on shape 20, so draw_steps can depend on where the loop stops.
  time_frames(state, Time::from_ms(9800), Time::from_ms(10200),
              [&](Time t) { return qm_engine::transitions::scene_at(p, t, 1920, 1080); });
}
BENCHMARK(BM_SceneAtDissolve2000ClipsWatermarked)->Unit(benchmark::kMicrosecond);

}  // namespace
