// Path text replayed into a cairo context, shared by the drawings that rasterise with cairo.
#pragma once

#include <cairo.h>

#include <string_view>

namespace qm_engine::sprite {

// Normalised path text (absolute M L C Q A Z, as `normalize_path` writes it) appended to the
// context's current path; stops quietly at the first command it can't read.
void replay_path(cairo_t* cr, std::string_view normalized);

}  // namespace qm_engine::sprite
