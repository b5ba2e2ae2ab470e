// The checklist recipe: a list card of ticked, staggered, numbered, ranked, timed, progress,
// side-panel or pros-and-cons rows.
#pragma once

#include "commands/recipe/builder.hpp"

namespace qm_core::commands::recipe {

// Seconds between two rows' entrances: the build's time shared by the rows, 0.4..1.2 s.
float checklist_row_step(float duration, std::size_t rows);

void build_checklist(RecipeBuilder& b, const RecipeAdd& args);

}  // namespace qm_core::commands::recipe
