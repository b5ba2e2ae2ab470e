/*
 * Describes two opposite commands: one links clips so that they move together, the other frees
 * them. Each has its own `describe` overload, chosen by the pointer type.
 */
#include "qm/core/commands/clip/clip_link.hpp"

namespace qm_core::commands::clip::clip_link {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipLink*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipLink::clip_ids>("clip_ids", rec::required, "Clips to link (two or more)."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipLink", fields,
      "Links clips: they move together (each keeps its own row). Clips already linked\n"
      "elsewhere join this link.",
      "qm_core::commands::clip::clip_link::ClipLink"};
  return desc;
}

const rec::RecordDesc& describe(const ClipUnlink*) {
  // One clip is enough here, unlike when linking, because naming a member undoes its whole link.
  // With A, B and C linked, passing A alone frees all three.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClipUnlink::clip_ids>("clip_ids", rec::required,
                                        "Any clips of the links to undo."),
  };
  static constexpr rec::RecordDesc desc{
      "ClipUnlink", fields, "Unlinks clips: every clip linked with any of them is freed.",
      "qm_core::commands::clip::clip_link::ClipUnlink"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_link
