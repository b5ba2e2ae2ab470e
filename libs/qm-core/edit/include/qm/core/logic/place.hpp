// Where a new clip goes, and the colour texts the adding commands accept.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/edit/change.hpp"
#include "qm/core/edit/core_error.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/model/project/timeline.hpp"

namespace qm_core::logic {

// One clip-added change with the clip on the lowest free lane above every clip of its track
// that overlaps it (skipping locked lanes). Invalid "start must be ≥ 0 and duration positive"
// for a bad span; an end past the 64-bit range is refused as a range error.
std::expected<edit::ChangeList, edit::CoreError> place_new_clip(
    const model::project::Project& project, model::clip::Clip clip);

// "#" and 6 hex digits (8 with `alpha`), the "#" optional, as "#" and upper-case digits.
std::expected<std::string, edit::CoreError> parse_hex_colour(std::string_view text, bool alpha);

// The trimmed text (or the default when missing or blank), unchanged, when it is "#" and 6 or 8
// hex digits.
std::expected<std::string, edit::CoreError> recipe_colour(std::optional<std::string_view> text,
                                                          std::string_view fallback);

// Position in `stack` of the clip's lane; the first match wins.
std::optional<std::size_t> lane_position(std::span<const model::timeline::LaneKey> stack,
                                         const model::clip::Clip& clip);

}  // namespace qm_core::logic
