// Clip effects on the timeline: where an effect's span falls on a clip and the checks an
// Effect layer passes. Their limits are in model/clip_effect/limits.hpp.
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
#include "qm/core/model/clip_effect/limits.hpp"
#include "qm/core/model/clip_effect/settings.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/time.hpp"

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
