// Catalogue fields that a project still shows with their built-in sample copy, which an export
// should not carry.
#pragma once

#include <string>
#include <vector>

#include "qm/core/catalog/preset_entry.hpp"
#include "qm/core/model/project/project.hpp"

namespace qm_mcp::design_review {

// One line per field: the item's name, the field's label and the sample as JSON in
// parentheses ("Task card Tasks (\"Plan the sprint\")"). Identical uses of an item count once.
std::vector<std::string> sample_words(const qm_core::model::project::Project& project,
                                      const qm_core::catalog::presets::Catalogue& catalogue);
std::vector<std::string> sample_words(const qm_core::model::project::Project& project);

// A number whose sample must not stay: kind "number" or "number_list" under one of the names
// that carry facts (was, now, from, value, values, number).
bool is_sample_number(const qm_core::catalog::presets::PresetValue& value);

}  // namespace qm_mcp::design_review
