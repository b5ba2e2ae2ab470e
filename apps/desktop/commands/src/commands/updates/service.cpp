/*
 * Builds the program's update state and keeps the version record in step with its file.
 * Construction loads the record, merges it with the running version and saves it; later changes
 * are made under one mutex and written out before it is released. A check gathers its endpoints,
 * package kind and skipped version first, then hands them to the updater, whose download callback
 * comes back here to record the package.
 */
#include "commands/updates/service.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "services/host.hpp"
#include "settings/settings.hpp"
#include "updates/go_back.hpp"

namespace qm_desktop::commands {

namespace {

constexpr const char* k_primary = "https://download.quillmont.app/updates";
constexpr const char* k_fallback =
    "https://github.com/quillmont/quillmont/releases/download/updates";

// A clock set before 1970 gives 0 rather than wrapping to a huge unsigned number.
std::uint64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

// Only the exact string "beta" selects beta; a missing value, another type or "Beta" gives stable.
std::string update_channel(services::Host& host) {
  auto value = host.settings().get("about.channel");
  return value && value->is_string() && *value == "beta" ? "beta" : "stable";
}

UpdateService::UpdateService(services::Host& host, std::filesystem::path data_folder,
                             std::string running_version)
    : host_(host),
      data_folder_(std::move(data_folder)),
      running_(std::move(running_version)),
      updates_(std::string(updates::program_public_key()), [&host](const updates::UpdateStatus& s) {
        // Uses the host parameter and not this object, whose later members aren't constructed yet
        // when the callback is made.
        host.emit("update:status", to_json(s));
      }) {
  // The key releases are checked with is the build's own: a stored one is never used.
  if (auto stored = host.settings().get("updates.publicKey");
      stored && !(stored->is_string() && *stored == updates::program_public_key()))
    std::fprintf(stderr,
                 "[updates] the stored update key differs from the program's own and is ignored\n");

  // Stays empty when the setting is missing or not a string, which the merge can tell from a
  // version that was seen.
  std::optional<std::string> seen;
  if (auto s = host.settings().get("updates.whatsNewSeen"); s && s->is_string())
    seen = s->get<std::string>();
  // No lock is needed here, since no other thread can hold the object before its constructor ends.
  // A failed save is ignored and the merged record still serves this run.
  updates::Merged merged = updates::merge_running(updates::load_versions(data_folder_), running_,
                                                  update_channel(host), seen, now_ms());
  (void)updates::write_versions(data_folder_, merged.versions);
  if (merged.resume_auto_update) (void)host.settings().put("about.autoUpdate", true);
  versions_ = std::move(merged.versions);
}

updates::Versions UpdateService::versions_snapshot() const {
  std::lock_guard hold(versions_lock_);
  return versions_;
}

std::vector<std::string> UpdateService::endpoints() const {
  // A variable that is set but empty counts as unset.
  if (const char* env = std::getenv("QM_UPDATE_URL"); env && *env) return {env};
  const std::string configured = host_.settings().get_string_or("updates.endpoint", "");
  if (!configured.empty()) return {configured};
  const std::string channel = update_channel(host_);
  std::vector<std::string> out;
  // Four addresses result, in order of preference. For beta: the primary's
  // "/beta/latest-{{target}}-{{arch}}.json", the primary's "/beta/latest.json", then the same two
  // on the fallback. The double-brace parts stay in the text as they are.
  for (const char* base : {k_primary, k_fallback}) {
    out.push_back(std::string(base) + "/" + channel + "/latest-{{target}}-{{arch}}.json");
    out.push_back(std::string(base) + "/" + channel + "/latest.json");
  }
  return out;
}

void UpdateService::check_and_download(bool manual, const std::atomic<bool>* cancel) {
  updates::UpdaterSetup setup;
  setup.endpoints = endpoints();
  setup.running_version = running_;
  // An rpm install is offered the rpm package; a copy run from its folder checks the deb entry
  // (it can't install either).
  if (updates::running_bundle_kind() == updates::BundleKind::rpm) setup.kind = "rpm";
  // Taken as a copy so the versions lock is free during the download; the callback below takes
  // that lock itself and would deadlock otherwise.
  setup.skipped = versions_snapshot().skipped;
  updates_.check_and_download(
      setup, manual,
      [this](const updates::Release& r) { set_downloaded(r.version, r.url, r.signature); }, cancel);
}

// The file is written under the lock too, so two changes can't reach the disk in the wrong order.
void UpdateService::set_downloaded(std::string version, std::string url, std::string signature) {
  std::lock_guard hold(versions_lock_);
  versions_.downloaded =
      std::pair{std::move(version), updates::Signed{std::move(url), std::move(signature)}};
  (void)updates::write_versions(data_folder_, versions_);
}

// Tells the caller whether automatic updates had been paused. The flag is read before it is
// cleared, so a second call in a row returns false.
bool UpdateService::resume_updates() {
  std::lock_guard hold(versions_lock_);
  versions_.skipped.reset();
  const bool paused = versions_.paused_auto_update;
  versions_.paused_auto_update = false;
  (void)updates::write_versions(data_folder_, versions_);
  return paused;
}

}  // namespace qm_desktop::commands
