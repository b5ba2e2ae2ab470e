/*
 * Describes, as constant data, the two records that ask for a sticker or a line on the timeline:
 * which fields they have, which must be given, and the help text for each. A describe overload is
 * picked by the record's pointer type and hands back a reference to its table. No layer is made
 * here, so defaults such as the 3 s duration appear only as words. The clip_args_b table lists
 * both records.
 */
#include "qm/core/commands/clip/sticker_layer.hpp"

namespace qm_core::commands::clip::sticker_layer {

namespace rec = qm_core::rec;

// The pointer has no name and is never read: it only selects the overload, so a null
// ClipAddSticker pointer is enough for the call.
const rec::RecordDesc& describe(const ClipAddSticker*) {
  using T = ClipAddSticker;
  // Adjacent literals are joined into one string, so each piece needs its trailing space or
  // newline: without the one after "love, " the text would read "love,cool". The ids are prose, so
  // a new sticker has to be added to them by hand.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::sticker>(
          "sticker", rec::required,
          "The sticker's id: happy, mind-blown, thinking, shocked, laughing, sad, love, "
          "cool,\nfrustrated, sleepy, swoop-arrow, down-arrow, loop-arrow, pointing-hand, "
          "thumbs-up,\napplause, click, highlight-ring, sparkles, lightning, idea, launch, goal, "
          "win,\nreward, attract, connect, value, send, announce, wow, wait, aha, why, pro-tip, "
          "new,\nboom, done, really, look, countdown-3, countdown-2, countdown-1, "
          "time-running-out,\nstopwatch, typing, prompt-cursor, yes, no, celebration."),
      rec::field<&T::start>("start", rec::required, "When it appears."),
      rec::field<&T::duration>("duration", rec::defaulted, "How long it shows (default 3 s)."),
      rec::field<&T::rect>("rect", rec::optional_defaulted,
                           "Where (default: 320 px on its longer side, in the middle, its own "
                           "shape)."),
  };
  static constexpr rec::RecordDesc desc{"ClipAddSticker", fields,
                                        "Adds a sticker (a transparent picture) as an image layer.",
                                        "qm_core::commands::clip::sticker_layer::ClipAddSticker"};
  return desc;
}

const rec::RecordDesc& describe(const ClipAddLine*) {
  using T = ClipAddLine;
  // Three fields are marked optional_defaulted, and their text says what leaving them out means.
  // By the rect text, a design 200 px wide would show 300 px wide.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::line>(
          "line", rec::required,
          "The line's id: right, left, up, down, up-right, down-right, "
          "horizontal-span,\nvertical-span, solid-right, fine-right, arc-down-right, "
          "arc-down-left,\nswoop-up-right, swoop-up-left, elbow-right, elbow-down, u-turn, "
          "circular, s-curve,\nloop, oval, double-oval, open-circle, bracket-underline, "
          "double-underline,\nswoosh-underline, marker-highlight, emphasis-rays, "
          "attention-ticks, outline-box,\nleader-right, leader-left, dot-connector, "
          "dotted-arrow, dashed-curve, branch,\nmerge, width-bracket, height-bracket, "
          "three-stop-path, corner-frame,\nrounded-corners, side-brackets, crosshair, "
          "focus-rings, baseline, chevrons,\nmotion-streaks, click-cursor, opposite-corners."),
      rec::field<&T::start>("start", rec::required, "When it appears."),
      rec::field<&T::duration>("duration", rec::defaulted, "How long it shows (default 3 s)."),
      rec::field<&T::rect>("rect", rec::optional_defaulted,
                           "Where (default: 1.5 × its design size, in the middle)."),
      rec::field<&T::color>("color", rec::optional_defaulted,
                            "Its colour (default: the design's, white or highlighter yellow)."),
      rec::field<&T::stroke_width>("stroke_width", rec::optional_defaulted,
                                   "Line width in px (default: the design's, scaled to the box)."),
  };
  // The last string spells out the type's full name by hand; renaming the record or its namespace
  // means changing it too.
  static constexpr rec::RecordDesc desc{
      "ClipAddLine", fields,
      "Adds a line (an arrow, a highlight mark, a connector, framing) as an "
      "editable\npath shape: recolour it, change its width, draw it on like any shape.",
      "qm_core::commands::clip::sticker_layer::ClipAddLine"};
  return desc;
}

}  // namespace qm_core::commands::clip::sticker_layer
