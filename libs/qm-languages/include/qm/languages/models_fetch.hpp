// The model catalogue's download: the source's locations tried in turn, the first file found
// checked, and a sound one no older than the current catalogue stored for the next start.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "qm/languages/models.hpp"

namespace qm_languages::models {

// The largest "models-v1.json" read from a folder or an address.
inline constexpr std::uint64_t most_catalog_bytes = 131072;

// An address's body of at most `limit` bytes, or the failure's text.
using CatalogFetch = std::function<std::expected<std::string, std::string>(std::string_view url,
                                                                           std::uint64_t limit)>;

// A folder location is read from disk (a missing, larger or non-UTF-8 file moves on), an address
// through `fetch` (curl_fetch when none; a failure moves on). The first content found decides:
// its check failing is the answer and later locations are not tried. A catalogue older than
// `current_revision` is `older` and leaves the stored file as it was; any other sound one
// replaces the stored file (whole, through a temporary file) and is answered, not installed.
std::expected<Catalog, CatalogError> fetch_models_catalog(const ModelsSource& source,
                                                          std::uint64_t current_revision,
                                                          const CatalogFetch& fetch = {});

}  // namespace qm_languages::models
