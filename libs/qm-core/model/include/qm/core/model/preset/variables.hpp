// What a saved preset's variable does to one layer: its field read as text, a value checked
// against the variable's kind, and a value written into the field.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/edit/core_error.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/preset_vars.hpp"

namespace qm_core::model::preset {

// "true", "yes", "on", "1" and "false", "no", "off", "0", trimmed and in any letter case.
std::optional<bool> parse_toggle(std::string_view text);

// The field's value now, as text; none when the layer has no such field.
std::optional<std::string> read_field(VarField field, const clip::Clip& clip);

// Invalid, naming the variable in double quotes, when `value` doesn't suit the kind and limits.
std::expected<void, edit::CoreError> check_value(std::string_view name, VarKind kind,
                                                 std::optional<std::uint16_t> max,
                                                 const std::optional<std::array<float, 2>>& range,
                                                 std::span<const std::string> options,
                                                 std::string_view value);

// Writes `value` into the field; a field the layer lacks, or a number that doesn't read, is
// left alone. `media` is the media item the value names (resolved by the caller).
void write_field(clip::Clip& clip, VarField field, std::string_view value,
                 const std::optional<MediaId>& media);

}  // namespace qm_core::model::preset
