/*
 * Checks the helpers that cut text into words, lines, list items and numbers, and those that
 * filter lists of strings. Each expectation gives a small input and the exact pieces it must
 * yield, so the differences between similar splitters show side by side: which separators count,
 * whether empty pieces stay and whether letter case changes. The tests share no state and can run
 * in any order.
 */
#include <array>
#include <cmath>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/text_lists.hpp"

namespace model_text_lists_test {

namespace tl = qm_core::model::text_lists;
using Texts = std::vector<std::string>;

TEST(TextLists, WordsLinesAndItemsSplitAsListArgumentsAreRead) {
  EXPECT_EQ(tl::comma_list_items(" , a,, b "), (Texts{"a", "b"}));
  EXPECT_EQ(tl::line_list_items("a\n\n b \n"), (Texts{"a", "b"}));
  // A line break at the end opens no further line and a carriage return before it is dropped, but
  // unlike line_list_items an empty line in the middle stays.
  EXPECT_EQ(tl::text_lines("a\r\nb\n"), (Texts{"a", "b"}));
  EXPECT_EQ(tl::text_lines("a\n\nb"), (Texts{"a", "", "b"}));
  EXPECT_EQ(tl::upper_case_lines(" big \n\n  idea"), (Texts{"BIG", "IDEA"}));
  // The literal is cut in two because a following "e" would be read as another digit of the \x9F
  // escape. The sharp s grows into two letters, so the result can be longer than the input.
  EXPECT_EQ(tl::upper_case_words("stra\xC3\x9F"
                                 "e  caf\xC3\xA9"),
            (Texts{"STRASSE", "CAF\xC3\x89"}));
  EXPECT_EQ(tl::lower_case_words(" Big\u3000Idea "), (Texts{"big", "idea"}));
  EXPECT_EQ(tl::lower_case_alnum_words("Hello, World! 42x"), (Texts{"hello", "world", "42x"}));
  EXPECT_EQ(tl::lower_case_alnum_words("Wi-Fi router"), (Texts{"wi", "fi", "router"}));
  EXPECT_EQ(tl::text_words("\t one\u00A0two  "), (Texts{"one", "two"}));
  EXPECT_TRUE(tl::text_words("").empty());

  // The three forms a list argument comes in.
  EXPECT_EQ(tl::list_argument_items(nlohmann::json::parse(R"(["red", 1, "blue"])")),
            (Texts{"red", "blue"}));
  EXPECT_EQ(tl::list_argument_items("red, green ,, blue"), (Texts{"red", "green", "blue"}));
  // One line break makes the whole text a list of lines, and the commas then stay inside the
  // items.
  EXPECT_EQ(tl::list_argument_items("a, b\nc"), (Texts{"a, b", "c"}));
  EXPECT_TRUE(tl::list_argument_items(nlohmann::json(3)).empty());
  struct Case {
    nlohmann::json value;
    Texts want;
  };
  // Items of a JSON array are taken as they stand, so " spaced " keeps its spaces and "" stays,
  // while pieces cut from a plain string are trimmed and dropped when empty.
  const Case cases[] = {
      {"Record, Edit, , Share ", Texts{"Record", "Edit", "Share"}},
      {"one, two\nthree", Texts{"one, two", "three"}},
      {nlohmann::json::array({" spaced ", 5, ""}), Texts{" spaced ", ""}},
      {5, Texts{}},
      {"", Texts{}},
  };
  for (const Case& c : cases) EXPECT_EQ(tl::list_argument_items(c.value), c.want) << c.value.dump();

  // The first helper turns every element into text, the second keeps only the elements that are
  // strings already.
  const std::vector<nlohmann::json> mixed{"a", 1, true, nullptr};
  EXPECT_EQ(tl::json_array_texts(mixed), (Texts{"a", "1", "true", "null"}));
  EXPECT_EQ(tl::json_strings(mixed), (Texts{"a"}));
}

TEST(TextLists, CubeLinesSplitOnlyAtAsciiSpaceAndMarkWhatDoesntRead) {
  const auto three = tl::cube_line_numbers("0.5\t1e-3  INF");
  ASSERT_EQ(three.size(), 3u);
  EXPECT_FLOAT_EQ(*three[0], 0.5f);
  EXPECT_FLOAT_EQ(*three[1], 0.001f);
  EXPECT_TRUE(three[2] && std::isinf(*three[2]));

  // A piece that doesn't read leaves an empty optional in its place, so the numbers after it keep
  // their position in the line.
  const auto marked = tl::cube_line_numbers("+0.5 x -infinity NaN");
  ASSERT_EQ(marked.size(), 4u);
  EXPECT_FLOAT_EQ(*marked[0], 0.5f);
  EXPECT_FALSE(marked[1]);
  EXPECT_TRUE(marked[2] && std::isinf(*marked[2]) && *marked[2] < 0);
  EXPECT_TRUE(marked[3] && std::isnan(*marked[3]));

  // A vertical tab is no separator, so the piece doesn't read.
  const auto vt = tl::cube_line_numbers("1\v2");
  ASSERT_EQ(vt.size(), 1u);
  EXPECT_FALSE(vt[0]);
  EXPECT_FALSE(tl::cube_line_numbers("++1")[0]);
}

TEST(TextLists, FiltersCompareBytesAndKeepOrder) {
  // The folder itself and all below it go. "a/bc" stays because the match must end at a slash, and
  // "x/a/b" because it must start at the front.
  const Texts folders{"a", "a/b", "a/bc", "a/b/c", "x/a/b", "A/b"};
  EXPECT_EQ(tl::folders_outside(folders, "a/b"), (Texts{"a", "a/bc", "x/a/b", "A/b"}));
  EXPECT_EQ(tl::strings_except(Texts{"x", "X", "x", "y"}, "x"), (Texts{"X", "y"}));
  EXPECT_EQ(tl::upper_case_all_but(Texts{"a", "b", "c"}, 1), (Texts{"A", "C"}));
  const std::vector<int> refs{1, 2, 3};
  EXPECT_EQ(tl::refs_all_but(std::span<const int>(refs), 0), (std::vector<int>{2, 3}));
  const Texts words{"wifi", "set", "router", "abc"};
  // Three letters are not enough, so "set" and "abc" fall out. The results are dereferenced, so
  // the input is a named vector still alive when they are read.
  const auto long_ones = tl::words_longer_than_three(words);
  ASSERT_EQ(long_ones.size(), 2u);
  EXPECT_EQ(*long_ones[0], "wifi");
  EXPECT_EQ(*long_ones[1], "router");

  // Only a hash with six hex digits gives a colour; the other texts are skipped without leaving a
  // gap. 0x80 is 128, and 128 / 255 is about 0.502.
  const auto colours =
      tl::gradient_stop_colours(Texts{"#FF8000", "#fff", "red", "#00ff0G", "#0000ff"});
  ASSERT_EQ(colours.size(), 2u);
  EXPECT_FLOAT_EQ(colours[0][0], 1.0f);
  EXPECT_NEAR(colours[0][1], 0.502f, 0.001f);
  EXPECT_FLOAT_EQ(colours[0][2], 0.0f);
  EXPECT_FLOAT_EQ(colours[1][2], 1.0f);
}

TEST(TextLists, WordsTrimmedToTheirLettersAndTrailingMarks) {
  EXPECT_EQ(tl::trimmed_words("(hello), -- world!"), (Texts{"hello", "world"}));
  EXPECT_EQ(tl::trimmed_words("\xC2\xBFqu\xC3\xA9?"), (Texts{"qu\xC3\xA9"}));
  // The marks are gathered from the end backwards, so "?!" comes out as "!?".
  EXPECT_EQ(tl::trailing_non_alnum_chars("done?!"), U"!?");
  EXPECT_EQ(tl::trailing_non_alnum_chars("done"), U"");
  EXPECT_EQ(tl::trailing_non_alnum_chars("\xE2\x80\xA6"), U"\u2026");
  // The limit drops the words beyond it; the last piece is "two", not the rest of the text.
  const auto some = tl::split_words("  one two  three ", 2);
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[1], "two");
  EXPECT_EQ(tl::split_words("a  b").size(), 2u);
  EXPECT_EQ(tl::split_words("  we\tship\xC2\xA0it \n"),
            (std::vector<std::string_view>{"we", "ship", "it"}));
  EXPECT_TRUE(tl::split_words(" \xE2\x80\x83 ").empty());
}

}  // namespace model_text_lists_test
