/*
 * Hands a path's native bytes to the shared UTF-8 repair.
 */
#include "offline/path_text.hpp"

#include "tools/text/utf8.hpp"

namespace qm_mcp::offline {

std::string path_text(const std::filesystem::path& path) {
  return text::valid_utf8(path.native());
}

}  // namespace qm_mcp::offline
