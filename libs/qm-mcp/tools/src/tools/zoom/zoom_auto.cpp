/*
 * Turns the clicks recorded with screen clips into zoom commands and applies them as a single
 * batch. Click times are mapped from the recording to the timeline, grouped into moments, and
 * widened into windows that stay inside their clip and clear of existing zooms. Planning only
 * reads the project. Editing is a second step, reached only when there is something to add, and
 * the host is told of the change after it succeeds. Arguments that can't be used fall back to
 * defaults instead of failing the call.
 */
#include "tools/zoom/zoom_auto.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "qm/core/commands/zoom/zoom_add.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/engine/scene/recorded_clicks.hpp"
#include "qm/mcp/tools/edit_step.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/json_access.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::zoom_auto {

using nlohmann::json;
using qm_core::commands::CommandCall;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;

namespace {

// Lead and tail together make 2.1 s, more than the shortest length, so the minimum only matters
// where a clip's edge cuts a window.
constexpr std::int64_t moment_gap_us = 3'000'000;
constexpr std::int64_t lead_us = 700'000;
constexpr std::int64_t tail_us = 1'400'000;
constexpr std::int64_t shortest_us = 2'000'000;

// Must agree with the "enum" in `zoom_auto_entry` and with the names `from_tree` reads as a
// ZoomMotion.
constexpr const char* motions[] = {"snap", "whip", "slide", "basic", "smooth", "cinematic"};

float strength_of(const json& args) {
  const json* v = tools::member(args, "strength");
  const float s = v && v->is_number() ? static_cast<float>(v->get<double>()) : 1.8f;
  // NaN is tested first because clamp would let it through.
  return std::isnan(s) ? 1.8f : std::clamp(s, 1.0f, 4.0f);
}

std::string motion_of(const json& args) {
  const std::string* m = tools::text_member(args, "motion");
  if (m && std::ranges::find(motions, *m) != std::end(motions)) return *m;
  return "cinematic";
}

// Casting a double outside the int64 range is undefined, so values are capped just short of 2^63
// (about 9.22e18) before the cast.
std::int64_t saturating(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

}  // namespace

// Clicks at 1 s, 3 s and 10 s in a 20 s clip starting at 0 give two windows, 0.3–4.4 s and
// 9.3–11.4 s.
std::vector<ZoomWindow> auto_zoom_windows(std::vector<TimelineClick> clicks, std::int64_t lo,
                                          std::int64_t hi,
                                          const std::vector<qm_core::Range>& existing) {
  // Grouping compares neighbours only, so it needs the clicks in time order.
  std::ranges::stable_sort(clicks, {}, &TimelineClick::t);
  std::vector<ZoomWindow> out;
  std::optional<std::int64_t> last_end;
  for (std::size_t i = 0; i < clicks.size();) {
    // The gap runs from click to click, not from the first one: clicks at 0, 3 and 6 s are one
    // moment.
    std::size_t j = i + 1;
    while (j < clicks.size() && clicks[j].t - clicks[j - 1].t <= moment_gap_us) ++j;
    const std::int64_t f = clicks[i].t, l = clicks[j - 1].t;
    double sx = 0, sy = 0;
    for (std::size_t k = i; k < j; ++k) sx += clicks[k].x, sy += clicks[k].y;
    const auto n = static_cast<double>(j - i);
    i = j;
    std::int64_t end = std::min(l + tail_us, hi);
    std::int64_t start = std::max(f - lead_us, lo);
    // Grows to the right first, then to the left if the clip ends too soon: in a 10 s clip, a
    // click at 0.2 s gives 0–2 s and one at 9.8 s gives 8–10 s. A clip under 2 s is covered whole.
    if (end - start < shortest_us) {
      end = std::min(start + shortest_us, hi);
      start = std::max(end - shortest_us, lo);
    }
    // Runs after the widening, so a window can end up under 2 s: with clicks at 6.8 and 9.9 s in a
    // 10 s clip, the second starts at 8.2 s, not 8 s.
    if (last_end) start = std::max(start, *last_end);
    if (start >= end) continue;
    // An overlap drops the whole window, while merely touching a zoom is fine. `last_end` stays
    // put, so a dropped window doesn't trim the next one.
    if (std::ranges::any_of(existing, [&](const qm_core::Range& r) {
          return r.start.us < end && start < r.end.us;
        }))
      continue;
    out.push_back({start, end, static_cast<float>(sx / n), static_cast<float>(sy / n)});
    last_end = end;
  }
  return out;
}

std::vector<CommandCall> auto_zoom_collect(const json& args, const Project& project) {
  const float strength = strength_of(args);
  const auto motion =
      qm_core::rec::from_tree<qm_core::model::zoom::ZoomMotion>(json(motion_of(args)));
  if (!motion) return {};
  const bool follow = tools::true_member(args, "follow_cursor");
  std::vector<qm_core::Range> existing;
  for (const auto& z : project.timeline.zooms) existing.push_back(z.range);

  std::vector<CommandCall> out;
  for (const Clip& clip : project.timeline.clips) {
    if (clip.track != qm_core::model::clip::TrackKind::Screen || !clip.media_id) continue;
    const auto* media = qm_core::model::project::media_of(project, clip);
    if (!media || !media->input) continue;
    const auto clicks = qm_engine::scene::recorded_clicks(*media->input);
    if (!clicks) continue;
    const auto map = clip.time_map();
    const std::int64_t lo = clip.start.us;
    // Added as doubles so that a huge start or duration can't overflow the integer sum.
    const std::int64_t hi = saturating(double(clip.start.us) + double(clip.duration.us));
    std::vector<TimelineClick> placed;
    for (const auto& c : *clicks) {
      // Recorded times count from the start of the source, so the clip's in-point is taken off
      // before its time map is applied. Clicks in trimmed-away parts land outside [lo, hi) and are
      // left out below.
      const double offset =
          qm_core::model::timing::timeline_offset(map, double(c.t) - double(clip.source_in.us));
      const std::int64_t t = saturating(double(clip.start.us) + (std::isnan(offset) ? 0 : offset));
      if (lo <= t && t < hi) placed.push_back({t, c.x, c.y});
    }
    for (const ZoomWindow& w : auto_zoom_windows(std::move(placed), lo, hi, existing)) {
      qm_core::commands::zoom::zoom_add::ZoomAdd zoom;
      zoom.range = {qm_core::Time{w.start}, qm_core::Time{w.end}};
      zoom.target_x = std::clamp(w.x, 0.0f, 1.0f);
      zoom.target_y = std::clamp(w.y, 0.0f, 1.0f);
      zoom.strength = strength;
      zoom.motion = *motion;
      zoom.follow_cursor = follow;
      out.push_back(std::move(zoom));
    }
  }
  return out;
}

Answer zoom_auto(ToolHost& host, const json& args) {
  std::vector<CommandCall> calls;
  // Only plans: the commands leave through `calls`, and the null answer just means success.
  auto planned = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    calls = auto_zoom_collect(args, d.project());
    return json(nullptr);
  });
  if (!planned) return std::unexpected(std::move(planned.error()));
  // Returning here keeps an empty batch from being applied.
  if (calls.empty())
    return dispatch::json_text_result(
        json{{"added", 0}, {"note", "no clicks to zoom on (or they're already zoomed)"}});
  auto applied = host.with_project([&](qm_core::edit::Document& d) {
    return dispatch::apply_and_report(
        d, [&](qm_core::edit::Document& doc) { return doc.apply_batch("Auto zoom", calls); });
  });
  if (!applied) return std::unexpected(std::move(applied.error()));
  host.project_changed();
  (*applied)["added"] = calls.size();
  return dispatch::json_text_result(*applied);
}

json zoom_auto_entry() {
  json p = json::object();
  p["strength"] = json{{"type", "number"}, {"description", "Magnification 1–4 (default 1.8)."}};
  p["motion"] = json{
      {"type", "string"},
      {"enum", json::array({"cinematic", "smooth", "snap", "whip", "slide", "basic"})},
      {"description",
       "cinematic (long glide, blurred; default), smooth (even ease), snap (fast, small bounce, "
       "blurred), whip (slow start, fast middle, blurred), slide, basic (linear)."}};
  p["follow_cursor"] =
      json{{"type", "boolean"}, {"description", "Follow the pointer while zoomed."}};
  return tools::tool_entry(
      "zoom_auto",
      "Adds zooms where the clicks are in screen recordings (from their recorded input): clicks "
      "close together share one zoom, centred on them. Time already zoomed is left alone. One "
      "undo step; returns how many were added.",
      json{{"type", "object"}, {"properties", std::move(p)}});
}

}  // namespace qm_mcp::zoom_auto
