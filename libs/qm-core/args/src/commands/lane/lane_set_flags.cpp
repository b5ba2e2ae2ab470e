/*
 * Describes six records that each change one property of a lane: hidden, muted, solo, effects off,
 * collapsed and its name. All of them address the lane the same way, by track and lane_index, and
 * then carry a single new value. The descriptions are constant tables; the change to the lane
 * itself is not made here. The new value is a required field, so these records set a state and
 * don't toggle it: sending the same one twice asks for the same result.
 */
#include "qm/core/commands/lane/lane_set_flags.hpp"

namespace qm_core::commands::lane::lane_set_flags {

namespace rec = qm_core::rec;

namespace {
// Shared by all six records, so one edit changes the help text of each. The views point at string
// literals, which last for the whole run, so the tables can hold them. LaneSetLocked and
// LaneSetMix have their own copies of the first two texts.
constexpr std::string_view track_text = "Track of the lane.";
constexpr std::string_view lane_index_text = "Lane within the track.";
// Used by the five flags; the name has its own text. It doesn't say what true means, so that has
// to be clear from the field's name and the record's description.
constexpr std::string_view new_value_text = "New value.";
}  // namespace

const rec::RecordDesc& describe(const LaneSetHidden*) {
  using T = LaneSetHidden;
  // lane_index is marked defaulted while track is required, and the value used when it is left out
  // isn't part of this table.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::track>("track", rec::required, track_text),
      rec::field<&T::lane_index>("lane_index", rec::defaulted, lane_index_text),
      rec::field<&T::hidden>("hidden", rec::required, new_value_text),
  };
  static constexpr rec::RecordDesc desc{"LaneSetHidden", fields,
                                        "Hides or shows a lane on the canvas.",
                                        "qm_core::commands::lane::lane_set_flags::LaneSetHidden"};
  return desc;
}

const rec::RecordDesc& describe(const LaneSetMuted*) {
  using T = LaneSetMuted;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::track>("track", rec::required, track_text),
      rec::field<&T::lane_index>("lane_index", rec::defaulted, lane_index_text),
      rec::field<&T::muted>("muted", rec::required, new_value_text),
  };
  static constexpr rec::RecordDesc desc{"LaneSetMuted", fields, "Mutes or unmutes a lane's audio.",
                                        "qm_core::commands::lane::lane_set_flags::LaneSetMuted"};
  return desc;
}

// By its description, solo on one lane affects the others: with three lanes and only the second
// soloed, just the second is heard.
const rec::RecordDesc& describe(const LaneSetSolo*) {
  using T = LaneSetSolo;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::track>("track", rec::required, track_text),
      rec::field<&T::lane_index>("lane_index", rec::defaulted, lane_index_text),
      rec::field<&T::solo>("solo", rec::required, new_value_text),
  };
  static constexpr rec::RecordDesc desc{"LaneSetSolo", fields,
                                        "Solos a lane's audio (only soloed lanes play).",
                                        "qm_core::commands::lane::lane_set_flags::LaneSetSolo"};
  return desc;
}

// The flag is phrased in the negative: true switches the effects off and false brings them back.
// The clips keep their settings, which is what makes the way back possible.
const rec::RecordDesc& describe(const LaneSetEffectsOff*) {
  using T = LaneSetEffectsOff;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::track>("track", rec::required, track_text),
      rec::field<&T::lane_index>("lane_index", rec::defaulted, lane_index_text),
      rec::field<&T::effects_off>("effects_off", rec::required, new_value_text),
  };
  static constexpr rec::RecordDesc desc{
      "LaneSetEffectsOff", fields,
      "Switches a lane's clip effects off or back on (Lab effects, echo, glitch): they stay on "
      "its clips with their settings and aren't drawn while off. Colour grades aren't effects "
      "here.",
      "qm_core::commands::lane::lane_set_flags::LaneSetEffectsOff"};
  return desc;
}

const rec::RecordDesc& describe(const LaneSetCollapsed*) {
  using T = LaneSetCollapsed;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::track>("track", rec::required, track_text),
      rec::field<&T::lane_index>("lane_index", rec::defaulted, lane_index_text),
      rec::field<&T::collapsed>("collapsed", rec::required, new_value_text),
  };
  static constexpr rec::RecordDesc desc{
      "LaneSetCollapsed", fields, "Collapses or expands a lane in the timeline.",
      "qm_core::commands::lane::lane_set_flags::LaneSetCollapsed"};
  return desc;
}

// The name is required, so going back to the track's own name is asked for with an empty string,
// not by leaving the field out. An empty name is therefore a valid value and must not be rejected
// as missing.
const rec::RecordDesc& describe(const LaneRename*) {
  using T = LaneRename;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::track>("track", rec::required, track_text),
      rec::field<&T::lane_index>("lane_index", rec::defaulted, lane_index_text),
      rec::field<&T::name>("name", rec::required, "The new name."),
  };
  static constexpr rec::RecordDesc desc{
      "LaneRename", fields,
      "Names a layer (shown on its row in the timeline); an empty name goes back to the\n"
      "track's own.",
      "qm_core::commands::lane::lane_set_flags::LaneRename"};
  return desc;
}

}  // namespace qm_core::commands::lane::lane_set_flags
