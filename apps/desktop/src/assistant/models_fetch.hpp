// One look at the model catalogue, at the stored one or the server's (the refresher's steps).
#pragma once

#include <cstdint>
#include <optional>

#include "qm/languages/models.hpp"

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::assistant {

// The source's "models-v1.json" from its locations in turn (a folder location read from disk, an
// address fetched); the first that opens with the source's key and is newer than `installed` is
// stored in the cache folder (whole, by replacement) and answered. None on every failure.
std::optional<qm_languages::models::Catalog> fetch_models_catalog(
    const qm_languages::models::ModelsSource& source, std::uint64_t installed);

// Installs what is newer than the installed catalogue and tells the pages ("assistant:models").
// True when it installed one.
bool refresh_models(app::App& app, const qm_languages::models::ModelsSource& source, bool stored);

}  // namespace qm_desktop::assistant
