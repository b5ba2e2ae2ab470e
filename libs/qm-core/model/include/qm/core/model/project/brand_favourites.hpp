// The picks a brand kit's favourites hand the tools: sound picks count only when the kit uses
// favourite music and sounds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/project/brand.hpp"

namespace qm_core::model::brand {

// Whether a favourite id is a music or sound-effect pick ("music:" or "sfx:", exact case).
bool is_sound_favourite(std::string_view id);
// The kit's favourites in its order, the sound picks left out unless the kit uses them.
std::vector<std::string> brand_favourites_in_use(const Brand& brand);

}  // namespace qm_core::model::brand
