/*
 * Reads and writes hex colour text. One group checks digits against a caller's form and works on
 * the bare digits; the other turns whole strings into channel values or into a fully transparent
 * colour. Both rest on hex_digit_value, whose -1 marks a character that isn't a hex digit.
 */
#include "qm/core/model/hex_colour.hpp"

#include "qm/core/text/utf8.hpp"

namespace qm_core::model {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The result is a view into text, with its case unchanged, so it lasts only as long as the
// caller's characters. The hash rule is applied first, so the lengths 3, 6 and 8 count digits
// alone.
std::optional<std::string_view> hex_colour_digits(std::string_view text,
                                                  const HexColourForm& form) {
  std::string_view digits = text;
  switch (form.hash) {
    case HashRule::required:
      if (!digits.starts_with('#')) return std::nullopt;
      digits.remove_prefix(1);
      break;
    case HashRule::optional:
      if (digits.starts_with('#')) digits.remove_prefix(1);
      break;
    case HashRule::any:
      while (digits.starts_with('#')) digits.remove_prefix(1);
      break;
  }
  const std::size_t n = digits.size();
  if (!((form.three && n == 3) || (form.six && n == 6) || (form.eight && n == 8)))
    return std::nullopt;
  for (char c : digits)
    if (hex_digit_value(c) < 0) return std::nullopt;
  return digits;
}

std::string upper_hex_colour(std::string_view digits) {
  std::string out = "#";
  for (char c : digits) out += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

// Needs at + 1 inside digits that were already checked, since a -1 would go straight into the sum.
// "1F" gives 1 * 16 + 15 = 31.
int hex_pair(std::string_view digits, std::size_t at) {
  return hex_digit_value(digits[at]) * 16 + hex_digit_value(digits[at + 1]);
}

namespace {

// A two-character byte as unsigned number reading takes it: two hex digits, or a plus sign and
// one.
std::optional<int> read_byte(std::string_view two) {
  // "+A" reads as 10, the single digit after the sign.
  if (two[0] == '+') {
    const int d = hex_digit_value(two[1]);
    return d < 0 ? std::nullopt : std::optional<int>(d);
  }
  const int hi = hex_digit_value(two[0]);
  const int lo = hex_digit_value(two[1]);
  if (hi < 0 || lo < 0) return std::nullopt;
  return hi * 16 + lo;
}

std::string_view without_hashes(std::string_view text) {
  text = text::utf8::trim_white_space(text);
  while (text.starts_with('#')) text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<std::array<float, 3>> parse_hex_rgb8(std::string_view text) {
  // No trimming here: the text must be exactly a hash and six characters.
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::array<float, 3> rgb{};
  for (std::size_t i = 0; i < 3; ++i) {
    // Pairs start at 1, 3 and 5. "#FF8000" gives 1, about 0.502 and 0.
    const auto byte = read_byte(text.substr(1 + 2 * i, 2));
    if (!byte) return std::nullopt;
    rgb[i] = static_cast<float>(*byte) / 255.0f;
  }
  return rgb;
}

std::optional<float> hex_alpha(std::string_view text) {
  const std::string_view digits = without_hashes(text);
  if (digits.size() != 8) return std::nullopt;
  // Alpha is the last pair of eight: 80 gives 128 / 255, about 0.502.
  const auto byte = read_byte(digits.substr(6, 2));
  if (!byte) return std::nullopt;
  return static_cast<float>(*byte) / 255.0f;
}

std::string transparent_hex(const std::optional<std::string_view>& text) {
  constexpr std::string_view dark = "09090B";
  const std::string_view t = text ? without_hashes(*text) : dark;
  // The cut after six bytes is taken only if the seventh doesn't continue a UTF-8 character, so no
  // character is split. Missing or shorter text falls back to dark; "#1a2b3cff" gives "#1A2B3C00".
  const bool whole = t.size() >= 6 && (t.size() == 6 || !text::utf8::is_continuation(t[6]));
  std::string out = "#";
  for (char c : whole ? t.substr(0, 6) : dark)
    out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out + "00";
}

}  // namespace qm_core::model
