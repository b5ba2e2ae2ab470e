// Timeline markers: named points, or ranges, on the project's timeline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::model::marker {

// What a marker means; chapters become MP4 chapters on export.
enum class MarkerKind : std::uint8_t { chapter, note, todo };

struct Marker {
  MarkerId id{};
  MarkerKind kind = MarkerKind::chapter;
  Time time{};
  std::optional<Time> range_end{};  // the end of the marked range, when it covers one
  std::string title{};
  std::optional<std::string> color{};  // "#RRGGBB"; none: the neutral marker colour
  bool operator==(const Marker&) const = default;
};

const rec::EnumDesc& describe(const MarkerKind*);
const rec::RecordDesc& describe(const Marker*);

}  // namespace qm_core::model::marker
