/*
 * Turns snake_case into UpperCamel by dropping underscores and capitalising the character after
 * them, so foo_bar gives FooBar.
 */
#include "qm/core/text/names.hpp"

#include <cctype>

namespace qm_core::text {

std::string upper_camel(std::string_view snake) {
  std::string out;
  out.reserve(snake.size());
  bool word_start = true;
  for (char c : snake) {
    if (c == '_') {
      word_start = true;
      continue;
    }
    // std::toupper is undefined for negative char values, hence the unsigned cast.
    out += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    word_start = false;
  }
  return out;
}

}  // namespace qm_core::text
