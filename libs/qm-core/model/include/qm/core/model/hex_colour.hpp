// Colour texts in the "#RRGGBB" family: the one reader of their hex digits. Callers differ only
// in the leading "#" they take and the digit counts they allow; trimming, normalising and the
// words of a refusal stay with each caller.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm_core::model {

enum class HashRule : std::uint8_t {
  required,  // exactly one "#" leads
  optional,  // at most one "#" leads
  any,       // any number of "#" lead, none included
};

struct HexColourForm {
  HashRule hash = HashRule::required;
  bool three = false;  // "#RGB"
  bool six = true;     // "#RRGGBB"
  bool eight = false;  // "#RRGGBBAA"
};

// The hex digits of `text` when it is a colour of that form, else none.
std::optional<std::string_view> hex_colour_digits(std::string_view text, const HexColourForm& form);

// "#" and the digits in upper case.
std::string upper_hex_colour(std::string_view digits);

// The value 0-15 of a hex digit (either case), -1 for any other character: the one reader of
// hex digits for colour texts.
int hex_digit_value(char c);

// The value 0-255 of the digit pair at `at` (hex digits assumed).
int hex_pair(std::string_view digits, std::size_t at);

// Exactly "#RRGGBB" (either case) as red, green and blue in 0-1; anything else is none. A digit
// pair may also be a plus sign and one digit ("+F" is 15), as unsigned number reading takes it.
std::optional<std::array<float, 3>> parse_hex_rgb8(std::string_view text);

// The opacity 0-1 of an eight-digit colour: white space trimmed and every leading "#" dropped,
// exactly eight characters left, the last two read as a byte over 255. Any other text is none;
// the first six characters are not checked.
std::optional<float> hex_alpha(std::string_view text);

// The fully transparent form of a colour: "#", its first six characters in capitals (white space
// trimmed, leading "#"s dropped) and "00". A text of fewer than six characters, one whose sixth
// character is cut, and no text at all give the dark canvas "#09090B00". The six characters
// are not checked to be hex digits.
std::string transparent_hex(const std::optional<std::string_view>& text);

}  // namespace qm_core::model
