/*
 * Orders track kinds by their display names rather than by enum value.
 */
#include "qm/core/logic/track_name_order.hpp"

namespace qm_core::logic {

bool display_name_less(model::clip::TrackKind a, model::clip::TrackKind b) {
  return model::clip::display_name(a) < model::clip::display_name(b);
}

}  // namespace qm_core::logic
