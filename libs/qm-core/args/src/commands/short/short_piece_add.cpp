/*
 * Describes the command that adds a timeline piece to a short, as one static record that the
 * generic reading, writing and schema code can work from.
 */
#include "qm/core/commands/short/short_piece_add.hpp"

#include "commands/usize_field.hpp"

namespace qm_core::commands::shorts::short_piece_add {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ShortPieceAdd*) {
  using T = ShortPieceAdd;
  // `index` goes through `usize_field` because `rec::field` would give a `std::uint64_t` its own
  // U64 form. Places count from 0, so 1 makes the piece second in play order.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::short_id>("short_id", rec::required, "Short to add to."),
      rec::field<&T::start>("start", rec::required,
                            "Where the piece starts on the timeline, in microseconds."),
      rec::field<&T::end>("end", rec::required, "Where it ends (exclusive)."),
      commands::detail::usize_field<&T::index>(
          "index", rec::optional_defaulted, "Its place in play order, 0 = first (default: last)."),
  };
  static constexpr rec::RecordDesc desc{
      "ShortPieceAdd", fields,
      "Adds a piece of the timeline to a short: at the end, or at `index` in play order.",
      "qm_core::commands::short::short_piece_add::ShortPieceAdd"};
  return desc;
}

}  // namespace qm_core::commands::shorts::short_piece_add
