/*
 * Checks that counting, cutting and trimming UTF-8 text work on whole characters and agree on
 * broken input, where each ill-formed piece counts as one character.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/text/utf8.hpp"

namespace {

namespace text = qm_mcp::text;

TEST(ToolsTextUtf8, CountsAndCutsByCharacterWithOneReplacementPerIllFormedSubpart) {
  struct Case {
    std::string in;
    std::vector<char32_t> chars;
    std::string first_two;
  };
  // The literal is split before "b" because \x would take it as another hex digit. Decoding yields
  // U+FFFD for a broken piece, but cutting keeps its original bytes.
  const std::vector<Case> cases = {
      {"\xC3\xA9\xF0\x9F\x98\x80x", {0xE9, 0x1F600, 'x'}, "\xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xE2\x82"
       "b",
       {'a', 0xFFFD, 'b'},
       "a\xE2\x82"},
      {"\x80\x80x", {0xFFFD, 0xFFFD, 'x'}, "\x80\x80"},
      {"\xF0\x9F\x98", {0xFFFD}, "\xF0\x9F\x98"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(text::chars(c.in), c.chars);
    EXPECT_EQ(text::char_count(c.in), c.chars.size());
    EXPECT_EQ(text::first_chars(c.in, 2), c.first_two);
  }
}

TEST(ToolsTextUtf8, TrimDropsUnicodeWhiteSpaceAndRepairsTheRest) {
  EXPECT_EQ(text::trim("\xE3\x80\x80 \tword \xC2\xA0"), "word");
  EXPECT_EQ(text::trim(" a\xFF "), "a\xEF\xBF\xBD");
  EXPECT_EQ(text::trim(" \n "), "");
}

}  // namespace
