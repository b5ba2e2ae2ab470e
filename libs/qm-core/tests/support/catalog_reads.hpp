// Reading helpers of the catalogue tests: catalogue texts are JSON text, so these read text only.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qm/core/rec/api.hpp"

namespace qm_test {

// The reader's message without the position that the text reader adds; "(read)" when it reads.
template <class T>
std::string text_error(std::string_view text) {
  auto r = qm_core::rec::from_text<T>(text);
  if (r) return "(read)";
  const std::string& m = r.error().message;
  const auto at = m.rfind(" at line ");
  return at == std::string::npos ? m : m.substr(0, at);
}

template <class T>
T read_ok(std::string_view text) {
  auto r = qm_core::rec::from_text<T>(text);
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message);
  return r ? std::move(*r) : T{};
}

}  // namespace qm_test
