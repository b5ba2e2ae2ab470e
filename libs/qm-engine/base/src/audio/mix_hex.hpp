// The bytes a built-in mix's name carries after "qm:mix/" (the reading side of `hex_text`).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm_engine::builtin {

// The text read two characters at a time as hexadecimal bytes (either case; a "+" and one
// digit reads as that digit). None for a pair that is not hexadecimal or a text of odd length;
// an empty text gives no bytes.
std::optional<std::string> mix_hex_bytes(std::string_view digits);

}  // namespace qm_engine::builtin
