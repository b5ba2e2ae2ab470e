// A fresh id for something new.
#pragma once

#include "qm/core/rec/uuid.hpp"

namespace qm_core::ids {

// A fresh random version-4 UUID, the value of every typed id of something new.
rec::Uuid new_random_id();

}  // namespace qm_core::ids
