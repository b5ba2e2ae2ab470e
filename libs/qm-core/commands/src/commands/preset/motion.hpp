// Motion presets as edit commands: camera moves over a picture, focus looks, entrances, exits
// and emphasis, and blur ramps. Each builder reads a copy of one layer and returns the ordered
// commands that give it the look; none changes a project. The key helpers turn the presets'
// short tables into the key objects of `keyframe_set`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::preset::motion {

using Calls = std::expected<std::vector<CommandCall>, edit::CoreError>;
using OneCall = std::expected<CommandCall, edit::CoreError>;

// One key of a preset's table: time in microseconds, value in the property's unit, and the
// name of the easing towards the next key.
struct MotionPresetKey {
  double time = 0;
  double value = 0;
  std::string easing;
  bool operator==(const MotionPresetKey&) const = default;
};

// A key whose easing is already its JSON value (a name, or a spring with its bounce).
struct MoveKey {
  double time = 0;
  double value = 0;
  nlohmann::json easing;
};

// Keys at start + (end − start) × fraction, paired with the table entry by position (the
// shorter list ends the pairing), all "ease_in_out": base − offset, factor × base, base + offset.
std::vector<MotionPresetKey> keys_from_fractions_minus(std::span<const double> fractions,
                                                       std::span<const double> offsets,
                                                       double start, double end, double base);
std::vector<MotionPresetKey> keys_from_fractions_times(std::span<const double> fractions,
                                                       std::span<const double> factors,
                                                       double start, double end, double base);
std::vector<MotionPresetKey> keys_from_fractions_plus(std::span<const double> fractions,
                                                      std::span<const double> offsets, double start,
                                                      double end, double base);

// Keys a fifth of the span apart for i in [first, last): the amplitude on even i, a fifth of
// it on odd i, "linear".
std::vector<MotionPresetKey> wiggle_keys(std::int32_t first, std::int32_t last, double start,
                                         double end, double amplitude);

// A decaying swing around v for the steps first..last (inclusive) of six: time t0 + i/6 of the
// span, v ± (1 − i/6) × b alternating, v itself at 0 and 6, "ease_in_out".
std::vector<MotionPresetKey> shake_keys(double v, double b, double t0, double t1,
                                        std::int32_t first, std::int32_t last);

// The keys of one step of a preset, each read as a keyframe of the step's "property" (null when
// the step has none, so that such keys don't read); the first key that doesn't read ends the
// step with its error.
std::expected<std::vector<model::animation::Keyframe>, rec::ReadError> step_keyframes(
    const nlohmann::json& step, std::span<const nlohmann::json> keys);

// One property's keys of a preset.
struct PresetTrack {
  std::string property;
  std::vector<model::animation::Keyframe> keys;
};
// One `keyframe_set` per track, in track order, for every target clip at once; the first call
// that doesn't build ends the list with its error.
Calls track_keyframe_calls(std::span<const model::clip::Clip> targets,
                           std::span<const PresetTrack> tracks);

// Key objects {"time", "value", "easing"}: the time truncated to a whole microsecond, a
// non-finite value as null.
std::vector<nlohmann::json> keyframe_entries(std::span<const MotionPresetKey> keys);

// Key objects blended by `amount` toward the target's base value of `property` (x, y, opacity,
// rotation, rotate_x, rotate_y from `base`; scale 1; blur 0; others unblended), each time held
// within 0..duration and rounded half away from zero.
std::vector<nlohmann::json> blended_keyframe_entries(std::span<const MoveKey> keys,
                                                     std::string_view property,
                                                     const model::clip::Transform& base,
                                                     double amount, double duration);

// The command named `name` with the argument object `args`; a mismatch with the command's
// record is `Invalid` "<name>: <reader message>".
OneCall call_from_parts(std::string_view name, nlohmann::json args);
// The same for the command that takes `Record`.
template <class Record>
OneCall call_from_parts(nlohmann::json args) {
  auto call = CommandCall::from_args<Record>(std::move(args));
  if (!call)
    return std::unexpected(edit::CoreError::invalid(std::string(CommandCall::name_of<Record>()) +
                                                    ": " + call.error().message));
  return std::move(*call);
}

// The built commands in order, or the first one's error.
Calls collect(std::vector<OneCall> built);

// A JSON number, or null for a value that is not finite.
nlohmann::json number_or_null(double v);

// The easing name as its JSON value.
nlohmann::json easing_value(std::string_view name);

// Camera moves over one picture or video layer ("slow_push", "orbit", ... "graze_tour"): the
// media-shot record and a motion reset, then the move's own keys and expressions, every value
// blended toward the layer's placement before any earlier shot by `strength`.
Calls camera_move_calls(std::string_view kind, const model::clip::Clip& clip, float strength);

// Depth-of-field looks: "spotlight", "miniature", "follow_click", "macro_band".
Calls focus_look_calls(std::string_view look, const model::clip::Clip& clip);
OneCall set_focus_call(const model::clip::Clip& clip, nlohmann::json args);

// Entrances, exits and emphasis ("entrance" / "exit" / "emphasis" and an item name such as
// "Slide up"): one `keyframe_set` per animated property. `at` (timeline time) places an
// emphasis; `length` is the asked-for duration.
Calls in_out_calls(std::string_view kind, std::string_view name, const model::clip::Clip& clip,
                   Time at, std::optional<Time> length);

// Blur ramps: "sweep", "ramp", "reveal". The animated ones start at `at` when it fits inside the
// clip and last `length` (1.2 s when none).
Calls blur_ramp_calls(std::string_view name, const model::clip::Clip& clip, Time at,
                      std::optional<Time> length);

}  // namespace qm_core::commands::preset::motion
