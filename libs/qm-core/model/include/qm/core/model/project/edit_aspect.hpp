// The kinds of change an edit can make, as protections keep them and edit scopes allow them.
#pragma once

#include <cstdint>

#include "qm/core/rec/forms.hpp"

namespace qm_core::model::project {

// The order is significant: sets of aspects sort in it and messages list them in it.
enum class EditAspect : std::uint8_t {
  text,
  timing,
  geometry,
  style,
  brand,
  animation,
  media,
  audio,
  structure,
  project,
};

const rec::EnumDesc& describe(const EditAspect*);

}  // namespace qm_core::model::project
