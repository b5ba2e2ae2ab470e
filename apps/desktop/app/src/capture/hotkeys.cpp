/*
 * Registers and releases keys with a shared window-system service and turns presses into front-end
 * events. The recording keys go through set_recording_hotkeys, which also sets the flag that
 * portal activations are checked against. The countdown keys go through countdown_keys, whose
 * timer thread compares a shared generation number before it lets them go. Errors from the service
 * end on stderr, so callers don't learn of them.
 */
#include "capture/hotkeys.hpp"

#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "jobs/jobs.hpp"
#include "qm/capture/shortcuts_portal.hpp"

namespace qm_desktop::capture {

namespace {

// Guards service_slot and stays held while the service is called, so set_shortcut_service can't
// swap the service in the middle of a switch.
std::mutex service_mutex;
ShortcutService* service_slot = nullptr;
std::atomic<bool> recording_on{false};
std::atomic<std::uint64_t> countdown_generation{0};

void switch_one(const Shortcut& s, bool on, bool only_when_needed) {
  std::lock_guard lock(service_mutex);
  if (!service_slot) return;
  // The countdown keys skip a switch that is already done; the recording keys pass false and reach
  // add or remove regardless.
  if (only_when_needed && service_slot->has(s) == on) return;
  auto done = on ? service_slot->add(s) : service_slot->remove(s);
  if (!done) std::fprintf(stderr, "[hotkeys] %s: %s\n", s.text, done.error().c_str());
}

}  // namespace

void set_shortcut_service(ShortcutService* service) {
  std::lock_guard lock(service_mutex);
  service_slot = service;
}

void set_recording_hotkeys(app::App& app, bool on) {
  recording_on.store(on);
  static std::once_flag portal_started;
  // The portal job is started once per process, and a nullopt answer counts as that start. Turning
  // the keys off leaves the job running; recording_on then holds its activations back.
  if (on) std::call_once(portal_started, [&app] { start_shortcuts_backend(app); });
  switch_one(kStop, on, false);
  switch_one(kPause, on, false);
}

bool recording_hotkeys_on() { return recording_on.load(); }

void set_countdown_keys(services::Host&, bool on) {
  switch_one(kStart, on, true);
  switch_one(kCancel, on, true);
}

std::chrono::seconds countdown_timeout(std::optional<std::uint32_t> seconds) {
  if (!seconds) return std::chrono::seconds(15);
  // Compared before adding, so a huge count can't wrap: 10 gives 15, 59 gives 64, 300 gives 65.
  return std::chrono::seconds(*seconds < 60 ? *seconds + 5 : 65);
}

bool countdown_keys(services::Host& host, bool on, std::optional<std::uint32_t> seconds) {
  // An off call counts too: on takes 1, off takes 2, and the timer of 1 wakes to find 2 and leaves
  // the keys alone. The thread holds host by reference, so host must outlive the wait.
  const std::uint64_t generation = countdown_generation.fetch_add(1) + 1;
  set_countdown_keys(host, on);
  if (!on) return true;
  try {
    std::thread([&host, generation, wait = countdown_timeout(seconds)] {
      std::this_thread::sleep_for(wait);
      // A later call owns the keys now.
      if (countdown_generation.load() == generation) set_countdown_keys(host, false);
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void shortcut_pressed(app::App& app, const Shortcut& s, bool pressed) {
  if (!pressed) return;
  if (s.id() == kStart.id() && s == kStart)
    app.emit("countdown:key", "start");
  else if (s.id() == kPause.id() && s == kPause)
    app.emit("capture:shortcut", "pause");
  else if (s.id() == kStop.id() && s == kStop)
    app.emit("capture:shortcut", "stop");
  else if (s.id() == kCancel.id() && s == kCancel)
    app.emit("countdown:key", "cancel");
}

void portal_shortcut_activated(app::App& app, std::string_view id) {
  if (!recording_on.load() || (id != "stop" && id != "pause")) return;
  app.emit("capture:shortcut", std::string(id));
}

std::optional<std::uint64_t> start_shortcuts_backend(app::App& app) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!wayland) return std::nullopt;
  try {
    return app.background().start("qm-shortcuts", [&app](jobs::JobContext& job) {
      const std::vector<qm_capture::PortalShortcut> shortcuts = {
          {"stop", "Stop the recording"}, {"pause", "Pause or resume the recording"}};
      auto ended = qm_capture::run_portal_shortcuts(
          shortcuts, [&app](const std::string& id) { portal_shortcut_activated(app, id); },
          [&job] { return job.cancelled(); });
      if (!ended)
        std::fprintf(stderr, "[hotkeys] the desktop's shortcuts portal: %s\n",
                     qm_capture::to_text(ended.error()).c_str());
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace qm_desktop::capture
