// Catalogue texts carried in the program are read whole by the record reader; one that doesn't
// read is the empty catalogue, said once on standard error.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "qm/core/catalog/loading.hpp"
#include "qm/core/rec/api.hpp"

namespace qm_core::catalog {

// The value, or the default value with the reader's message in `why`.
template <class T>
T read_whole(std::string_view text, std::string* why) {
  auto read = rec::from_text<T>(text);
  if (read) return std::move(*read);
  if (why) *why = read.error().message;
  return T{};
}

template <class T>
T read_carried(std::string_view catalogue, std::string_view text) {
  std::string why;
  T value = read_whole<T>(text, &why);
  if (!why.empty()) report_unreadable(catalogue, why);
  return value;
}

}  // namespace qm_core::catalog
