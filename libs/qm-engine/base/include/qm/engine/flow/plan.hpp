#pragma once

// Which flow chunks a project's slowed clips need: chunk c covers the source frame pairs
// (8c + i, 8c + i + 1) for i = 0 … 7.

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "qm/core/model/clip/clip.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_engine::flow {

struct FlowKey;  // qm/engine/flow/state.hpp

// Smooth slow motion, not a freeze frame, and a video media item of the project.
bool takes_flow(const qm_core::model::project::Project& project,
                const qm_core::model::clip::Clip& clip);

// The source frame a time falls in: ⌊source_us / frame_us⌋, held at the 64-bit limits (NaN 0).
std::int64_t frame_number(double source_us, double frame_us);

// The chunks the clip's slowed parts (below 0.97 × speed) need, ascending and distinct, sampled
// every half output frame.
std::vector<std::int64_t> chunks_for_clip(const qm_core::model::project::Project& project,
                                          const qm_core::model::clip::Clip& clip, double frame_us);

// A clip's smooth slow motion: not needed (0), still being analysed (1), ready (2), or failed
// (3: its source gets no flow); the progress runs from 0 to 1 while it is analysed.
enum class ClipFlow : std::uint8_t { not_needed = 0, running = 1, ready = 2, failed = 3 };
struct ClipStatus {
  ClipFlow status = ClipFlow::not_needed;
  float progress = 0;
  bool operator==(const ClipStatus&) const = default;
};
// Requests (not urgent) every chunk the clip still lacks.
ClipStatus clip_status(const qm_core::model::project::Project& project,
                       const qm_core::model::clip::Clip& clip);
// `clip_status` again every 40 ms while it is running, until the time is up.
ClipStatus wait_clip(const qm_core::model::project::Project& project,
                     const qm_core::model::clip::Clip& clip, std::chrono::nanoseconds timeout);

// The chunks the smooth clips playing slowed at the timeline time read (their media probed).
std::vector<FlowKey> keys_at(const qm_core::model::project::Project& project, qm_core::Time time);
// Whether any of the chunks is not in memory; nothing is requested.
bool missing(std::span<const FlowKey> keys);
// Waits until every chunk is stored or failed, reading cache files and requesting the rest as
// urgent; false when the time ran out. Needs no project, so it waits with none held.
bool wait_for(std::span<const FlowKey> keys, std::chrono::nanoseconds timeout);

// Whether a smooth clip playing slowed at the timeline time lacks its chunk in memory; nothing
// is requested.
bool missing_at(const qm_core::model::project::Project& project, qm_core::Time time);
// Waits until every smooth clip playing slowed at the time has its chunk stored or failed,
// reading cache files and requesting the rest as urgent; false when the time ran out.
bool wait_at(const qm_core::model::project::Project& project, qm_core::Time time,
             std::chrono::nanoseconds timeout);
// Requests, as urgent, every chunk the project's smooth clips need and don't have yet.
void prefetch_project(const qm_core::model::project::Project& project);

}  // namespace qm_engine::flow
