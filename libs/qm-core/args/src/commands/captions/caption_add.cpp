/*
 * Holds the argument tables of two caption commands: one adds a single line, the other restyles
 * captions already there. The pointer's type picks the describe overload, and the call returns a
 * table built at compile time.
 */
#include "qm/core/commands/captions/caption_add.hpp"

namespace qm_core::commands::captions::caption_add {

namespace rec = qm_core::rec;

// The argument is never read, so a null CaptionAdd pointer is enough to pick this overload. The
// table is static, so the reference stays valid after the call.
const rec::RecordDesc& describe(const CaptionAdd*) {
  using T = CaptionAdd;
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::text>("text", rec::required, "The words."),
      rec::field<&T::start>("start", rec::required, "Where it starts."),
      rec::field<&T::duration>("duration", rec::defaulted, "How long it shows (default 2 s)."),
      rec::field<&T::style>("style", rec::defaulted, "Look."),
      rec::flatten<&T::look>(),
  };
  static constexpr rec::RecordDesc desc{
      "CaptionAdd", fields,
      "Adds one caption line in a caption style (no transcript needed): words you write,\n"
      "spread over its length. For many lines from speech use captions_generate.",
      "qm_core::commands::captions::caption_add::CaptionAdd"};
  return desc;
}

const rec::RecordDesc& describe(const CaptionsRestyle*) {
  using T = CaptionsRestyle;
  // style is required here but defaulted in CaptionAdd, so a call that just changes the font must
  // still name a style. skip_false goes with the default of keep_colours: a missing key means
  // false, so leaving false out loses nothing.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::style>("style", rec::required, "The new look."),
      rec::flatten<&T::look>(),
      rec::field<&T::clip_ids>("clip_ids", rec::defaulted, "Which captions (default: all)."),
      rec::field<&T::keep_colours>(
          "keep_colours", rec::defaulted,
          "Keep the text colour and the box (or background) colour each caption has now,\n"
          "where this call doesn't set them (`color`, or `box_color` / `background` in\n"
          "`overrides`). Default false: the captions look as the style does.",
          rec::skip_false),
  };
  static constexpr rec::RecordDesc desc{
      "CaptionsRestyle", fields,
      "Gives captions another style (and accent, font, position, size), keeping their\n"
      "words and timing. Without `clip_ids`, every caption in the project.",
      "qm_core::commands::captions::caption_add::CaptionsRestyle"};
  return desc;
}

}  // namespace qm_core::commands::captions::caption_add
