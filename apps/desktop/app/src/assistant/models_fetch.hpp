// One look at the model catalogue, at the stored one or the server's (the refresher's step).
#pragma once

#include "qm/languages/models.hpp"

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::assistant {

// Installs what is newer than the installed catalogue and tells the pages ("assistant:models").
// True when it installed one.
bool refresh_models(app::App& app, const qm_languages::models::ModelsSource& source, bool stored);

}  // namespace qm_desktop::assistant
