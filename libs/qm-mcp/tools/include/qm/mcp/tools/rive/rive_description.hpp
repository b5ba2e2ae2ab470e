// What other programs show of a Rive character file (".riv"): its artboards with their
// animations, state machines and inputs, as the tool layer describes them.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::rive {

// {"artboards": [...]}, or the reader's error text ("not a Rive file (.riv)", ...).
std::expected<nlohmann::json, std::string> rive_json(std::span<const std::uint8_t> bytes);

}  // namespace qm_mcp::rive
