// The values of one application of a catalogue item: the caller's values checked against what
// the item declares, its defaults filling the rest.
#pragma once

#include <expected>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/edit/core_error.hpp"

namespace qm_core::catalog::presets {

// Every declared value of `entry`, given or defaulted: Invalid for a name the entry does not
// declare, a number outside its range (a `seconds` value is clamped instead), a text longer than
// its `max`, or an icon name the built-in set lacks. `given` is left as it is.
std::expected<JsonObject, edit::CoreError> resolve_preset_values(const PresetEntry& entry,
                                                                 const JsonObject& given);

// Takes out of `values` every key that names none of the entry's declared values.
void extract_undeclared_preset_values(const PresetEntry& entry, JsonObject& values);

}  // namespace qm_core::catalog::presets
