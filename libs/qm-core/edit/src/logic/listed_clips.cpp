/*
 * Holds the refusal `modify_listed_clips` returns before any look-up.
 */
#include "logic/listed_clips.hpp"

namespace qm_core::logic {

edit::CoreError empty_clip_ids_error() {
  return edit::CoreError::invalid("clip_ids must list at least one item");
}

}  // namespace qm_core::logic
