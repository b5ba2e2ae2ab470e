// The footage descriptions as a background indexer sees them: whether a media item is already
// described, and describing one into the shared cache (stopped by the flag).
#pragma once

#include <atomic>
#include <expected>
#include <string>

#include "qm/core/model/media/media.hpp"

namespace qm_mcp::footage {

bool footage_is_described(const qm_core::model::media::MediaRef& media);

// Describes the item and keeps the description in the cache; the error text otherwise
// ("Indexing stopped." once `stop` is set during the work).
std::expected<void, std::string> footage_describe_for_index(
    const qm_core::model::media::MediaRef& media, const std::atomic<bool>& stop);

}  // namespace qm_mcp::footage
