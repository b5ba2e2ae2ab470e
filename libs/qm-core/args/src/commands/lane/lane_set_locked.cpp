/*
 * Describes the record that locks or unlocks one lane, as a constant table found through describe.
 */
#include "qm/core/commands/lane/lane_set_locked.hpp"

namespace qm_core::commands::lane::lane_set_locked {

namespace rec = qm_core::rec;

// The target state is sent, not a toggle. The rule that locked lanes reject edits is only stated
// here as text; the edit commands have to keep it.
const rec::RecordDesc& describe(const LaneSetLocked*) {
  using T = LaneSetLocked;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::track>("track", rec::required, "Track of the lane."),
      rec::field<&T::lane_index>("lane_index", rec::defaulted, "Lane within the track."),
      rec::field<&T::locked>("locked", rec::required, "Lock (true) or unlock (false)."),
  };
  static constexpr rec::RecordDesc desc{
      "LaneSetLocked", fields, "Locks or unlocks a lane. Locked lanes reject edits to their clips.",
      "qm_core::commands::lane::lane_set_locked::LaneSetLocked"};
  return desc;
}

}  // namespace qm_core::commands::lane::lane_set_locked
