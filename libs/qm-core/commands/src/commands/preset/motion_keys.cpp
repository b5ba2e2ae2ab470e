/*
 * Turns short tables of times and values into key lists, key lists into JSON key objects, and JSON
 * arguments into typed commands. The table builders produce plain keys in doubles, and the two
 * entry functions then fix each time to a whole microsecond and write the values through one
 * shared key builder. A separate path reads a preset step's JSON keys as keyframes and writes one
 * command per property track. Failures travel back as error values, and wherever a list is being
 * built the first failure replaces the whole list.
 */
#include "commands/preset/motion.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "qm/core/time/saturating.hpp"
#include "qm/core/commands/clip/keyframes.hpp"

namespace qm_core::commands::preset::motion {

namespace {

// `value` turns a table entry into the key's value, which is all that differs between the three
// public variants. With a start of 1000000 and an end of 1600000, the fraction 0.15 gives the time
// 1090000.
template <class Value>
std::vector<MotionPresetKey> keys_from_fractions(std::span<const double> fractions,
                                                 std::span<const double> table, double start,
                                                 double end, Value value) {
  std::vector<MotionPresetKey> keys;
  // Stopping at the shorter table keeps both index reads in range; an empty table gives no keys.
  const std::size_t n = std::min(fractions.size(), table.size());
  keys.reserve(n);
  for (std::size_t k = 0; k < n; ++k)
    keys.push_back({start + (end - start) * fractions[k], value(table[k]), "ease_in_out"});
  return keys;
}

// Both entry functions build their keys here, so they agree on the three field names and on null
// for a value that is not finite.
nlohmann::json key_object(std::int64_t time, double value, nlohmann::json easing) {
  nlohmann::json key = nlohmann::json::object();
  key["time"] = time;
  key["value"] = number_or_null(value);
  key["easing"] = std::move(easing);
  return key;
}

}  // namespace

std::vector<MotionPresetKey> keys_from_fractions_minus(std::span<const double> fractions,
                                                       std::span<const double> offsets,
                                                       double start, double end, double base) {
  return keys_from_fractions(fractions, offsets, start, end, [base](double o) { return base - o; });
}

std::vector<MotionPresetKey> keys_from_fractions_times(std::span<const double> fractions,
                                                       std::span<const double> factors,
                                                       double start, double end, double base) {
  return keys_from_fractions(fractions, factors, start, end, [base](double f) { return f * base; });
}

std::vector<MotionPresetKey> keys_from_fractions_plus(std::span<const double> fractions,
                                                      std::span<const double> offsets, double start,
                                                      double end, double base) {
  return keys_from_fractions(fractions, offsets, start, end, [base](double o) { return base + o; });
}

// `last` is left out, unlike in `shake_keys`. From 0 to 1000000 with an amplitude of 1, step 1
// falls at 200000 with 0.2 and step 2 at 400000 with 1.
std::vector<MotionPresetKey> wiggle_keys(std::int32_t first, std::int32_t last, double start,
                                         double end, double amplitude) {
  std::vector<MotionPresetKey> keys;
  for (std::int64_t i = first; i < last; ++i) {
    const double at = start + (end - start) * 0.2 * static_cast<double>(i);
    keys.push_back({at, i % 2 == 0 ? amplitude : 0.2 * amplitude, "linear"});
  }
  return keys;
}

std::vector<MotionPresetKey> shake_keys(double v, double b, double t0, double t1,
                                        std::int32_t first, std::int32_t last) {
  std::vector<MotionPresetKey> keys;
  // The counter is wider than the bounds: with an inclusive `last` at the 32-bit maximum, a 32-bit
  // counter would overflow before the loop could end.
  for (std::int64_t i = first; i <= last; ++i) {
    const double f = static_cast<double>(i) / 6.0;
    double value = v;
    // Steps 0 and 6 are left at v so that the swing begins and ends exactly at rest; by the
    // formula alone step 0 would give v − b. With v 0 and b 6, the steps run 0, 5, −4, 3, −2, 1,
    // 0.
    if (i != 0 && i != 6) value = i % 2 != 0 ? v + (1.0 - f) * b : v - (1.0 - f) * b;
    keys.push_back({t0 + f * (t1 - t0), value, "ease_in_out"});
  }
  return keys;
}

std::vector<nlohmann::json> keyframe_entries(std::span<const MotionPresetKey> keys) {
  std::vector<nlohmann::json> out;
  out.reserve(keys.size());
  for (const MotionPresetKey& k : keys)
    out.push_back(key_object(time::trunc_saturating(k.time), k.value, k.easing));
  return out;
}

std::vector<nlohmann::json> blended_keyframe_entries(std::span<const MoveKey> keys,
                                                     std::string_view property,
                                                     const model::clip::Transform& base,
                                                     double amount, double duration) {
  // Stays empty for a property not listed below, and its keys then keep their values whatever the
  // amount. Scale and blur blend toward fixed neutral values, not toward the layer's own.
  std::optional<double> rest;
  if (property == "x")
    rest = base.x;
  else if (property == "y")
    rest = base.y;
  else if (property == "opacity")
    rest = base.opacity;
  else if (property == "rotation")
    rest = base.rotation;
  else if (property == "rotate_x")
    rest = base.rotate_x;
  else if (property == "rotate_y")
    rest = base.rotate_y;
  else if (property == "scale")
    rest = 1.0;
  else if (property == "blur")
    rest = 0.0;
  // A negative or NaN length would leave the time clamp without a range: it holds at 0.
  const double end = duration > 0 ? duration : 0.0;
  std::vector<nlohmann::json> out;
  out.reserve(keys.size());
  for (const MoveKey& k : keys) {
    const double t = k.time < 0 ? 0.0 : (k.time > end ? end : k.time);
    // An amount of 1 keeps the move's value and 0 gives the resting one. For scale, a key of 1.2
    // at amount 0.5 becomes 0.5 × 1.2 + 0.5 × 1 = 1.1.
    const double v = rest ? amount * k.value + (1.0 - amount) * *rest : k.value;
    out.push_back(key_object(time::round_saturating(t), v, k.easing));
  }
  return out;
}

std::expected<std::vector<model::animation::Keyframe>, rec::ReadError> step_keyframes(
    const nlohmann::json& step, std::span<const nlohmann::json> keys) {
  const auto at = step.is_object() ? step.find("property") : step.end();
  const nlohmann::json property = at != step.end() ? *at : nlohmann::json(nullptr);
  std::vector<model::animation::Keyframe> out;
  out.reserve(keys.size());
  for (const nlohmann::json& key : keys) {
    nlohmann::json k = key;
    // The step's property overwrites one the key may carry itself. The work is done on a copy, as
    // the caller's keys are read-only, and a key that is not an object goes to the reader
    // unchanged.
    if (k.is_object()) k["property"] = property;
    auto read = rec::from_tree<model::animation::Keyframe>(std::move(k));
    if (!read) return std::unexpected(std::move(read.error()));
    out.push_back(std::move(*read));
  }
  return out;
}

// No tracks gives an empty list, not an error.
Calls track_keyframe_calls(std::span<const model::clip::Clip> targets,
                           std::span<const PresetTrack> tracks) {
  nlohmann::json ids = nlohmann::json::array();
  for (const model::clip::Clip& c : targets) ids.push_back(c.id.to_string());
  std::vector<CommandCall> out;
  out.reserve(tracks.size());
  for (const PresetTrack& t : tracks) {
    nlohmann::json keys = nlohmann::json::array();
    for (const model::animation::Keyframe& k : t.keys) keys.push_back(rec::to_tree(k));
    // The id list is copied into each call because the next track needs it again, while the keys
    // belong to this track alone and can be moved.
    auto call = call_from_parts<commands::clip::keyframes::KeyframeSet>(
        nlohmann::json{{"clip_ids", ids}, {"property", t.property}, {"keys", std::move(keys)}});
    if (!call) return std::unexpected(std::move(call.error()));
    out.push_back(std::move(*call));
  }
  return out;
}

// Wraps name and arguments in the object form a command is read from, so the command is picked at
// run time by its name; the template in the header picks it by record type.
OneCall call_from_parts(std::string_view name, nlohmann::json args) {
  nlohmann::json value = nlohmann::json::object();
  value["command"] = std::string(name);
  value["args"] = std::move(args);
  auto call = CommandCall::from_value(std::move(value));
  if (!call)
    return std::unexpected(
        edit::CoreError::invalid(std::string(name) + ": " + call.error().message));
  return std::move(*call);
}

// Takes the list by value so that commands and errors can be moved out of it. Commands ahead of a
// failed one are dropped with it, so a caller never gets part of a look.
Calls collect(std::vector<OneCall> built) {
  std::vector<CommandCall> calls;
  calls.reserve(built.size());
  for (OneCall& c : built) {
    if (!c) return std::unexpected(std::move(c.error()));
    calls.push_back(std::move(*c));
  }
  return calls;
}

// Infinity and NaN have no JSON number form, so null is put in the tree at once, and a reader of
// the tree sees the same as a reader of its text.
nlohmann::json number_or_null(double v) {
  return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

nlohmann::json easing_value(std::string_view name) { return nlohmann::json(std::string(name)); }

}  // namespace qm_core::commands::preset::motion
