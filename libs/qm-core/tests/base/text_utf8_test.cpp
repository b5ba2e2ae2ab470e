#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "qm/core/text/utf8.hpp"

namespace {

namespace utf8 = qm_core::text::utf8;

// Each maximal ill-formed subpart is one replacement, as the Unicode standard recommends.
TEST(Utf8, LossyReplacesEachMaximalSubpartOnce) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string_view in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE2\x82", r},                     // truncated three-byte sequence: one subpart
      {"\xE2\x82z", r + "z"},
      {"\xED\xA0\x80", r + r + r},         // surrogate: the lead byte alone is the subpart
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xC0\xAF", r + r},                 // overlong
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::lossy(c.in), c.out) << c.in;
    EXPECT_EQ(utf8::valid(c.in), c.out == c.in) << c.in;
  }
}

TEST(Utf8, NextDecodesAndAppendEncodesTheSameCodePoints) {
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82z";
  std::vector<char32_t> got;
  for (std::size_t at = 0; at < text.size();) got.push_back(utf8::next(text, at));
  EXPECT_EQ(got, (std::vector<char32_t>{U'a', 0xE9, 0x20AC, 0x1F600, 0xFFFD, U'z'}));
  std::string back;
  for (char32_t c : got) utf8::append(back, c);
  EXPECT_EQ(back, utf8::lossy(text));
}

// UTF-16 from outside (font name records): pairs combine, a surrogate without its partner and an
// odd last byte become U+FFFD, and nothing decodes to a surrogate or past U+10FFFF.
TEST(Utf8, Utf16BigEndianRepairsBadUnits) {
  const struct {
    std::string_view in;
    std::string out;
  } rows[] = {
      {std::string_view("\x00"
                        "A\x00\xe9",
                        4),
       "A\xC3\xA9"},
      {std::string_view("\xd8\x3d\xde\x00", 4), "\xF0\x9F\x98\x80"},
      {std::string_view("\xd8\x00", 2), "\xEF\xBF\xBD"},
      {std::string_view("\xd8\x00\x00"
                        "a",
                        4),
       "\xEF\xBF\xBD"
       "a"},
      {std::string_view("\xdb\xff\xdb\xff", 4), "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string_view("\xdc\x00\x00"
                        "b",
                        4),
       "\xEF\xBF\xBD"
       "b"},
      {std::string_view("\x00"
                        "c\x00",
                        3),
       "c\xEF\xBF\xBD"},
      {std::string_view(), ""},
  };
  for (const auto& r : rows) {
    const std::string got = utf8::from_utf16be(r.in);
    EXPECT_EQ(got, r.out);
    EXPECT_TRUE(utf8::valid(got));
  }
}

// Both trims keep what lies between; only the Unicode one knows spaces beyond ASCII, and
// the first characters count an ill-formed subpart as one, as `next` reads it.
TEST(Utf8, TrimsAndFirstCharacters) {
  const struct {
    std::string_view in;
    std::string_view unicode, ascii;
  } trims[] = {
      {"", "", ""},
      {" \t\n\v\f\r", "", ""},
      {"  a b  ", "a b", "a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x", "\xC2\xA0x\xE3\x80\x80"},
      {"\r\nline\xE2\x80\xA8", "line", "line\xE2\x80\xA8"},
      {" \xFF ", "\xFF", "\xFF"},
  };
  for (const auto& c : trims) {
    EXPECT_EQ(utf8::trim_white_space(c.in), c.unicode) << c.in;
    EXPECT_EQ(utf8::trim_ascii_space(c.in), c.ascii) << c.in;
  }

  const struct {
    std::string_view in;
    std::size_t count;
    std::string_view out;
  } firsts[] = {
      {"abc", 0, ""},
      {"abc", 5, "abc"},
      {"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},
      {"\xF0\x9F\x98\x80!", 1, "\xF0\x9F\x98\x80"},
      {"\xE2\x82"
       "ab",
       2,
       "\xE2\x82"
       "a"},
      {"\xC0\xAF", 1, "\xC0"},
  };
  for (const auto& c : firsts) EXPECT_EQ(utf8::first_chars(c.in, c.count), c.out) << c.in;

  const std::string_view mixed = "a\xC3\xA9\xE2\x82z\xF0\x9F\x98\x80";
  const std::size_t lengths[] = {1, 2, 0, 0, 0, 1, 4, 0, 0, 0};
  for (std::size_t at = 0; at < mixed.size(); ++at)
    EXPECT_EQ(utf8::sequence_length(mixed, at), lengths[at]) << at;
}

// Cutting by bytes never splits a character; counting lead bytes counts the characters of
// well-formed text (and each stray continuation byte not at all).
TEST(Utf8, CutsAtCharactersAndCountsLeadBytes) {
  const struct {
    std::string_view in;
    std::size_t most, cut, leads;
  } cases[] = {
      {"", 3, 0, 0},
      {"abc", 2, 2, 3},
      {"abc", 9, 3, 3},
      {"a\xC3\xA9"
       "b",
       2, 1, 3},
      {"a\xC3\xA9"
       "b",
       3, 3, 3},
      {"\xF0\x9F\x98\x80!", 3, 0, 2},
      {"\xF0\x9F\x98\x80!", 4, 4, 2},
      {"\x80\x80", 1, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8::cut_at_char(c.in, c.most), c.cut) << c.in << " " << c.most;
    EXPECT_EQ(utf8::lead_byte_count(c.in), c.leads) << c.in;
  }
  EXPECT_TRUE(utf8::is_continuation('\xBF'));
  EXPECT_FALSE(utf8::is_continuation('\xC3'));
  EXPECT_FALSE(utf8::is_continuation('a'));
}

}  // namespace
