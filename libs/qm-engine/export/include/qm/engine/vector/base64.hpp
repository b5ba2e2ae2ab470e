// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for embedded PNG pictures.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qm_engine::vector {

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace qm_engine::vector
