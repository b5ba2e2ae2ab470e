// The model catalogue kept fresh while the program runs: at start the catalogue stored in the
// "models" data folder, a few seconds later and then once a day the signed one from the
// catalogue server; each one newer than the installed catalogue is installed and sent to the
// pages as "assistant:models" (assistant/models_fetch.hpp).
#pragma once

namespace qm_desktop::app {
class App;
}

namespace qm_desktop::assistant {

// The thread "qm-models" (once per process) and its end, which stops a download under way.
void start_models_refresher(app::App& app);
void stop_models_refresher();

}  // namespace qm_desktop::assistant
