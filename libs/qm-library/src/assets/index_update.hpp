// Saving an index over the one an operation loaded. An index file that didn't read is never
// written over: it is moved aside first, and the caller is told where it went.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "qm/library/assets/index.hpp"

namespace qm_library::assets {

std::expected<std::optional<KeptIndex>, AssetError> save_over(const std::filesystem::path& root,
                                                              const IndexRead& loaded,
                                                              const Index& index);

}  // namespace qm_library::assets
