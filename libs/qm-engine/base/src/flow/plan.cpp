/*
 * Decides which clips use flow and which chunks of eight source frames they need. chunks_for_clip
 * samples the clip, maps slowed moments to source frames through its timing, and collects chunk
 * numbers in a set, so they come back sorted and unique.
 */
#include "qm/engine/flow/plan.hpp"

#include <cmath>
#include <limits>
#include <set>

#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_engine::flow {

namespace model = qm_core::model;

namespace {

// Rounds towards minus infinity, so frame -1 falls in chunk -1 where plain division would give 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

std::int64_t frame_number(double source_us, double frame_us) {
  return qm_core::time::trunc_saturating(std::floor(source_us / frame_us));
}

bool takes_flow(const model::project::Project& project, const model::clip::Clip& clip) {
  if (clip.slow_motion != model::clip::SlowMotion::Smooth ||
      clip.kind == model::clip::ClipKind::FreezeFrame)
    return false;
  const auto* m = model::project::media_of(project, clip);
  return m && m->kind == model::media::MediaKind::video;
}

std::vector<std::int64_t> chunks_for_clip(const model::project::Project& project,
                                          const model::clip::Clip& clip, double frame_us) {
  const auto map = model::timing::clip_timing(project, clip);
  const double fps = project.frame_rate == 0 ? 1.0 : static_cast<double>(project.frame_rate);
  // Half a timeline frame: about 16667 µs at 30 fps.
  const double step = 1e6 / fps * 0.5;
  std::set<std::int64_t> chunks;
  const auto duration = static_cast<double>(clip.duration.us);
  for (std::int64_t k = 0; static_cast<double>(k) * step < duration; ++k) {
    const double t = static_cast<double>(k) * step;
    // The negated test also skips a speed that is not a number.
    if (!(std::abs(model::timing::speed_at(map, t)) < 0.97)) continue;
    const double s = model::timing::source_time(map, static_cast<double>(clip.start.us) + t);
    const std::int64_t n = frame_number(s, frame_us);
    chunks.insert(floor_div(n, 8));
    // Frame 7 needs chunks 0 and 1. The check prevents overflow, since frame_number saturates.
    if (n < std::numeric_limits<std::int64_t>::max()) chunks.insert(floor_div(n + 1, 8));
  }
  return {chunks.begin(), chunks.end()};
}

}  // namespace qm_engine::flow
