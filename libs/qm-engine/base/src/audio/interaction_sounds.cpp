/*
 * Turns the clicks and key presses logged with a recording into timed sounds on the project's
 * timeline. click_and_typing_sounds renders the sounds first, and its result is passed to
 * interaction_one_shots, which walks from clip to media to input log and places each event. Shots
 * come out clip by clip, clicks before keys, so they aren't sorted by time.
 */
#include "audio/interaction_sounds.hpp"

#include <algorithm>
#include <cmath>

#include "audio/frame_math.hpp"
#include "audio/sfx_synth.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "input_log/input_log.hpp"

namespace qm_engine::audio {

namespace clip = qm_core::model::clip;
namespace project_ns = qm_core::model::project;

namespace {

DecodedAudio rendered(const sfx::SoundPreset& preset, std::uint32_t seed) {
  return std::make_shared<const std::vector<float>>(sfx::synthesize(preset.request(seed)));
}

// Negative, infinite and NaN volumes all become silence.
float finite_gain(float v) { return std::isfinite(v) ? std::max(v, 0.0f) : 0.0f; }

}  // namespace

InteractionSounds click_and_typing_sounds(const project_ns::Project& project) {
  const auto& style = project.presentation.sounds;
  InteractionSounds out;
  if (style.clicks)
    if (const auto* preset = sfx::find_preset(style.click_sound)) out.click = rendered(*preset, 1);
  if (style.typing)
    if (const auto* preset = sfx::find_preset(style.typing_sound))
      for (const std::uint32_t seed : {7u, 8u, 9u, 10u})
        out.typing.push_back(rendered(*preset, seed));
  return out;
}

std::vector<OneShot> interaction_one_shots(std::span<const clip::Clip* const> audible,
                                           const project_ns::Project& project,
                                           const InteractionSounds& sounds) {
  std::vector<OneShot> shots;
  if (!sounds.click && sounds.typing.empty()) return shots;
  const float style_volume = finite_gain(project.presentation.sounds.volume);
  for (const clip::Clip* c : audible) {
    if (c->track != clip::TrackKind::InteractionSounds) continue;
    const auto* media = project_ns::media_of(project, *c);
    if (!media || !media->input) continue;
    const auto log = input_log::input_log_cached(*media->input);
    if (!log) continue;
    const auto map = c->time_map();
    // Only the clip's own volume is capped, at 2: a clip at 3 with a style volume of 0.5 plays at
    // 1.
    const float gain = std::clamp(finite_gain(c->volume), 0.0f, 2.0f) * style_volume;
    const std::int64_t end = frames::add_sat(c->start.us, c->duration.us);
    // Where a moment of the recording lands on the timeline, if the clip shows it.
    auto placed = [&](std::int64_t recorded) -> std::optional<Time> {
      // Subtracting as doubles avoids the overflow two extreme 64-bit times could cause.
      const double offset =
          qm_core::model::timing::timeline_offset(map, double(recorded) - double(c->source_in.us));
      const std::int64_t at = frames::add_sat(c->start.us, frames::trunc_i64(offset));
      // The end is exclusive, so an event exactly on the cut between two adjoining clips isn't
      // placed by the earlier one.
      if (at < c->start.us || at >= end) return std::nullopt;
      return Time{at};
    };
    if (sounds.click)
      for (const auto& click : log->clicks)
        if (const auto at = placed(click.press)) shots.push_back(OneShot{sounds.click, *at, gain});
    // k counts every key in the log, including those outside the clip, so trimming the clip
    // doesn't change which variant a key press gets.
    if (!sounds.typing.empty())
      for (std::size_t k = 0; k < log->keys.size(); ++k)
        if (const auto at = placed(log->keys[k].t))
          shots.push_back(OneShot{sounds.typing[k % sounds.typing.size()], *at, gain * 0.8f});
  }
  return shots;
}

}  // namespace qm_engine::audio
