// The model catalogue kept fresh while the program runs: at start the catalogue stored in the
// "models" data folder, a few seconds later and then once a day the signed one from the
// catalogue server; each one newer than the installed catalogue is installed and sent to the
// pages as "assistant:models".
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

// One look, at the stored catalogue or the server's: installs what is newer than the installed
// one and tells the pages. True when it installed one.
bool refresh_models(app::App& app, const qm_languages::models::ModelsSource& source, bool stored);

// The thread "qm-models" (once per process) and its end.
void start_models_refresher(app::App& app);
void stop_models_refresher();

}  // namespace qm_desktop::assistant
