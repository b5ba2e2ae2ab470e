/*
 * Tells an indexer whether an item's description is already cached and has a missing one made,
 * passing on only success or the error text; the description itself is read back from the cache.
 */
#include "qm/mcp/tools/footage/footage_index.hpp"

#include "tools/footage/footage.hpp"

namespace qm_mcp::footage {

bool footage_is_described(const MediaRef& media) { return has_cached_description(media); }

std::expected<void, std::string> footage_describe_for_index(const MediaRef& media,
                                                            const std::atomic<bool>& stop) {
  if (stop.load()) return std::unexpected(std::string("Indexing stopped."));
  auto described = describe_media(media, stop);
  if (!described) return std::unexpected(std::move(described.error()));
  return {};
}

}  // namespace qm_mcp::footage
