#include "qm/engine/scene/cursor_glide.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/timing.hpp"

namespace qm_engine::scene {

namespace {
thread_local ExportSpan current_span;
}

void set_export_span(const ExportSpan& span) { current_span = span; }

ExportSpan export_thread_state_swap(const ExportSpan& span) {
  const ExportSpan before = current_span;
  current_span = span;
  return before;
}

std::optional<LoopGlide> cursor_loop_glide(const qm_core::model::project::Project& project,
                                           std::int64_t t, const std::string& recording_path) {
  const auto& style = project.presentation.cursor;
  if (!style.show || !style.loop_position) return std::nullopt;
  std::int64_t end = 0, span_start = 0, loop_start = 0;
  if (current_span.present && current_span.last_start < current_span.last_end) {
    end = current_span.last_end;
    span_start = current_span.last_start;
    loop_start = current_span.first_start;
  } else {
    end = project.timeline.duration().us;
  }
  if (t > end) return std::nullopt;
  end -= 1'000'000 / std::int64_t(std::max<std::uint32_t>(project.frame_rate, 1));
  const float seconds = std::isfinite(style.loop_glide) ? std::clamp(style.loop_glide, 0.2f, 5.0f)
                                                        : 0.2f;
  const std::int64_t glide =
      std::min(std::int64_t(double(seconds) * 1'000'000.0), end - span_start);
  if (glide <= 0 || t <= end - glide) return std::nullopt;
  const double p = std::clamp(double(t + glide - end) / double(glide), 0.0, 1.0);
  const float weight = float(p * p * (3 - 2 * p));
  for (const auto& c : project.timeline.clips) {
    if (c.start.us + c.duration.us <= loop_start || !c.media_id) continue;
    const auto* media = qm_core::model::project::find_media(project, *c.media_id);
    if (!media || media->path != recording_path) continue;
    const auto map = qm_core::model::timing::clip_timing(project, c);
    const double at = double(std::max(loop_start, c.start.us));
    const double source = qm_core::model::timing::source_time(map, at);
    return LoopGlide{std::isfinite(source) ? std::int64_t(source) : 0, weight};
  }
  return std::nullopt;
}

}  // namespace qm_engine::scene
