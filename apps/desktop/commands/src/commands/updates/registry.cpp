/*
 * Holds one update service and one notices object for the current owner, each built on first
 * request and handed out by reference. Both accessors take the same mutex, fetch the single static
 * entry and fill the slot they need; a changed host address or folder empties both slots first.
 * The exit step goes through the same accessor, so it builds the service if nothing asked for it
 * earlier.
 */
#include "commands/updates/registry.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "services/host.hpp"
#include "notices/notices.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/version.hpp"
#include "commands/updates/service.hpp"
#include "updates/go_back.hpp"
#include "settings/settings.hpp"

namespace qm_desktop::commands {

namespace {

// One program has one host; test programs make one after another, each in folders of its own,
// so a host at the address of an earlier one is told apart by its folders.
struct Entry {
  // Null until the first call, so that call can't match an owner and always records one.
  services::Host* host = nullptr;
  std::filesystem::path config;
  std::filesystem::path projects;
  std::unique_ptr<UpdateService> service;
  std::unique_ptr<notices::Notices> notices;
};

// Not recursive, and held while the service is constructed: that constructor must not call back
// into these accessors.
std::mutex lock;

// The caller holds the lock.
Entry& entry_of(const UpdateOwner& o) {
  static Entry entry;
  if (entry.host != &o.host || entry.config != o.config_dir ||
      entry.projects != o.projects_folder) {
    // References handed out for the earlier owner are dead from here on.
    entry.service.reset();
    entry.notices.reset();
    entry.host = &o.host;
    entry.config = o.config_dir;
    entry.projects = o.projects_folder;
  }
  return entry;
}

}  // namespace

UpdateService& update_service(const UpdateOwner& owner) {
  std::lock_guard hold(lock);
  Entry& e = entry_of(owner);
  if (!e.service)
    e.service = std::make_unique<UpdateService>(owner.host, qm_core::folders::data_dir(),
                                                std::string(qm_core::version()));
  return *e.service;
}

notices::Notices& app_notices(const UpdateOwner& owner) {
  std::lock_guard hold(lock);
  Entry& e = entry_of(owner);
  if (!e.notices)
    e.notices =
        std::make_unique<notices::Notices>([&host = owner.host](const nlohmann::json& list) {
          // Captures the host itself, not the owner struct, which may be gone by the time a notice
          // changes.
          host.emit("announcements:changed", list);
        });
  return *e.notices;
}

void install_update_at_exit(const UpdateOwner& owner) {
  const auto setting = owner.host.settings().get("about.installOnQuit");
  // A missing or non-boolean setting stays distinct from an explicit false.
  const std::optional<bool> on =
      setting && setting->is_boolean() ? std::optional<bool>(setting->get<bool>()) : std::nullopt;
  (void)updates::install_at_exit(
      update_service(owner).updates(), on, updates::system_installer(),
      std::string(updates::bundle_kind_name(updates::running_bundle_kind())));
}

}  // namespace qm_desktop::commands
