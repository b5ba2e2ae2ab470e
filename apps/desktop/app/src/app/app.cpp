#include "app/app.hpp"

#include <nlohmann/json.hpp>

#include "assets/font_packs.hpp"
#include "code/code_worker.hpp"
#include "exports/export_queue.hpp"
#include "exports/kept_renderer.hpp"
#include "library/covers.hpp"
#include "qm/mcp/offline/project_registry.hpp"
#include "secrets/secret_store.hpp"
#include "services/media_index.hpp"
#include "services/preview_slot.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::app {

AppOptions options_in(const std::filesystem::path& root) {
  AppOptions o;
  o.config_dir = root / "config";
  o.projects_folder = root / "Projects";
  o.locks_dir = root / "Locks";
  o.secrets = std::make_shared<secrets::MemorySecretStore>();
  o.autosave_worker = false;
  return o;
}

App::App(shell::Shell& shell, AppOptions options)
    : shell_(shell), options_(std::move(options)), tasks_(options_.workers) {
  settings_ = std::make_unique<settings::Settings>(
      options_.config_dir.empty()
          ? std::nullopt
          : std::optional<std::filesystem::path>(options_.config_dir / "settings.json"));
  if (options_.secrets) {
    secrets_shared_ = options_.secrets;
    secrets_ = secrets_shared_.get();
  } else {
    secrets_owned_ = secrets::make_system_secret_store();
    secrets_ = secrets_owned_.get();
  }
  // One registry of the agents' sessions and the window's open projects.
  projects_ = std::make_shared<qm_mcp::projects::ProjectRegistry>();
  projects_->set_listener([this] { emit("projects:open-changed", nullptr); });
  state_ = std::make_unique<state::AppState>(options_.projects_folder, options_.locks_dir,
                                             options_.autosave_worker, state::AutosaveTiming{},
                                             projects_);
  preview_ = std::make_unique<preview::PreviewSlot>(*this);
  media_index_ = std::make_unique<services::MediaIndex>();
  exports_ = std::make_unique<exports::ExportQueue>(exports::QueueHooks{
      [this](std::string_view event, const nlohmann::json& payload) { emit(event, payload); },
      [this](const std::filesystem::path& file) { assets_.allow_file(file); },
      // Only layers the worker is drawing are waited for: those of the open project.
      [this](const qm_core::model::project::Project& project) {
        return code::code_layers_pending(project) && code_->open_project_pending();
      },
      [](const qm_core::model::project::Project& project, const std::function<bool()>& cancelled,
         const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
        return assets::wait_font_packs(project, cancelled, progress,
                                       assets::default_pack_wait_hooks());
      },
      // An export needs the memory more than the paused preview needs its renderer kept; the
      // preview lets it go within an idle pass (a quarter of a second), which the export waits
      // for before it opens its own. The media index's description under way stops too.
      [this](bool running) {
        preview_->set_resting(running);
        media_index_->hold(running);
      },
      [this] { preview_->wait_rested(std::chrono::milliseconds(1500)); }});
  frames_ = std::make_unique<exports::KeptRenderer>();
  covers_ =
      std::make_unique<library::Covers>(background_, [this] { emit("library:covers", nullptr); });
  // A saved package's cover is brought up to date by the cover worker, off the saving thread.
  state_->on_saved(
      [this](const std::filesystem::path& package) { covers_->request_saved(package); });
  code_ = std::make_unique<code::CodeWorker>(*this);
}

void App::package_saved(const std::filesystem::path& package) { covers_->request_saved(package); }

App::~App() {
  projects_->set_listener({});
  // Saves from here on hand nothing to the cover worker, which goes before the state.
  state_->on_saved({});
  tasks_.wait_idle();
  // Background media work reads the export queue's state: it ends before the queue goes.
  background_.cancel_all();
  background_.wait_idle();
  exports_.reset();
  // After the export queue, which asks it; its thread reads the states and the preview.
  code_.reset();
}

void App::emit(std::string_view name, const nlohmann::json& payload,
               std::optional<std::string> label) {
  shell_.emit(name, payload, std::move(label));
}

}  // namespace qm_desktop::app
