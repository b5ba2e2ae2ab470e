/*
 * Decodes pairs of hexadecimal digits into bytes, giving up on the first invalid pair.
 */
#include "audio/mix_hex.hpp"

#include "qm/core/model/hex_colour.hpp"

namespace qm_engine::builtin {

std::optional<std::string> mix_hex_bytes(std::string_view digits) {
  if (digits.size() % 2) return std::nullopt;
  std::string bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    // A "+" stands for a leading zero in the first place only: "+a" gives 10, "4f" gives 79.
    const int high = digits[i] == '+' ? 0 : qm_core::model::hex_digit_value(digits[i]);
    const int low = qm_core::model::hex_digit_value(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace qm_engine::builtin
