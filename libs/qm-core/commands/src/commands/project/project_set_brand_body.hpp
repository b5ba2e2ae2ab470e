// The brand kit settings: kit defaults filled into the presentation, and the brand colour rule.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "commands/body.hpp"
#include "qm/core/commands/project/project_set_brand.hpp"
#include "qm/core/model/project/presentation.hpp"

namespace qm_core::commands::project {

// Fills what the presentation has not set itself from a kit's defaults; whether it changed.
bool apply_kit_defaults(const model::brand::KitDefaults& defaults,
                        model::presentation::Presentation& presentation);
// "#RRGGBB" in upper case from a colour with any number of leading "#".
std::expected<std::string, edit::CoreError> hex_colour_normalise(std::string_view text);

}  // namespace qm_core::commands::project
