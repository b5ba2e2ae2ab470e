#include "qm/core/model/hex_colour.hpp"

namespace qm_core::model {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string_view> hex_colour_digits(std::string_view text, const HexColourForm& form) {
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

int hex_pair(std::string_view digits, std::size_t at) {
  return hex_digit_value(digits[at]) * 16 + hex_digit_value(digits[at + 1]);
}

}  // namespace qm_core::model
