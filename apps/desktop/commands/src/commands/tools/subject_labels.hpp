// Which subject lies under the pointer when the person picks subjects to keep: the label map
// (a PNG whose grey value is the subject's number, 0 the background) as raw bytes, its width and
// height first.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "commands/bodies.hpp"

namespace qm_desktop::commands {

// Width and height (unsigned 32-bit, little-endian), then the first sample of every pixel at
// 8 bits, rows from the top. The file must be named "…labels.png": "not a label map" else.
std::expected<std::string, std::string> label_bytes(const std::string& path);

Result subject_labels(Context& c);

}  // namespace qm_desktop::commands
