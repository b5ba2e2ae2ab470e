// The shared colour-text and capture-text rules, each by a table of the texts that matter.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "qm/core/model/capture_text.hpp"
#include "qm/core/model/hex_colour.hpp"

namespace model_text_checks_test {

namespace model = qm_core::model;

// The readers differ in strictness: hex_alpha and transparent_hex put up with leading spaces and a
// doubled hash, while parse_hex_rgb8 wants one hash and exactly six characters after it.
TEST(ColourTexts, AlphaTransparentFormAndSixDigitRead) {
  EXPECT_EQ(model::hex_alpha("#AABBCC80"), 128 / 255.0f);
  EXPECT_EQ(model::hex_alpha("  ##aabbcc80 "), 128 / 255.0f);
  // A plus sign passes as the first character of a pair, so "+F" reads as 15 here and in the red
  // channel below.
  EXPECT_EQ(model::hex_alpha("#AABBCC+F"), 15 / 255.0f);
  for (const char* none : {"#AABBCC", "#AABBCC8", "#AABBCCZZ", "", "#AABBCC800"})
    EXPECT_EQ(model::hex_alpha(none), std::nullopt) << none;

  // The first six digits are kept in upper case and a given alpha is dropped, so "abcdef80" ends
  // in 00, not 80.
  EXPECT_EQ(model::transparent_hex(std::string_view("#abcdef")), "#ABCDEF00");
  EXPECT_EQ(model::transparent_hex(std::string_view(" ##abcdef80")), "#ABCDEF00");
  EXPECT_EQ(model::transparent_hex(std::string_view("#abc")), "#09090B00");
  EXPECT_EQ(model::transparent_hex(std::nullopt), "#09090B00");
  // A sixth character cut in two keeps the dark canvas rather than half a character.
  EXPECT_EQ(model::transparent_hex(std::string_view("#abcde\xC3\xA9")), "#09090B00");

  const std::array<float, 3> orange{1, 136 / 255.0f, 0};
  EXPECT_EQ(model::parse_hex_rgb8("#ff8800"), orange);
  EXPECT_EQ(model::parse_hex_rgb8("#+F0000"), (std::array<float, 3>{15 / 255.0f, 0, 0}));
  for (const char* none : {"ff8800", "#ff880", "#ff8800aa", "#ff88zz", "#ff8800 "})
    EXPECT_EQ(model::parse_hex_rgb8(none), std::nullopt) << none;
}

TEST(CaptureTexts, WebAddressesAndLoginNames) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The scheme matches in either letter case and at least one character must follow it. The length
  // limit counts the scheme too: 8 + 2040 = 2048 passes and 2049 does not.
  const Case addresses[] = {
      {"https://example.com", true},
      {"HTTP://example.com/a?b=c", true},
      {"http://", false},
      {"http://a", true},
      {"ftp://example.com", false},
      {"https://exa mple.com", false},
      {" https://example.com", false},
      {"https://example.com\n", false},
      {"https://example.com\xC2\xA0", false},
      {"https://" + std::string(2040, 'a'), true},
      {"https://" + std::string(2041, 'a'), false},
  };
  for (const Case& c : addresses) EXPECT_EQ(model::is_web_address(c.text), c.ok) << c.text;
  // Spaces inside a name or around it are fine, but a name of nothing but spaces is refused.
  // Letters outside ASCII pass, and 64 is the longest run of plain letters taken.
  const Case names[] = {
      {"demo user 2", true},
      {"  j.doe-work_1  ", true},
      {"\xC3\xA9milie \xE5\xB1\xB1\xE7\x94\xB0", true},
      {"a@b", false},
      {"a/b", false},
      {"", false},
      {"   ", false},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
  };
  for (const Case& c : names) EXPECT_EQ(model::login_name_ok(c.text), c.ok) << c.text;
}

}  // namespace model_text_checks_test
