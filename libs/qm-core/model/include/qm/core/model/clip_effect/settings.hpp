// A clip effect's own settings and controls, how layer values follow those controls and the
// clip, and where the picture of a `clip` or `subject` layer comes from in time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/model/clip_effect/clip_effect.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::clip_effect {

// Which kind of effect a file holds.
enum class EffectKind : std::uint8_t { transition, clip };

enum class EffectNeeds : std::uint8_t { none, person, subject };

// What a subject layer draws.
enum class SubjectFill : std::uint8_t { picture, matte };

enum class CostClass : std::uint8_t { light, heavy };

enum class EffectBounds : std::uint8_t { canvas, clip };

enum class ControlKind : std::uint8_t { number, toggle };

enum class ControlMode : std::uint8_t { multiply, replace, add };

// The order is also the slot order of the effect context's measures.
enum class BindSource : std::uint8_t {
  face_center_x,
  face_center_y,
  face_size,
  subject_center_x,
  subject_center_y,
  subject_width,
  subject_height,
  subject_top,
};

struct EffectControl {
  std::string id;
  std::string label;
  ControlKind kind = ControlKind::number;
  float min = 0;
  float max = 1;
  float default_value = 1;  // "default"

  bool operator==(const EffectControl&) const = default;
};

// An effect of kind `clip` without settings behaves as if it held these defaults.
struct ClipEffectSettings {
  EffectSpan span = EffectSpan::Whole;
  std::optional<Time> cycle;
  EffectNeeds needs = EffectNeeds::none;
  CostClass cost_class = CostClass::heavy;  // "class"; heavy until measured
  EffectBounds bounds = EffectBounds::canvas;
  std::vector<EffectControl> controls;

  // Whether a control has this id (byte for byte) and the position of the first that does;
  // (false, number of controls) when none (model/src/model/clip_effect/clip_effect.cpp).
  std::pair<bool, std::size_t> control_index(std::string_view id) const;
  // The first broken rule: the cycle range, the number of controls, then each control's id,
  // label and range (model/src/model/clip_effect/settings.cpp; the limits in limits.hpp).
  std::expected<void, edit::CoreError> check() const;

  bool operator==(const ClipEffectSettings&) const = default;
};

// A layer value driven by one of the effect's controls.
struct ControlUse {
  std::string id;
  ControlMode mode = ControlMode::multiply;

  bool operator==(const ControlUse&) const = default;
};

// Its keys stand in the layer kind's own object.
struct ClipTime {
  std::int64_t offset = 0;  // µs before now, −2 s … 0
  std::optional<float> hold;

  // Invalid "<name>: a time offset goes from −2 s to 0" or "<name>: hold sits at 0–1"
  // (model/src/model/clip_effect/clip_effect.cpp).
  std::expected<void, edit::CoreError> check(std::string_view layer_name) const;

  bool operator==(const ClipTime&) const = default;
};

const rec::EnumDesc& describe(const EffectKind*);
const rec::EnumDesc& describe(const EffectNeeds*);
const rec::EnumDesc& describe(const SubjectFill*);
const rec::EnumDesc& describe(const CostClass*);
const rec::EnumDesc& describe(const EffectBounds*);
const rec::EnumDesc& describe(const ControlKind*);
const rec::EnumDesc& describe(const ControlMode*);
const rec::EnumDesc& describe(const BindSource*);
const rec::RecordDesc& describe(const EffectControl*);
const rec::RecordDesc& describe(const ClipEffectSettings*);
const rec::RecordDesc& describe(const ControlUse*);
const rec::RecordDesc& describe(const ClipTime*);

}  // namespace qm_core::model::clip_effect
