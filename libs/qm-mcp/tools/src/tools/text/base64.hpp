// Base64 in the standard alphabet with "=" padding, as pictures travel in tool results.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qm_mcp::text {

std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace qm_mcp::text
