/*
 * Runs two periodic jobs, update checks and notice refreshes, each on its own thread that waits,
 * works and waits again. Both wait through one shared helper on the same mutex and condition
 * variable, which a stop request interrupts, so shutdown needn't sit out a long pause.
 */
#include "commands/updates/background.hpp"

#include <chrono>

#include "notices/notices.hpp"
#include "qm/core/folders.hpp"
#include "services/host.hpp"
#include "settings/settings.hpp"
#include "commands/updates/registry.hpp"
#include "commands/updates/service.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_desktop::commands {

namespace {

std::int64_t now_seconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  return s < 0 ? 0 : s;
}

}  // namespace

BackgroundChecks::BackgroundChecks(UpdateOwner owner) : owner_(std::move(owner)) {
  // The version record is merged with the running version at start, not at the first command.
  (void)update_service(owner_);
  const auto sleep = [this](std::stop_token stop, std::chrono::seconds how_long) {
    std::unique_lock hold(lock_);
    // The predicate is always false, so the wait ends only by timeout or stop; true means the
    // whole time passed and the loop may go on.
    return !wake_.wait_for(hold, stop, how_long, [] { return false; }) && !stop.stop_requested();
  };
  updates_ = std::jthread([this, sleep](std::stop_token stop) {
    qm_engine::name_this_thread("qm-updates");
    if (!sleep(stop, std::chrono::seconds(20))) return;
    while (true) {
      auto on = owner_.host.settings().get("about.autoUpdate");
      // Read anew each round, so a change takes effect at the next one. Only a stored boolean
      // false skips the check; a missing or non-boolean value lets it run.
      if (!(on && on->is_boolean() && !on->get<bool>()))
        update_service(owner_).check_and_download(false);
      if (!sleep(stop, std::chrono::seconds(21600))) return;
    }
  });
  notices_ = std::jthread([this, sleep](std::stop_token stop) {
    qm_engine::name_this_thread("qm-announcements");
    if (!sleep(stop, std::chrono::seconds(25))) return;
    while (true) {
      notices::refresh(app_notices(owner_), notices::feed_address(), now_seconds(),
                       notices::program_rules(qm_core::folders::cache_dir()));
      if (!sleep(stop, std::chrono::seconds(app_notices(owner_).next_check(now_seconds())))) return;
    }
  });
}

// Stops both threads before either is joined. The joins follow as the members are destroyed,
// threads first because they are declared last, so lock_, wake_ and owner_ outlive them.
BackgroundChecks::~BackgroundChecks() {
  updates_.request_stop();
  notices_.request_stop();
}

}  // namespace qm_desktop::commands
