// The outline of a path shape between two keyed outlines. Paths of the same structure are
// interpolated number by number, so curves stay curves; others are flattened, resampled to
// 64-point rings, turned onto each other where that fits best, and interpolated point by point.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/path_geom.hpp"

namespace qm_core::model::path_morph {

// A command letter, or a number when `command` is 0.
struct Token {
  char command = 0;
  float number = 0;
  bool operator==(const Token&) const = default;
};

// The commands and numbers of path data; none when it holds anything else.
std::optional<std::vector<Token>> tokens(std::string_view data);

inline constexpr std::size_t kRingPoints = 64;

// 64 points evenly spaced along the contour (a closed one not repeating its start).
std::vector<path_geom::Point> resample(const path_geom::FlatPath& contour);

// Path data at progress t (clamped to 0..1) from `from` to `to`. Never fails.
std::string morph(std::string_view from, std::string_view to, float t);

}  // namespace qm_core::model::path_morph
