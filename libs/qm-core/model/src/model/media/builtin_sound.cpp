/*
 * Tells built-in sounds by prefix alone; matching is case-sensitive.
 */
#include "qm/core/model/media/builtin_sound.hpp"

namespace qm_core::model::media {

bool is_builtin_sound(std::string_view reference) {
  return reference.starts_with("music:") || reference.starts_with("sfx:");
}

}  // namespace qm_core::model::media
