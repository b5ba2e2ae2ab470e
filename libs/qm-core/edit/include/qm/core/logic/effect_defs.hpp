// Clip effects on the timeline: their limits, where an effect's span falls on a clip, the
// checks an Effect layer passes, and the per-thread context from which the values of an effect
// being drawn read its controls and its clip's measures.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/effect_layer.hpp"
#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip_effect {

inline constexpr std::size_t MAX_CONTROLS = 8;
// The longest an Effect layer playing a heavy effect may run.
inline constexpr Time HEAVY_MAX = Time::from_us(3000000);
inline constexpr Time MIN_CYCLE = Time::from_us(100000);
inline constexpr Time MAX_CYCLE = Time::from_us(10000000);
inline constexpr std::size_t MAX_CONTROL_ID_BYTES = 32;
inline constexpr std::size_t MAX_CONTROL_LABEL_CHARS = 40;
inline constexpr std::size_t MAX_CONTROL_KEYS = 256;
inline constexpr std::size_t BIND_SLOTS = 8;  // one per `BindSource`, in its order

// What the values of the effect being drawn read: the clip's measures by `BindSource` slot,
// where the keys of cycling values are read (in the keys' own units), and the controls' current
// values with their ids, position for position.
struct EffectContext {
  std::array<std::optional<float>, BIND_SLOTS> binds{};
  float cycle_time = 0;
  std::vector<float> control_values{};  // at most MAX_CONTROLS are looked at
  std::vector<std::string> control_ids{};
};

// Installs a context on this thread for its lifetime and puts the previous one back after, so
// nested draws restore the outer effect's values.
class EffectContextScope {
 public:
  explicit EffectContextScope(EffectContext context);
  ~EffectContextScope();
  EffectContextScope(const EffectContextScope&) = delete;
  EffectContextScope& operator=(const EffectContextScope&) = delete;

 private:
  EffectContext context_;
  const EffectContext* previous_;
};

// The context installed on this thread, or null outside a draw.
const EffectContext* current_effect_context();

// The current value of the control with this id (the first equal id, byte for byte, among the
// first MAX_CONTROLS); none outside a draw or when no such control is there.
std::optional<float> control_value(std::string_view id);

}  // namespace qm_core::model::clip_effect

namespace qm_core::logic {

using model::project::ProjectEffect;

// Where an effect dropped on `clip` plays, by its span: (start, length). `at` places the
// `length` span; the length never passes the clip's.
std::pair<Time, Time> effect_span_on_clip(const ProjectEffect& effect,
                                          const model::clip::Clip& clip, std::optional<Time> at);

// The checks an Effect layer of `effect` passes, in order: its subject, its version, its
// length for a heavy effect, its target, then each control setting.
std::expected<void, edit::CoreError> check_effect_layer(
    const model::project::Project& project, const ProjectEffect& effect, std::uint8_t version,
    const model::clip::EffectTarget& target, Time length,
    std::span<const model::clip::ControlSetting> controls,
    const model::clip::EffectSubject& subject);

// The project's effect with this id: NotFound ("effect") when none, Invalid when it is a
// transition rather than a clip effect.
std::expected<const ProjectEffect*, edit::CoreError> find_clip_effect(
    const model::project::Project& project, const EffectId& id);

// start + length, or the range error of a new clip whose end would pass the 64-bit range.
std::expected<Time, edit::CoreError> checked_end(Time start, Time length);

// The lane order with `lane` put just under the lowest Titles or Captions lane (on top when
// there is none).
std::vector<model::timeline::LaneKey> insert_under_text_lanes(
    std::vector<model::timeline::LaneKey> order, model::timeline::LaneKey lane);

}  // namespace qm_core::logic
