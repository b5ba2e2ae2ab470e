/*
 * Reads the built-in pill looks and finds one by key. `pill_styles` parses the text once and keeps
 * the map, or remembers that it couldn't be read; `find_pill_look` searches that map.
 */
#include "qm/core/catalog/pills.hpp"

#include "catalog/document_read.hpp"
#include "qm/embed/pills.hpp"

namespace qm_core::catalog {

// `glass` is the one defaulted field, so the data may leave it out.
const rec::RecordDesc& describe(const Look*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Look::h>("h", rec::required),
      rec::field<&Look::px>("px", rec::required),
      rec::field<&Look::gap>("gap", rec::required),
      rec::field<&Look::f>("f", rec::optional),
      rec::field<&Look::o>("o", rec::optional),
      rec::field<&Look::ow>("ow", rec::required),
      rec::field<&Look::c>("c", rec::optional),
      rec::field<&Look::sz>("sz", rec::required),
      rec::field<&Look::wt>("wt", rec::required),
      rec::field<&Look::glass>("glass", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{"Look", fields, {}, "qm_core::catalog::Look"};
  return desc;
}

const rec::RecordDesc& describe(const PillStyles*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&PillStyles::styles>("styles", rec::required),
  };
  static constexpr rec::RecordDesc desc{
      "PillStyles", fields, {}, "qm_core::catalog::PillStyles", rec::record_no_array};
  return desc;
}

std::string_view pills_text() { return qm_embed::pills::pills(); }

// Null means the text couldn't be read, which keeps that case apart from a map that was read but
// has no looks.
const LookMap* pill_styles() {
  static const std::optional<LookMap> styles = []() -> std::optional<LookMap> {
    auto doc = detail::read_carried<PillStyles>("pill look", pills_text());
    if (!doc) return std::nullopt;
    return std::move(doc->styles);
  }();
  return styles ? &*styles : nullptr;
}

// The key must match exactly; unlike a line id, it isn't trimmed. Null stands both for an unknown
// key and for unreadable looks.
const Look* find_pill_look(std::string_view key) {
  const LookMap* styles = pill_styles();
  if (!styles) return nullptr;
  const auto it = styles->find(std::string(key));
  return it == styles->end() ? nullptr : &it->second;
}

}  // namespace qm_core::catalog
