// A saved preset's variables as the layers they set keep them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::preset {

// How a variable's value text is read.
enum class VarKind : std::uint8_t {
  Text,
  Colour,
  Media,
  Number,
  Toggle,
  Choice,
};

// The layer field a variable drives.
enum class VarField : std::uint8_t {
  Text,
  Color,
  Stroke,
  Media,
  Size,
  Opacity,
  Radius,
  Blur,
  Visible,
  Font,
  Align,
};

struct VarBinding {
  std::string name;  // values are given by it
  std::string label;
  VarKind kind = VarKind::Text;
  VarField field = VarField::Text;
  std::string value;                          // always text, whatever the kind
  std::optional<std::uint16_t> max;           // the longest text
  std::optional<std::array<float, 2>> range;  // lowest and highest number
  std::vector<std::string> options;           // a choice's options

  bool operator==(const VarBinding&) const = default;
};

const rec::EnumDesc& describe(const VarKind*);
const rec::EnumDesc& describe(const VarField*);
const rec::RecordDesc& describe(const VarBinding*);

}  // namespace qm_core::model::preset
