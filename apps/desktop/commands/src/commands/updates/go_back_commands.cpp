/*
 * Reports whether an earlier version can be returned to, and carries out that return. The second
 * command gathers the bundle kind, recorded versions, folders and callbacks into a GoBackSetup and
 * hands it to updates::go_back, which does the work. The update service holds the busy and cancel
 * flags shared between calls.
 */
#include "commands/updates/go_back_commands.hpp"

#include <glib.h>

#include "services/host.hpp"
#include "commands/updates/registry.hpp"
#include "commands/updates/service.hpp"
#include "launch/launch.hpp"
#include "qm/core/version.hpp"
#include "state/app_state.hpp"
#include "updates/go_back.hpp"
#include "updates/updater.hpp"

namespace qm_desktop::commands {

using nlohmann::json;

Result version_go_back_info(UpdatesContext& c) {
  const updates::Versions v = commands::update_service(c.owner).versions_snapshot();
  const bool available = updates::running_bundle_kind() != updates::BundleKind::none;
  json out = json::object();
  out["current"] = std::string(qm_core::version());
  out["previous"] = v.previous ? json(v.previous->version) : json(nullptr);
  out["skipped"] = v.skipped ? json(*v.skipped) : json(nullptr);
  out["platform"] = "linux";
  out["unavailable"] = available ? json(nullptr) : json("package");
  // Needs all three: a running bundle, a recorded previous version and a count of at least 2, so a
  // single early end makes no offer.
  out["crashOffer"] = available && v.previous.has_value() && launch::early_end_count() >= 2;
  return Answer(std::move(out));
}

Result version_go_back(UpdatesContext& c) {
  auto& service = commands::update_service(c.owner);
  // exchange tests and sets in one step, so of two simultaneous calls only one gets past.
  if (service.go_back_busy.exchange(true))
    return reject(base::app_error_coded("goBack.busy", {}, "already going back"));
  // Cleared only once the busy flag is won; earlier, a refused second call could wipe out a
  // cancellation meant for the running one.
  service.go_back_cancel.store(false);
  struct Release {
    std::atomic<bool>& busy;
    ~Release() { busy.store(false); }
  } release{service.go_back_busy};

  updates::GoBackSetup setup;
  setup.kind = updates::running_bundle_kind();
  setup.versions = service.versions_snapshot();
  setup.library = c.owner.host.state().library_folder();
  setup.keep_copies = c.args.at<std::vector<std::string>>("keepCopies");
  setup.root = updates::package_root();
  setup.channel = commands::update_channel(c.owner.host);
  setup.public_key = std::string(updates::program_public_key());
  // GLib returns null when no such folder is configured, and it owns the string, so the path is
  // copied and nothing is freed.
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  setup.downloads =
      downloads ? std::filesystem::path(downloads) : std::filesystem::temp_directory_path();
  setup.cancel = &service.go_back_cancel;
  services::Host& host = c.owner.host;
  setup.progress = [&host](const json& p) { host.emit("version:go-back", p); };
  setup.save_if_open =
      [&host](const std::string& package) -> std::expected<void, updates::GoBackError> {
    const auto open = host.state().project_path();
    // With no project open, or a different one, there is nothing to save and that counts as
    // success.
    if (!open || open->string() != package) return {};
    auto saved = host.state().save_project();
    if (!saved) return std::unexpected(updates::GoBackError{{}, {}, saved.error().to_json()});
    return {};
  };
  auto done = updates::go_back(setup);
  if (!done) {
    // A complete error, such as the one from a failed save, is passed on unchanged; otherwise an
    // empty code means an internal error and a filled one a coded error.
    if (done.error().error) return std::unexpected(Rejection{*done.error().error});
    if (done.error().code.empty()) return reject(base::app_error_internal(done.error().text));
    return reject(base::app_error_coded(done.error().code, {}, done.error().text));
  }
  return Answer(updates::to_json(*done));
}

}  // namespace qm_desktop::commands
