/*
 * Describes `Range` to the record engine as a record with two required fields; the tables are
 * static, so the returned reference stays valid after the call.
 */
#include "qm/core/range.hpp"

namespace qm_core {

const rec::RecordDesc& describe(const Range*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Range::start>("start", rec::required, "First instant inside the range."),
      rec::field<&Range::end>("end", rec::required, "First instant after the range."),
  };
  static constexpr rec::RecordDesc desc{
      "Range", fields, "A half-open time range: `start` is included, `end` is not.",
      "qm_core::time::Range"};
  return desc;
}

}  // namespace qm_core
