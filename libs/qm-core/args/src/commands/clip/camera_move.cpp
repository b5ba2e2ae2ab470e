/*
 * Describes the ready-made camera moves and the command that adds one. The move chosen decides
 * which other arguments matter: split works on a group of layers, the rest need just a time. Both
 * lookups return static data, and the pointer type chooses between them.
 */
#include "qm/core/commands/clip/camera_move.hpp"

namespace qm_core::commands::clip::camera_move {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const CameraMove*) {
  // The names are what callers write for move, and the split entry is also named in the help of
  // group_id and spacing below, so renaming it means changing those texts as well.
  static constexpr rec::EnumValue values[] = {
      {"push_in", "Moves in, slowly at both ends."},
      {"orbit", "Turns round what's on screen, side to side."},
      {"drift", "A small, slow sway, for a calm shot."},
      {"split", "A group's layers come apart in depth as the camera turns to show them."},
      {"fly_past", "Travels past everything, from far to near."},
  };
  static constexpr auto desc =
      rec::enum_desc<CameraMove>("CameraMove", values, "Which camera move.",
                                 "qm_core::commands::clip::camera_move::CameraMove");
  return desc;
}

const rec::RecordDesc& describe(const CameraMoveAdd*) {
  using T = CameraMoveAdd;
  // group_id is needed for split but flagged optional, because the flags can't depend on the move
  // chosen. spacing is the step between neighbouring layers, not the whole depth: at the default
  // 160, a group of four layers spans three steps, 480 px from first to last.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::move>("move", rec::required, "The move."),
      rec::field<&T::start>("start", rec::required, "When it starts."),
      rec::field<&T::duration>("duration", rec::defaulted, "How long it takes (default 3 s)."),
      rec::field<&T::group_id>("group_id", rec::optional_defaulted,
                               "The group `split` spreads apart (needed for it)."),
      rec::field<&T::spacing>(
          "spacing", rec::optional_defaulted,
          "`split`: px at 1080p between one layer and the next one down (default 160)."),
  };
  static constexpr rec::RecordDesc desc{
      "CameraMoveAdd", fields,
      "Adds a camera move: a camera clip with its keys (and, for `split`, depth keys on the\n"
      "group's layers), in one undo step.",
      "qm_core::commands::clip::camera_move::CameraMoveAdd"};
  return desc;
}

}  // namespace qm_core::commands::clip::camera_move
