/*
 * Describes the command that creates a short from parts of the timeline. A `ShortAdd` holds an
 * ordered list of `PieceSpan` ranges in `pieces`, plus optional settings for title, shape,
 * framing, captions and headline. The ranges only point into the timeline, so one stretch can
 * serve several pieces.
 */
#include "qm/core/commands/short/short_add.hpp"

namespace qm_core::commands::shorts::short_add {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const PieceSpan*) {
  using T = PieceSpan;
  // The end is exclusive, so a piece lasts `end - start` and two pieces that share a boundary do
  // not repeat a frame. In microseconds, a piece from 1000000 to 1200000 lasts 200000, which is
  // exactly the 0.2 s minimum given for `pieces`.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::start>("start", rec::required, "Where it starts on the timeline."),
      rec::field<&T::end>("end", rec::required, "Where it ends (exclusive)."),
  };
  // The qualified name says `short` where the C++ namespace is `shorts`, because `short` is a
  // keyword and cannot name a namespace. Do not expect the string to match the code letter for
  // letter.
  static constexpr rec::RecordDesc desc{"PieceSpan", fields,
                                        "A part of the timeline, in microseconds.",
                                        "qm_core::commands::short::short_add::PieceSpan"};
  return desc;
}

const rec::RecordDesc& describe(const ShortAdd*) {
  using T = ShortAdd;
  // The length limits on `pieces` work together: four pieces of 0.2 s each pass the piece limit
  // but total 0.8 s, under the 1 s minimum, while five reach it. These numbers are in the help
  // text alone; the entry itself marks the list as required and nothing more, so changing the text
  // does not change a limit.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::pieces>(
          "pieces", rec::required,
          "Its pieces in play order (1–32). Each at least 0.2 s and inside the timeline; the\n"
          "short at least 1 s in all. Pieces may overlap and repeat."),
      rec::field<&T::title>("title", rec::optional_defaulted,
                            "Name in the list and the file name (default \"Short N\")."),
      rec::field<&T::aspect>(
          "aspect", rec::optional_defaulted,
          "Its shape: \"9:16\", \"1:1\", \"4:5\" or \"16:9\" (default: the project's)."),
      rec::field<&T::framing>("framing", rec::optional_defaulted,
                              "How the layout fits that shape (default fill)."),
      rec::field<&T::captions>("captions", rec::optional_defaulted,
                               "Its captions (default: the project's as they are)."),
      rec::field<&T::headline>("headline", rec::optional_defaulted,
                               "Words on the video at its start."),
  };
  static constexpr rec::RecordDesc desc{
      "ShortAdd", fields,
      "Adds a short: one or more pieces of the timeline, played back to back in this order,\n"
      "that export as one video. Use several pieces to take a hook from the start and the\n"
      "payoff from the end, or to skip a dull middle. The timeline is not changed.",
      "qm_core::commands::short::short_add::ShortAdd"};
  return desc;
}

}  // namespace qm_core::commands::shorts::short_add
