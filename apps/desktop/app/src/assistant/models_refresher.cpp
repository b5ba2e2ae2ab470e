/*
 * Keeps one background thread that tries the stored catalogue once, then sleeps and fetches in
 * turn until told to stop. Stopping takes two signals: `stopping`, under the mutex, ends a sleep,
 * and the atomic `going` ends a download. The thread holds a reference to the App, so it must be
 * stopped while the App still stands.
 */
#include "assistant/models_refresher.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "assistant/models_fetch.hpp"
#include "net/http_client.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/languages/models_fetch.hpp"
#include "qm/core/version.hpp"
#include "settings/settings.hpp"
#include "qm/engine/thread_name.hpp"

namespace qm_desktop::assistant {

namespace fs = std::filesystem;
namespace models = qm_languages::models;

namespace {

// Set as the program goes: a download under way stops.
std::atomic<bool> going{false};

// An address's body through the program's one HTTP client; the refresh stops with the program.
std::expected<std::string, std::string> fetch_address(std::string_view url, std::uint64_t limit) {
  net::Request request;
  request.url = std::string(url);
  request.max_bytes = limit;
  request.timeout = std::chrono::seconds(60);
  request.cancel = &going;
  auto got = net::get(request);
  if (!got) return std::unexpected(std::move(got.error().message));
  // Any other status is an error, so the body of an error page is never taken for a catalogue.
  if (got->status != 200) return std::unexpected("status " + std::to_string(got->status));
  return std::move(got->body);
}

// Built anew for each look, so a changed channel counts from the next one. A missing or non-text
// setting means not beta.
models::ModelsSource source_of(app::App& app) {
  const auto channel = app.settings().get("about.channel");
  const bool beta = channel && channel->is_string() && *channel == "beta";
  return models::ModelsSource(qm_core::folders::data_dir() / "models", beta,
                              qm_languages::builtin_catalogue_key(),
                              std::string(qm_core::version()));
}

struct Refresher {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::thread thread;
};

Refresher& refresher() {
  static Refresher r;
  return r;
}

// False when the program is going.
bool sleep_for(std::chrono::seconds span) {
  auto& r = refresher();
  std::unique_lock lock(r.mutex);
  // wait_for returns the predicate's value: false after a full sleep, true once stopping. A stop
  // set before the call ends the wait at once.
  return !r.wake.wait_for(lock, span, [&] { return r.stopping; });
}

}  // namespace

bool refresh_models(app::App& app, const models::ModelsSource& source, bool stored) {
  const std::uint64_t installed = models::current_catalog()->revision;
  std::optional<models::Catalog> newer;
  if (stored) {
    // Strictly newer only: with revision 12 installed, a stored 12 changes nothing.
    if (auto cached = models::load_cached_catalog(source); cached && cached->revision > installed)
      newer = std::move(*cached);
  } else {
    // A download that fails its check, or is older, leaves the current and the stored catalogue.
    if (auto fetched = models::fetch_models_catalog(source, installed, fetch_address))
      newer = std::move(*fetched);
  }
  // The install can still refuse the catalogue; the pages then hear nothing.
  if (!newer || !models::install_catalog(std::move(*newer))) return false;
  app.emit("assistant:models", qm_core::rec::to_tree(*models::current_catalog()));
  return true;
}

void start_models_refresher(app::App& app) {
  auto& r = refresher();
  std::lock_guard lock(r.mutex);
  // `stopping` is never cleared, so no start follows a stop.
  if (r.thread.joinable() || r.stopping) return;
  r.thread = std::thread([&app] {
    qm_engine::name_this_thread("qm-models");
    refresh_models(app, source_of(app), true);
    // The first fetch comes after 8 seconds; the loop's step then sets each later wait to 24
    // hours.
    for (auto wait = std::chrono::seconds(8); sleep_for(wait); wait = std::chrono::hours(24))
      refresh_models(app, source_of(app), false);
  });
}

void stop_models_refresher() {
  auto& r = refresher();
  {
    // Set under the mutex so that a sleeper can't miss it between testing the predicate and
    // starting to wait.
    std::lock_guard lock(r.mutex);
    r.stopping = true;
  }
  going = true;
  r.wake.notify_all();
  // Joined with the mutex released: the thread takes it in sleep_for, and holding it here could
  // block both for good.
  if (r.thread.joinable()) r.thread.join();
}

}  // namespace qm_desktop::assistant
