// Timeline markers: named points, or ranges, on the project's timeline.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::edit {
struct Change;
}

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

namespace qm_core::commands::marker::marker_add {

// The arguments of the `marker_add` edit command.
struct MarkerAdd {
  model::marker::MarkerKind kind = model::marker::MarkerKind::chapter;
  Time time{};
  std::string title{};
  std::optional<Time> range_end{};
  std::optional<std::string> color{};
  bool operator==(const MarkerAdd&) const = default;
};

const rec::RecordDesc& describe(const MarkerAdd*);

// One marker-added change with a new marker, or the invalid error that says what is wrong.
std::expected<std::vector<edit::Change>, edit::CoreError> marker_add(const MarkerAdd& args);

}  // namespace qm_core::commands::marker::marker_add
