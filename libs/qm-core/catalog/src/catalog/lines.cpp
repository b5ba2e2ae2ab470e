/*
 * Reads the built-in lines and finds one by id. `builtin_lines` parses the text once and keeps the
 * list, which `find_line` then searches.
 */
#include "qm/core/catalog/lines.hpp"

#include <algorithm>

#include "catalog/document_read.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/embed/lines.hpp"

namespace qm_core::catalog {

// `stroke` and `fill` are the two optional fields; a line that lacks another one doesn't meet this
// description.
const rec::RecordDesc& describe(const Line*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Line::id>("id", rec::required),
      rec::field<&Line::name>("name", rec::required),
      rec::field<&Line::group>("group", rec::required),
      rec::field<&Line::path>("path", rec::required),
      rec::field<&Line::view_box>("view_box", rec::required),
      rec::field<&Line::stroke>("stroke", rec::optional),
      rec::field<&Line::stroke_width>("stroke_width", rec::required),
      rec::field<&Line::fill>("fill", rec::optional),
      rec::field<&Line::join>("join", rec::required),
  };
  static constexpr rec::RecordDesc desc{"Line", fields, {}, "qm_core::catalog::Line"};
  return desc;
}

// The list sits under a `lines` key, so the text is an object and not a bare array.
const rec::RecordDesc& describe(const Lines*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&Lines::lines>("lines", rec::required),
  };
  static constexpr rec::RecordDesc desc{"Lines", fields, {}, "qm_core::catalog::Lines"};
  return desc;
}

std::string_view lines_text() { return qm_embed::lines::lines(); }

// If the text can't be read, the list is empty and stays so, as the read isn't tried again. The
// span refers to the static vector.
std::span<const Line> builtin_lines() {
  static const std::vector<Line> lines = [] {
    auto doc = detail::read_carried<Lines>("lines", lines_text());
    return doc ? std::move(doc->lines) : std::vector<Line>{};
  }();
  return lines;
}

// Ignores white space around the id and returns the first match, or null. The pointer leads into
// the static list, so it outlives the call.
const Line* find_line(std::string_view id) {
  const std::string_view wanted = text::utf8::trim_white_space(id);
  const auto all = builtin_lines();
  const auto it = std::ranges::find(all, wanted, &Line::id);
  return it == all.end() ? nullptr : &*it;
}

}  // namespace qm_core::catalog
