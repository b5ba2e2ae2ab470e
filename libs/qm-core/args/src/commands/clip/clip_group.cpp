/*
 * Describes the commands that make, fill, leave, undo and rename clip groups, set how they resize
 * and spread their layers in depth. Groups nest, so an id can stand for the outermost group or a
 * sub-group, and the field help says which is meant. Creating, adding and taking out work on
 * listed clips; undoing a group or changing its settings works on the group's id.
 */
#include "qm/core/commands/clip/clip_group.hpp"

namespace qm_core::commands::clip::clip_group {

namespace rec = qm_core::rec;
using rec::optional_defaulted;
using rec::required;

const rec::RecordDesc& describe(const ClipGroupCreate*) {
  using T = ClipGroupCreate;
  // Naming `into` lowers the minimum from two clips to one. Without it the result depends on what
  // the clips share: clips all in sub-group B of group A become a sub-group of B, the innermost,
  // while clips from A and an unrelated group leave both for a new one.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required,
                               "Clips to group (two or more; one is enough with `into`)."),
      rec::field<&T::name>("name", optional_defaulted, "The group's name."),
      rec::field<&T::into>(
          "into", optional_defaulted,
          "Make it a sub-group inside this group or sub-group (default: the innermost one\n"
          "all the clips share, if any)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupCreate", fields,
      "Groups clips: they move, select and edit as one, and the timeline shows them as\n"
      "one row until opened. Groups nest like folders: clips that are all in one group (or\n"
      "sub-group) become a sub-group inside it — or inside `into`, a group or sub-group\n"
      "they're all in. Clips from different groups move to a new group of their own.",
      "qm_core::commands::clip::clip_group::ClipGroupCreate"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroupAdd*) {
  using T = ClipGroupAdd;
  // `group_id` is the outermost id, so a sub-group can't be picked as the target; the clips join
  // the top level even when the group has sub-groups.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", required, "Clips to put in."),
      rec::field<&T::group_id>("group_id", required, "The group (its outermost id)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupAdd", fields,
      "Puts clips into an existing group (a compound clip): titles, shapes and pictures, and\n"
      "sound effects and music too, so the group carries its own sound when it moves, is\n"
      "saved for reuse or is copied. They join the group itself, not a sub-group.",
      "qm_core::commands::clip::clip_group::ClipGroupAdd"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroupLeave*) {
  // No group id is asked for, since each clip leaves the group it is in. Taking two clips out of
  // five leaves a group of three.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipGroupLeave::clip_ids>("clip_ids", required, "Clips to take out."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupLeave", fields,
      "Takes clips out of their group (dragging one out of the group's row, like out of a\n"
      "compound clip): each becomes a loose layer again; the rest of the group stays.",
      "qm_core::commands::clip::clip_group::ClipGroupLeave"};
  return desc;
}

const rec::RecordDesc& describe(const ClipUngroup*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipUngroup::group_id>("group_id", required,
                                         "The group to undo; all its clips leave it."),
  };
  static constexpr rec::RecordDesc desc{"ClipUngroup", fields,
                                        "Ungroups clips: each becomes its own layer again.",
                                        "qm_core::commands::clip::clip_group::ClipUngroup"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroupRename*) {
  using T = ClipGroupRename;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", required, "The group."),
      rec::field<&T::name>("name", required, "New name."),
  };
  static constexpr rec::RecordDesc desc{"ClipGroupRename", fields, "Renames a group.",
                                        "qm_core::commands::clip::clip_group::ClipGroupRename"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroupScaleContents*) {
  using T = ClipGroupScaleContents;
  // The setting belongs to the whole group even when a sub-group's id is given, so sub-groups
  // can't differ in it. It governs what a resize does and doesn't resize anything itself.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", required,
                               "The group (its whole group, from any sub-group in it)."),
      rec::field<&T::on>("on", required, "Scale what's inside when it's resized."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupScaleContents", fields,
      "Whether resizing a group scales what's inside it (text size, strokes, corners) or only\n"
      "moves and sizes its layers' boxes (the default).",
      "qm_core::commands::clip::clip_group::ClipGroupScaleContents"};
  return desc;
}

const rec::RecordDesc& describe(const ClipGroupDepth*) {
  using T = ClipGroupDepth;
  // The top layer is the fixed point and the distance adds up down the stack: a spacing of 40 on
  // three layers puts the second 40 px and the third 80 px behind the first. Depth keys shift
  // along with their layer.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::group_id>("group_id", required, "The group or sub-group."),
      rec::field<&T::spacing>("spacing", required,
                              "Px at 1080p between one layer and the next one down (0: flat)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupDepth", fields,
      "Spread in depth: a group's layers step back by their stack order, the top one where it\n"
      "is and each one below `spacing` px farther (Transform `z`; depth keys move with it). 0\n"
      "puts them all flat again.",
      "qm_core::commands::clip::clip_group::ClipGroupDepth"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_group
