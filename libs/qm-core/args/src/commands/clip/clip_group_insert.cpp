/*
 * Describes the command that brings a saved group into a project, with its layers, their media,
 * its original canvas and its lane order held together in one record.
 */
#include "qm/core/commands/clip/clip_group_insert.hpp"

namespace qm_core::commands::clip::clip_group_insert {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClipGroupInsert*) {
  using T = ClipGroupInsert;
  // Only the spacing of the layer times matters: clips saved at 5 s and 7 s with `at` 20 s land at
  // 20 s and 22 s. `made_on` and `stack` describe the group as it was saved, so fill them from the
  // preset and not from the project it goes into.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::name>("name", rec::required, "The group's name."),
      rec::field<&T::clips>(
          "clips", rec::required,
          "Its layers, timed from the group's start (0) or any start: they keep their\n"
          "spacing and the first one lands at `at`."),
      rec::field<&T::media>("media", rec::defaulted, "The media its layers use."),
      rec::field<&T::at>("at", rec::required, "Where it starts."),
      rec::field<&T::made_on>(
          "made_on", rec::optional_defaulted,
          "The canvas it was made on: on another it lays out again for this one.", rec::skip_none),
      rec::field<&T::stack>(
          "stack", rec::defaulted,
          "How its lanes stacked when saved, back to front (the saved preset's `stack`): they\n"
          "stack the same way here.",
          rec::skip_empty),
  };
  static constexpr rec::RecordDesc desc{
      "ClipGroupInsert", fields,
      "Puts a saved group (a shot or preset kept for reuse) into the project at `at`: its\n"
      "layers as a new group, fresh ids, media it uses added (or reused when the project\n"
      "already has the file). Layers keep their order; they step up to free lanes together\n"
      "when something is already there.",
      "qm_core::commands::clip::clip_group_insert::ClipGroupInsert"};
  return desc;
}

}  // namespace qm_core::commands::clip::clip_group_insert
