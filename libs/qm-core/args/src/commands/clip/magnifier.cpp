/*
 * Gives the magnifier commands their self-description: a name, a help text and a table of fields
 * for each record, plus the spellings of the outline enum. The type of the pointer argument alone
 * picks the describe overload; the pointer has no name and is not read, so a null one of the right
 * type will do. Each call returns a reference to a static constant, which stays valid for the
 * whole run. Both records flatten their lens member among their own keys, so a new lens key must
 * not clash with names such as `look` or `shape`.
 */
#include "qm/core/commands/clip/magnifier.hpp"

namespace qm_core::commands::clip::magnifier {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const LensShape*) {
  // Each entry pairs a spelling with its help and holds no enumerator, so check the enum's
  // declaration before reordering or inserting one.
  static constexpr rec::EnumValue values[] = {
      {"circle", "Round (an ellipse; a circle on screen when its box is square in pixels)."},
      {"rounded", "A rectangle with softly rounded corners."},
      {"pill", "A rectangle with fully round ends."},
  };
  static constexpr auto desc =
      rec::enum_desc<LensShape>("LensShape", values, "A Magnifier's outline.",
                                "qm_core::commands::clip::magnifier::LensShape");
  return desc;
}

// The lens values stand beside the record's own keys, so neither record has an array form.
const rec::RecordDesc& describe(const MagnifierAdd*) {
  using T = MagnifierAdd;
  // Only `start` is required. `rect` is in fractions of the canvas, so equal width and height do
  // not make a circle unless the canvas is square: at 1920×1080 a width of 0.2 is 384 px, and a
  // circle then needs a height of 384 / 1080, about 0.356.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::start>("start", rec::required, "Where it starts on the timeline."),
      rec::field<&T::duration>("duration", rec::optional_defaulted,
                               "How long it shows (default 3 s).", rec::skip_none),
      rec::field<&T::rect>("rect", rec::optional_defaulted,
                           "Where it sits on the canvas (x, y, width, height, 0–1).",
                           rec::skip_none),
      rec::field<&T::look>("look", rec::optional_defaulted,
                           "clear, liquid, loupe, bubble or frosted.", rec::skip_none),
      rec::field<&T::shape>("shape", rec::optional_defaulted, "circle, rounded or pill.",
                            rec::skip_none),
      rec::flatten<&T::lens>(),
  };
  static constexpr rec::RecordDesc desc{
      "MagnifierAdd", fields,
      "Adds a Magnifier: a glass lens on the Shapes track that magnifies what's under "
      "it,\nwith a realistic edge (it bends and mirrors what's round it, splits light into "
      "faint\nfringes, catches a highlight and casts a soft shadow). `look` picks its "
      "starting\nvalues (clear, liquid, loupe, bubble, frosted; default clear), `shape` its "
      "outline\n(circle, rounded, pill; default circle), `rect` where it sits (canvas 0–1; "
      "default a\ncircle in the middle a fifth of the canvas wide), and any value can be set "
      "at once.\nMove, size, keyframe, fade and delete it as any shape.",
      "qm_core::commands::clip::magnifier::MagnifierAdd", rec::record_no_array};
  return desc;
}

const rec::RecordDesc& describe(const MagnifierSet*) {
  using T = MagnifierSet;
  // `start`, `duration` and `rect` have no field here, so this record cannot move or retime a
  // Magnifier; that is left to the edits that work on any shape.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::clip_id>("clip_id", rec::required, "The Magnifier."),
      rec::field<&T::look>("look", rec::optional_defaulted,
                           "Start again from this look: clear, liquid, loupe, bubble or frosted.",
                           rec::skip_none),
      rec::field<&T::shape>("shape", rec::optional_defaulted, "circle, rounded or pill.",
                            rec::skip_none),
      rec::flatten<&T::lens>(),
  };
  static constexpr rec::RecordDesc desc{
      "MagnifierSet", fields,
      "Changes a Magnifier: `look` starts again from that look's values, `shape` changes "
      "its\noutline (circle, rounded, pill), and each value set changes just that one.",
      "qm_core::commands::clip::magnifier::MagnifierSet", rec::record_no_array};
  return desc;
}

}  // namespace qm_core::commands::clip::magnifier
