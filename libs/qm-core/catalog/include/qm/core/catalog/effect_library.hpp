// The built-in clip effects: a file bundle of effect definitions named "<key>.qmtransition" or
// "<key>.qmeffect", looked up by key ("retouch").
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "qm/core/model/project/effects.hpp"

namespace qm_core::catalog {

using EffectTable = std::map<std::string, model::project::ProjectEffect, std::less<>>;

// The effects of a bundle by key. A text that does not read as one effect definition (white
// space may follow it, nothing else) is left out, and so is a name without either ending; when
// two names give one key, the later entry in name order wins.
EffectTable read_effect_library(std::string_view bundle);

// The library carried in the program, opened on first use.
const EffectTable& effect_library();

}  // namespace qm_core::catalog
