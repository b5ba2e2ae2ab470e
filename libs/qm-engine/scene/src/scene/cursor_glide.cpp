/*
 * Gives the cursor a place to glide to as a loop nears its end: the source time at which the same
 * recording shows again from the loop's start, with a weight that eases up to 1. The export span
 * is kept per thread, so it must be set on the thread that asks; without a usable one the whole
 * timeline is the loop.
 */
#include "qm/engine/scene/cursor_glide.hpp"

#include <algorithm>
#include <cmath>

#include "qm/core/model/clip/timing.hpp"

namespace qm_engine::scene {

namespace {
thread_local ExportSpan current_span;
}

void set_export_span(const ExportSpan& span) { current_span = span; }

// Hands back the span it replaces, so that a caller can restore it afterwards.
ExportSpan export_thread_state_swap(const ExportSpan& span) {
  const ExportSpan before = current_span;
  current_span = span;
  return before;
}

std::optional<NextClip> next_clip_of_recording(
    std::span<const qm_core::model::clip::Clip> clips, std::int64_t t,
    std::span<const qm_core::model::media::MediaRef> media, const std::string& input_path,
    std::optional<NextClip> best) {
  for (const auto& c : clips) {
    if (c.start.us + c.duration.us <= t || !c.media_id) continue;
    const auto m = std::ranges::find(media, *c.media_id, &qm_core::model::media::MediaRef::id);
    if (m == media.end() || !m->input || *m->input != input_path) continue;
    // A clip already running at `t` counts from `t`, a later one from its start; on a tie the one
    // found first stays, `best` included.
    const std::int64_t key = std::max(t, c.start.us);
    if (!best || key < best->key) best = NextClip{&c, key};
  }
  return best;
}

std::optional<LoopGlide> cursor_loop_glide(const qm_core::model::project::Project& project,
                                           std::int64_t t, const std::string& input_path) {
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
  // Ends one frame early so the last frame gets the full weight: at 50 fps an end of 2,000,000
  // becomes 1,980,000.
  end -= 1'000'000 / std::int64_t(std::max<std::uint32_t>(project.frame_rate, 1));
  const float seconds =
      std::isfinite(style.loop_glide) ? std::clamp(style.loop_glide, 0.2f, 5.0f) : 0.2f;
  const std::int64_t glide =
      std::min(std::int64_t(double(seconds) * 1'000'000.0), end - span_start);
  if (glide <= 0 || t <= end - glide) return std::nullopt;
  const double p = std::clamp(double(t + glide - end) / double(glide), 0.0, 1.0);
  // Smoothstep: with a glide of 1,000,000 up to 1,980,000, `t` = 1,230,000 gives p = 0.25 and a
  // weight of about 0.156.
  const float weight = float(p * p * (3 - 2 * p));
  // The search starts at the loop's start, not at `t`, because that is the picture the last frame
  // must meet.
  const auto next =
      next_clip_of_recording(project.timeline.clips, loop_start, project.media, input_path);
  if (!next) return std::nullopt;
  const auto map = qm_core::model::timing::clip_timing(project, *next->clip);
  const double source = qm_core::model::timing::source_time(map, double(next->key));
  return LoopGlide{std::isfinite(source) ? std::int64_t(source) : 0, weight};
}

}  // namespace qm_engine::scene
