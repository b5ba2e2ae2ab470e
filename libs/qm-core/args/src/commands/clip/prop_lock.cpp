/*
 * Describes the command that locks or unlocks parts of clips, as one static table of fields and a
 * summary. It carries two separate kinds of lock: `props` holds for everyone, while `aspects`
 * holds only against agents.
 */
#include "qm/core/commands/clip/prop_lock.hpp"

namespace qm_core::commands::clip::prop_lock {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const PropLock*) {
  using T = PropLock;
  // Both lists are defaulted, so a call can name either or both. Empty lists matter when
  // unlocking: `locked` false with no `aspects` and no `props` clears every aspect, so a caller
  // that means to free one value must list it. `locked` defaults to true, and `note` is the reason
  // shown on a refusal.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_ids>("clip_ids", rec::required, "Clips to lock or unlock."),
      rec::field<&T::aspects>("aspects", rec::defaulted,
                              "Aspects to lock or unlock against agents. Unlocking with neither "
                              "this nor\n`props` listed unlocks every aspect."),
      rec::field<&T::props>("props", rec::defaulted,
                            "Values to lock or unlock for everyone (the inspector's lock icons).",
                            rec::skip_empty),
      rec::field<&T::locked>("locked", rec::defaulted, "true (default) locks; false unlocks."),
      rec::field<&T::note>("note", rec::optional_defaulted,
                           "Why, shown when an edit is refused (\"approved by the client\")."),
  };
  static constexpr rec::RecordDesc desc{
      "PropLock", fields,
      "Locks (or unlocks) parts of clips.\n\n`props` (the inspector's lock icons): values the "
      "person's drags, presets and batch\nedits leave as they are, and agents can't change "
      "(`PropertyLocked`): `position`,\n`size`, `rotation`, `scale`, `opacity`, `depth`, `tilt`, "
      "`blend` (with their\nkeyframes).\n\n`aspects` (decisions kept from agents): text, timing, "
      "geometry, style, brand\n(colours and fonts), animation, media, audio or structure "
      "(removing the clip).\nLocked aspects refuse every agent edit with `OutOfScope`, saying "
      "why; the person's\nown edits aren't refused. Give `props`, `aspects` or both.",
      "qm_core::commands::clip::prop_lock::PropLock"};
  return desc;
}

}  // namespace qm_core::commands::clip::prop_lock
