/*
 * Describes markers and their kinds to the rec layer as constant tables. The describe overloads
 * are chosen by pointer type alone and don't read the pointer; the tables are static, so the
 * returned references stay valid.
 */
#include "qm/core/model/marker.hpp"

namespace qm_core::model::marker {

namespace rec = qm_core::rec;

const rec::EnumDesc& describe(const MarkerKind*) {
  // Entries hold a name and a text but no enumerator, so their order must stay in step with
  // MarkerKind.
  static constexpr rec::EnumValue values[] = {
      {"chapter", "Chapter start (exported as a chapter)."},
      {"note", "A note for yourself."},
      {"todo", "Something still to do."},
  };
  static constexpr auto desc = rec::enum_desc<MarkerKind>(
      "MarkerKind", values, "What a marker means. Chapters become MP4 chapters on export.",
      "qm_core::model::marker::MarkerKind");
  return desc;
}

const rec::RecordDesc& describe(const Marker*) {
  using T = Marker;
  // color has skip_none and range_end doesn't, though both are optional; changing either changes
  // what gets written.
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&T::id>("id", rec::required),
      rec::field<&T::kind>("kind", rec::required),
      rec::field<&T::time>("time", rec::required),
      rec::field<&T::range_end>("range_end", rec::optional_defaulted),
      rec::field<&T::title>("title", rec::required),
      rec::field<&T::color>("color", rec::optional_defaulted, {}, rec::skip_none),
  };
  static constexpr rec::RecordDesc desc{"Marker", fields, {}, "qm_core::model::marker::Marker"};
  return desc;
}

}  // namespace qm_core::model::marker
