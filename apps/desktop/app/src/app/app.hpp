// The running program's context: the shell, the managed states and the workers. One per
// process in the program; tests make their own around a recording shell and temporary folders.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace qm_mcp::projects {
class ProjectRegistry;
}

#include "base/task_pool.hpp"
#include "jobs/jobs.hpp"
#include "services/host.hpp"
#include "shell/shell.hpp"
#include "web/asset_scope.hpp"

namespace qm_desktop::state {
class AppState;
}
namespace qm_desktop::settings {
class Settings;
}
namespace qm_desktop::secrets {
class SecretStore;
}
namespace qm_desktop::preview {
class PreviewSlot;
}
namespace qm_desktop::library {
class Covers;
}
namespace qm_desktop::exports {
class ExportQueue;
class KeptRenderer;
}  // namespace qm_desktop::exports
namespace qm_desktop::services {
class MediaIndex;
}
namespace qm_desktop::code {
class CodeWorker;
}

namespace qm_desktop::app {

struct AppOptions {
  std::filesystem::path config_dir;  // "settings.json" lives here; empty: settings stay in memory
  std::filesystem::path projects_folder;
  std::filesystem::path locks_dir;
  std::size_t workers = 4;
  // Secret store for provider keys; null: the system's (libsecret).
  std::shared_ptr<secrets::SecretStore> secrets;
  bool autosave_worker = true;
};

// Everything in folders of one root ("config", "Projects", "Locks"), keys in memory and no
// autosave worker: a program of its own for tests and benchmarks.
AppOptions options_in(const std::filesystem::path& root);

// The host of the program's services (services::Host) and the locator of the rest.
class App final : public services::Host {
 public:
  App(shell::Shell& shell, AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  shell::Shell& shell() override { return shell_; }
  web::AssetScope& asset_scope() override { return assets_; }
  base::TaskPool& tasks() { return tasks_; }
  state::AppState& state() override { return *state_; }
  // The agent sessions of every connection: the one registry of which session holds which
  // project, and of the sessions left for a later connection.
  qm_mcp::projects::ProjectRegistry& projects() { return *projects_; }
  settings::Settings& settings() override { return *settings_; }
  secrets::SecretStore& secrets() { return *secrets_; }
  preview::PreviewSlot& preview() override { return *preview_; }
  const AppOptions& options() const { return options_; }
  exports::ExportQueue& exports() override { return *exports_; }
  // The renderer of the frames the page asks for (export_frame).
  exports::KeptRenderer& frames() { return *frames_; }
  // Long work of the commands that runs on after they answer (cache moves, pruning).
  jobs::Jobs& background() override { return background_; }
  // The footage descriptions' queue and its worker (a background job).
  services::MediaIndex& media_index() { return *media_index_; }
  // The library's cover pictures, made by a worker among the background jobs.
  library::Covers& covers() { return *covers_; }
  // A package saved outside the window (an agent session's own project): its cover follows.
  void package_saved(const std::filesystem::path& package);
  // The code layers' render worker (its thread starts with the program's set-up).
  code::CodeWorker& code() { return *code_; }

  // An event to the pages of every window (or one); safe from any thread.
  void emit(std::string_view name, const nlohmann::json& payload,
            std::optional<std::string> label = std::nullopt) override;

 private:
  shell::Shell& shell_;
  AppOptions options_;
  web::AssetScope assets_;
  std::unique_ptr<settings::Settings> settings_;
  std::unique_ptr<secrets::SecretStore> secrets_owned_;
  std::shared_ptr<secrets::SecretStore> secrets_shared_;
  secrets::SecretStore* secrets_ = nullptr;
  std::shared_ptr<qm_mcp::projects::ProjectRegistry> projects_;
  std::unique_ptr<state::AppState> state_;
  // Before the state goes: its stream thread reads the document and sends events.
  std::unique_ptr<preview::PreviewSlot> preview_;
  std::unique_ptr<services::MediaIndex> media_index_;
  // After the jobs go: its worker is one of them.
  std::unique_ptr<library::Covers> covers_;
  // Before the states go: running jobs are stopped and joined first.
  jobs::Jobs background_;
  // Before the workers go: a running export is stopped and joined first.
  std::unique_ptr<exports::ExportQueue> exports_;
  std::unique_ptr<exports::KeptRenderer> frames_;
  // Before the states and the preview go: its thread reads them.
  std::unique_ptr<code::CodeWorker> code_;
  // Last: its workers finish their calls while the states above still stand.
  base::TaskPool tasks_;
};

}  // namespace qm_desktop::app
