// Paths as the texts agents read: bytes that are not UTF-8 become U+FFFD.
#pragma once

#include <filesystem>
#include <string>

namespace qm_mcp::offline {

std::string path_text(const std::filesystem::path& path);

}  // namespace qm_mcp::offline
