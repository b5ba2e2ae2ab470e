// Track kinds in the order of their display names.
#pragma once

#include "qm/core/model/clip/kinds.hpp"

namespace qm_core::logic {

// Track kinds by display name, byte by byte (a prefix first).
bool display_name_less(model::clip::TrackKind a, model::clip::TrackKind b);

}  // namespace qm_core::logic
