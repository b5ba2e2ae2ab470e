// Ready-made blur ramps: a band that sweeps across, a still ramp, and a blur that falls away.
#include "commands/preset/motion.hpp"

#include <algorithm>
#include <utility>

#include "qm/core/time/saturating.hpp"
#include "qm/core/commands/clip/clip_set_blur_ramp.hpp"
#include "qm/core/commands/clip/keyframes.hpp"

namespace qm_core::commands::preset::motion {

namespace {

using nlohmann::json;

// The id is put in here, so the ramp's shape can be built without knowing the clip.
OneCall set_blur_ramp_call(const std::string& clip_id, json args) {
  args["clip_ids"] = json::array({clip_id});
  return call_from_parts<commands::clip::clip_set_blur_ramp::ClipSetBlurRamp>(std::move(args));
}

// The second key has no easing: it takes the reader's default.
OneCall ramp_keyframe_set_call(const std::string& clip_id, std::int64_t t0, std::int64_t t1,
                               const char* property, const char* easing, double from, double to) {
  return call_from_parts<commands::clip::keyframes::KeyframeSet>(
      json{{"clip_ids", json::array({clip_id})},
           {"property", property},
           {"keys", json::array({json{{"time", t0}, {"value", from}, {"easing", easing}},
                                 json{{"time", t1}, {"value", to}}})}});
}

// Times in microseconds from the clip's start, not from the timeline's. span_of keeps 0 <= t0 <
// t1.
struct RampSpan {
  std::int64_t t0 = 0;
  std::int64_t t1 = 0;
};

// Starts at `at` when that lies inside the clip, pulled earlier so it ends by the clip's end.
RampSpan span_of(const model::clip::Clip& clip, Time at, std::optional<Time> length) {
  // A duration below 2 is taken as 1, so the clamp on the next line has a valid range from 1 to D.
  const std::int64_t D = clip.duration.us < 2 ? 1 : clip.duration.us;
  const std::int64_t V = std::clamp<std::int64_t>(length ? length->us : 1200000, 1, D);
  const std::int64_t b = time::saturating_sub(at.us, clip.start.us);
  // In a clip of 5'000'000 with the default of 1'200'000, a moment 4'500'000 in is pulled back to
  // 3'800'000, and the ramp ends at 5'000'000. A moment outside the clip gives 0.
  const std::int64_t t0 = b >= 0 && b < D ? std::min(b, D - V) : 0;
  return {t0, t0 + V};
}

json ramp(double amount, double start, double end, const char* falloff) {
  return json{{"amount", amount},
              {"start", start},
              {"end", end},
              {"direction", "left_to_right"},
              {"falloff", falloff}};
}

}  // namespace

// The ramp itself is set first and its keys follow, since they animate that ramp's own values.
Calls blur_ramp_calls(std::string_view name, const model::clip::Clip& clip, Time at,
                      std::optional<Time> length) {
  const std::string id = clip.id.to_string();
  const RampSpan s = span_of(clip, at, length);
  std::vector<OneCall> built;
  if (name == "sweep") {
    built.push_back(set_blur_ramp_call(id, ramp(36, 0, 0.35, "smooth")));
    // Both edges travel by 1 over the same span with the same easing, so the band keeps its width
    // of 0.35 all the way.
    built.push_back(ramp_keyframe_set_call(id, s.t0, s.t1, "blur_ramp_start", "ease_in_out", 0, 1));
    built.push_back(
        ramp_keyframe_set_call(id, s.t0, s.t1, "blur_ramp_end", "ease_in_out", 0.35, 1.35));
  } else if (name == "ramp") {
    // No keys, so the moment and the length have no effect on this one.
    built.push_back(set_blur_ramp_call(id, ramp(28, 0.15, 1, "ease_in")));
  } else if (name == "reveal") {
    // The amount matches the first key, from which the blur falls to 0.
    built.push_back(set_blur_ramp_call(id, ramp(60, 0, 1, "ease_out")));
    built.push_back(ramp_keyframe_set_call(id, s.t0, s.t1, "blur_ramp_amount", "expo_out", 60, 0));
  } else {
    return std::unexpected(edit::CoreError::invalid("no blur ramp called " + std::string(name)));
  }
  return collect(std::move(built));
}

}  // namespace qm_core::commands::preset::motion
