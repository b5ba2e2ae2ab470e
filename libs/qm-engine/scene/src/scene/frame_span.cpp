/*
 * Works out which stretch of a clip's source one output frame covers, and picks evenly spaced
 * sample times inside it. The exposure is a full frame period near a transition cut and a
 * shutter's share of it elsewhere; the clip's timing map then turns both ends of that exposure
 * into source times. An empty result means the frame has no span to sample.
 */
#include "qm/engine/scene/frame_span.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qm/core/model/clip/timing.hpp"
#include "qm/core/model/project/clip_list.hpp"
#include "qm/core/time/saturating.hpp"

namespace qm_engine::scene {

namespace clip = qm_core::model::clip;
namespace timing = qm_core::model::timing;
using layers::FrameProject;

namespace {

// Clips whose ends lie up to 40 ms apart still count as touching at a cut.
constexpr std::int64_t kTouchUs = 40000;

struct Window {
  double centre = 0, half = 0;
};

// The transition windows at the clip's two cuts: its own incoming transition when a clip of
// its lane ends where it starts, and the next clip's when that one starts where it ends.
bool inside_window(const FrameProject& p, const clip::Clip& c, double t) {
  std::optional<Window> in, out;
  const std::int64_t end = c.start.us + c.duration.us;
  for (const clip::Clip* each : p.clips) {
    const clip::Clip& n = *each;
    if (&n == &c || n.id == c.id || n.track != c.track || n.lane_index != c.lane_index) continue;
    const std::int64_t n_end = n.start.us + n.duration.us;
    if (c.transition_in && std::llabs(n_end - c.start.us) <= kTouchUs && n.start.us < c.start.us)
      in = Window{double(c.start.us), double(c.transition_in->duration.us) / 2};
    if (n.transition_in && std::llabs(n.start.us - end) <= kTouchUs && n.start.us > c.start.us)
      out = Window{double(n.start.us), double(n.transition_in->duration.us) / 2};
  }
  // A 500000 us transition at a cut at 2000000 covers the times between 1750000 and 2250000, both
  // ends excluded.
  for (const auto& w : {in, out})
    if (w && w->half > 0 && std::abs(t - w->centre) < w->half) return true;
  return false;
}

}  // namespace

std::optional<FrameSpan> source_frame_span(const FrameProject& project, const clip::Clip& c,
                                           qm_core::Time time) {
  if (c.kind == clip::ClipKind::FreezeFrame) return std::nullopt;
  const double fps = project.project.frame_rate == 0 ? 1.0 : double(project.project.frame_rate);
  double e = 0;
  if (inside_window(project, c, double(time.us))) {
    // Above this rate a frame would last less than a microsecond, the unit of the timeline.
    if (fps > 1e6) return std::nullopt;
    e = 1e6 / fps;
  } else {
    const auto blur = timing::motion_blur_exposure(project.project, c);
    if (!blur) return std::nullopt;
    const auto* own = c.motion_blur ? &*c.motion_blur : nullptr;
    const auto& whole = project.project.presentation.motion_blur;
    // The clip's own shutter angle wins over the project's, and 180 degrees stands in for both; at
    // 30 fps that exposes about 16667 us.
    const double shutter = own && own->shutter_deg ? *own->shutter_deg
                           : whole                 ? whole->shutter_deg
                                                   : 180;
    e = std::min(shutter, 360.0) / 360.0 * 1e6 / fps;
  }
  // Written this way round so that a NaN shutter is turned away along with zero and negative ones.
  if (!(e > 0)) return std::nullopt;
  const auto map = timing::clip_timing(project.project, project.clips, c);
  const double t = double(time.us);
  const double a = timing::source_time(map, t - e / 2), b = timing::source_time(map, t + e / 2);
  // Ordered by value, so the span stays ascending even where a later moment maps to an earlier
  // source time.
  return FrameSpan{std::min(a, b), std::max(a, b)};
}

std::optional<FrameSpan> source_frame_span(const qm_core::model::project::Project& project,
                                           const clip::Clip& c, qm_core::Time time) {
  return source_frame_span(FrameProject(project), c, time);
}

// Takes the middle of slice i out of n: a span from 1000 to 5000 with n = 4 gives 1500, 2500, 3500
// and 4500. A count of zero is read as one, and a negative or NaN result becomes 0.
std::int64_t span_sample_time(const FrameSpan& span, std::uint32_t i, std::uint32_t n) {
  const double s =
      span.first + (double(i) + 0.5) * (span.second - span.first) / double(std::max(n, 1u));
  return s > 0 ? qm_core::time::trunc_saturating(s) : 0;
}

}  // namespace qm_engine::scene
