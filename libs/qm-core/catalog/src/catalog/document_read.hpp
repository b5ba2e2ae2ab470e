// Reading a carried catalogue text into its document record, the way every small catalogue here
// does: the whole text as one value, nothing but white space after it. A text that doesn't read
// is reported once and the caller keeps an empty catalogue.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "qm/core/catalog/loading.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::catalog::detail {

template <class Doc>
std::optional<Doc> read_carried(std::string_view catalogue, std::string_view text) {
  auto read = rec::from_text<Doc>(text);
  if (!read) {
    report_unreadable(catalogue, read.error().message);
    return std::nullopt;
  }
  return std::move(*read);
}

}  // namespace qm_core::catalog::detail
