/*
 * Gives a fresh version-4 UUID from `Uuid::random` on each call.
 */
#include "qm/core/ids/new_id.hpp"

namespace qm_core::ids {

rec::Uuid new_random_id() { return rec::Uuid::random(); }

}  // namespace qm_core::ids
