/*
 * Gives ClickRect a constant descriptor, so that code working through rec::RecordDesc can handle
 * its four numbers by key.
 */
#include "records/click_rect.hpp"

#include "qm/core/rec/forms.hpp"

namespace qm_desktop::records {

namespace rec = qm_core::rec;

const rec::RecordDesc& describe(const ClickRect*) {
  // Rows stand as x, y, w, h and not by key. The far edges are not stored: x 10 with w 30 ends at
  // 40.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&ClickRect::x>("x", rec::required, "Left edge."),
      rec::field<&ClickRect::y>("y", rec::required, "Top edge."),
      rec::field<&ClickRect::w>("w", rec::required, "Width."),
      rec::field<&ClickRect::h>("h", rec::required, "Height."),
  };
  static constexpr rec::RecordDesc desc{"ClickRect", fields,
                                        "A part of a window that takes pointer input.",
                                        "qm_desktop::records::ClickRect"};
  return desc;
}

}  // namespace qm_desktop::records
