// Motion tools a layer can carry: copies of itself each one step further, and another layer
// used as its matte.
#pragma once

#include <cstdint>

#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

// TEMPORARY: `MatteMode` belongs to the effect-graph model, which had not landed. Move it
// there (and include that header here) when it does.
namespace qm_core::model::effect_graph {

enum class MatteMode : std::uint8_t {
  Alpha,
  AlphaInverted,
  Luma,
  LumaInverted,
};

const rec::EnumDesc& describe(const MatteMode*);

}  // namespace qm_core::model::effect_graph

namespace qm_core::model::motion_tools {

enum class RepeaterOrder : std::uint8_t {
  Below,
  Above,
};

// The steps add up, and each offset turns with the copies, so an offset with a turn lays the
// copies on a circle or a spiral.
struct Repeater {
  float copies = 3;     // besides the layer; a fraction fades the last copy in
  float offset_x = 80;  // px at 1080p
  float offset_y = 0;
  float rotation = 0;  // degrees
  float scale = 1;
  float end_opacity = 1;  // the last copy's, against the layer's
  RepeaterOrder order = RepeaterOrder::Below;

  bool operator==(const Repeater&) const = default;
};

struct TrackMatte {
  ClipId source;
  effect_graph::MatteMode mode = effect_graph::MatteMode::Alpha;

  bool operator==(const TrackMatte&) const = default;
};

const rec::EnumDesc& describe(const RepeaterOrder*);
const rec::RecordDesc& describe(const Repeater*);
const rec::RecordDesc& describe(const TrackMatte*);

}  // namespace qm_core::model::motion_tools
