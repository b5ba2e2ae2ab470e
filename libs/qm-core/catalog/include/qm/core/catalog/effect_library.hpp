// The built-in clip effects: a file bundle of effect definitions named "<key>.qmtransition" or
// "<key>.qmeffect", looked up by key ("retouch").
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "qm/core/catalog/packed_files.hpp"
#include "qm/core/model/project/effects.hpp"

namespace qm_core::catalog {

using EffectTable = std::map<std::string, model::project::ProjectEffect, std::less<>>;

// The effects of named files by key: the name with its ".qmtransition" endings taken off, then its
// ".qmeffect" endings (a name with neither is its own key). A text that does not read as one effect
// definition (white space may follow it, nothing else) is left out; when two names give one key,
// the later entry in name order wins. The files' texts are used up.
EffectTable effect_table_from_files(PackedFiles files);

// The effects of a bundle of such files.
EffectTable read_effect_library(std::string_view bundle);

// The library carried in the program, opened on first use.
const EffectTable& effect_library();

}  // namespace qm_core::catalog
