/*
 * Describes the command that adds a layer blurring what lies below it, as one static record
 * returned by reference.
 */
#include "qm/core/commands/clip/focus_layer.hpp"

namespace qm_core::commands::clip::focus_layer {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const FocusLayerAdd*) {
  using T = FocusLayerAdd;
  // No field is marked required, so a call with nothing filled in is valid by these flags. Each
  // row also carries `skip_none`, which a new optional row here should match. On a timeline that
  // ends at 12 s, a start of 10 s without a duration gives a layer of 2 s, not 5.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::start>("start", rec::optional_defaulted,
                            "Where it starts, µs (default: the beginning).", rec::skip_none),
      rec::field<&T::duration>(
          "duration", rec::optional_defaulted,
          "How long, µs (default 5 s, ending with the timeline when it ends sooner).",
          rec::skip_none),
      rec::field<&T::above>("above", rec::optional_defaulted,
                            "A layer it goes directly above in the stack.", rec::skip_none),
      rec::field<&T::focus>(
          "focus", rec::optional_defaulted,
          "Its Focus to start with (default: a Band across the middle). Not Lens.", rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{
      "FocusLayerAdd", fields,
      "Adds a focus layer: it blurs everything below it as one picture for its time on "
      "the\ntimeline, and layers above stay sharp. Its Focus is a Band, Spot or Fade over "
      "the\nwhole canvas (never Lens); change it with `clip_set_focus`, its strength "
      "with\n`clip_modify` `opacity` and `clip_set_fades`. It lands directly above `above`, "
      "or\nabove all video and below Titles and Captions (as a color layer).",
      "qm_core::commands::clip::focus_layer::FocusLayerAdd"};
  return desc;
}

}  // namespace qm_core::commands::clip::focus_layer
