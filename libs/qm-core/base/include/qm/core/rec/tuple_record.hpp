// A record that is written only as a JSON array of its values, in field order: its readers take
// no object form and name it "tuple struct" in their messages.
#pragma once

#include <cstdint>

namespace qm_core::rec {

// Set in `RecordDesc::flags` beside the `RecordFlag` values.
inline constexpr std::uint8_t record_tuple = 16;

}  // namespace qm_core::rec
