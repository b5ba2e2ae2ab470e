/*
 * Runs a table of byte strings through `lossy` and compares each result with the expected text.
 * The same table checks `valid`, which must hold exactly when `lossy` leaves the input unchanged.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/text/utf8.hpp"

namespace {

using qm_core::text::utf8::lossy;
using qm_core::text::utf8::valid;

TEST(ServerUtf8, EachIllFormedSubpartBecomesOneReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  // The literal after \xFF is split because a hex escape takes every hex digit that follows, so
  // "b" would join it.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain ascii", "plain ascii"},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},  // euro, emoji
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE2\x82", r},  // cut-off sequence: one character
      {"\xE2\x82"
       "x",
       r + "x"},
      {"\xC0\xAF", r + r},  // overlong: never a valid lead
      {"\xE0\x80\xAF", r + r + r},
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xF0\x9F\x98", r},
      {"\x80\x80", r + r},  // lone continuation bytes
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(testing::PrintToString(in));
    EXPECT_EQ(lossy(in), out);
    EXPECT_EQ(valid(in), in == out);
  }
}

}  // namespace
