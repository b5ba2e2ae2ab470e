// The edit benchmarks' project (recordings, titles and shapes on five lanes, its clips' ids
// numbered by `clip_id`) and the timed run of clip_modify calls with their revision, for the
// document as the tool server keeps it and for the window's.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/patch.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/api.hpp"

namespace edit_project {

namespace rec = qm_core::rec;
namespace clip = qm_core::model::clip;
namespace project = qm_core::model::project;
using project::Project;
using qm_core::ClipId;
using qm_core::Time;

inline ClipId clip_id(std::size_t i) {
  ClipId id{};
  id.uuid.bytes[0] = 0xB0;
  id.uuid.bytes[6] = 0x40;
  id.uuid.bytes[8] = 0x80;
  id.uuid.bytes[14] = static_cast<std::uint8_t>(i >> 8);
  id.uuid.bytes[15] = static_cast<std::uint8_t>(i);
  return id;
}

template <class T>
inline T parsed(const char* text) {
  return rec::from_text<T>(text).value();
}

// Recordings, titles and shapes on five lanes, each lane's clips one after another.
inline Project make_project(std::size_t clips = 10'000) {
  Project p = project::new_project("Benchmark: edits");
  const auto title = parsed<clip::ClipContent>(
      R"({"type":"text","text":"Chapter","size":96.0,"weight":800,"color":"#FFFFFF","align":"center","font":"Inter"})");
  const auto shape = parsed<clip::ClipContent>(
      R"({"type":"shape","shape":"rectangle","fill":"#FF3366","stroke":null,"stroke_width":0.0,"corner_radius":24.0})");
  std::int64_t lane_end[5] = {};
  for (std::size_t i = 0; i < clips; ++i) {
    const std::size_t lane = i % 5;
    const std::int64_t length = 500'000 + static_cast<std::int64_t>(i % 7) * 250'000;
    clip::Clip c;
    switch (lane) {
      case 0:
      case 1:
        c = clip::Clip::make(clip::ClipKind::ScreenVideo, clip::TrackKind::Screen,
                             Time{lane_end[lane]}, Time{length});
        c.lane_index = static_cast<std::uint16_t>(lane);
        break;
      case 2:
        c = clip::Clip::make(clip::ClipKind::Title, clip::TrackKind::Titles, Time{lane_end[lane]},
                             Time{length});
        c.content = title;
        c.label = "Title " + std::to_string(i);
        break;
      default:
        c = clip::Clip::make(clip::ClipKind::Shape, clip::TrackKind::Shapes, Time{lane_end[lane]},
                             Time{length});
        c.lane_index = static_cast<std::uint16_t>(lane - 3);
        c.content = shape;
        break;
    }
    c.id = clip_id(i);
    lane_end[lane] += length;
    p.timeline.clips.push_back(std::move(c));
  }
  (void)qm_core::edit::patch::apply({}, p);  // the document's clip order
  return p;
}

// The calling thread's processor time.
inline double thread_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// clip_modify calls on a project of `clips` clips, each on a clip 37 places on from the last:
// `call` (the edit and the revision its answer carries) timed in the calling thread's processor
// time, then `after` untimed (what follows once the answer is out). Counters: the median, 99th
// percentile and largest call.
inline void time_clip_modify(benchmark::State& state, std::size_t clips,
                             const std::function<bool(const qm_core::commands::CommandCall&)>& call,
                             const std::function<void()>& after) {
  namespace modify = qm_core::commands::clip::clip_modify;
  std::vector<double> ms;
  std::size_t k = 0;
  for (auto _ : state) {
    modify::ClipModify m;
    m.clip_ids = {clip_id((k * 37) % clips)};
    m.opacity = static_cast<float>(k % 10) / 10.0f;
    ++k;
    const double t0 = thread_ms();
    const bool ok = call(qm_core::commands::CommandCall{m});
    const double spent = thread_ms() - t0;
    state.SetIterationTime(spent / 1e3);
    ms.push_back(spent);
    if (!ok) {
      state.SkipWithError("the edit failed");
      return;
    }
    after();
  }
  std::ranges::sort(ms);
  const auto at = [&](double q) {
    return ms[std::min(ms.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(ms.size())))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = ms.back();
}

}  // namespace edit_project
