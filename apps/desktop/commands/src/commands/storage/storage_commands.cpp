/*
 * Measures, moves, prunes and clears the program's cache. Quick questions are answered directly,
 * while moving and pruning run as background jobs; a move tells its progress through events. The
 * move and its cancel command share one stop flag behind a mutex. Pruning first notes what the
 * open project uses and hands that to the steps that delete, and the same pass serves both the
 * six-hourly cleanup and the prune command.
 */
#include "commands/storage/storage_commands.hpp"

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "services/host.hpp"
#include "shell/shell.hpp"
#include "app/proxy_caches.hpp"
#include "code/code_prune.hpp"
#include "jobs/jobs.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/projects/listing.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"
#include "launch/restart.hpp"
#include "storage/cache_storage.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The latest move's stop flag: a move runs while it is there and clear.
std::mutex move_mutex;
// Read and replaced only under move_mutex. The job holds its own share of the flag, so it stays
// valid when a later move puts a new one here.
std::shared_ptr<std::atomic<bool>> move_stop;

// Reads the ids straight from the package's "project.json" without opening the project. Parsing
// doesn't throw: a missing or damaged file gives a value that isn't an object, and so an empty
// set.
std::set<std::string> media_ids_of(const fs::path& package) {
  std::set<std::string> ids;
  std::ifstream in(package / "project.json", std::ios::binary);
  const json project = json::parse(in, nullptr, false);
  if (!project.is_object() || !project.contains("media") || !project["media"].is_array())
    return ids;
  for (const auto& m : project["media"])
    if (m.is_object() && m.contains("id") && m["id"].is_string())
      ids.insert(m["id"].get<std::string>());
  return ids;
}

// The open project's media ids and the render keys of its code layers, which pruning keeps.
struct OpenUse {
  std::set<std::string> media, code_keys;
};

// Everything is copied under the document lock, so a long pruning pass can use it without holding
// up edits.
OpenUse open_use(services::Host& host) {
  OpenUse use;
  auto doc = host.state().lock_document();
  for (const auto& m : doc->project().media) use.media.insert(m.id.to_string());
  use.code_keys = code::code_render_keys(doc->project());
  return use;
}

}  // namespace

Result storage_usage(StorageContext& c) {
  const auto folders = storage::program_folders();
  std::vector<storage::LibraryProject> projects;
  // Empty when no project has a path; no entry is then marked as the open one.
  const auto open = c.host.state().project_path();
  for (const auto& entry :
       qm_library::projects::library_folder_listing(c.host.state().library_folder()))
    projects.push_back({entry.title, entry.path, entry.modified_ms, media_ids_of(entry.path),
                        open && fs::path(entry.path) == *open});
  auto usage = storage::usage(
      folders.cache, storage::parse_limit(c.host.settings().get("storage.limit")), projects);
  // The caches the proxies' service makes again on demand.
  usage["proxy_bytes"] = app::proxy_cache_bytes(c.host);
  return usage;
}

Result storage_cache_location(StorageContext&) {
  return storage::cache_location(storage::program_folders());
}

Result storage_cache_move(StorageContext& c) {
  const auto folders = storage::program_folders();
  const auto given = c.args.optional<std::string>("folder");
  // Without a "folder" the cache goes back to its default place. With one it gets a folder of its
  // own there: "/mnt/big" becomes "/mnt/big/Quillmont Cache".
  fs::path target = folders.default_cache;
  if (given) {
    // The empty test must come first, as front() on an empty string is undefined.
    if (given->empty() || given->front() != '/')
      return reject(
          base::app_error_coded("storage.moveNotAbsolute", {}, "Pick a folder for the cache."));
    target = fs::path(*given) / "Quillmont Cache";
  }
  if (storage::inside(target, folders.cache))
    return reject(base::app_error_coded(
        "storage.moveInside", {}, "That folder is already where the cache is. Pick another one."));
  // Held until the command returns, so checking the old flag and putting in the new one are a
  // single step and two calls can't both start a move.
  std::lock_guard lock(move_mutex);
  if (move_stop && !move_stop->load())
    return reject(
        base::app_error_coded("storage.moveRunning", {}, "The cache is already being moved."));
  auto stop = std::make_shared<std::atomic<bool>>(false);
  move_stop = stop;
  services::Host& host = c.host;
  const std::string folder_text = qm_core::text::utf8::path_text(target);
  // The job outlives this call, so it takes copies of all but the host, which must live as long as
  // the job does.
  host.background().start("qm-cache-move", [&host, folders, target, stop,
                                            folder_text](jobs::JobContext& job) {
    const auto report = [&](std::string state, storage::MoveProgress p,
                            std::optional<std::string> error) {
      json payload = {
          {"state", state}, {"done", p.done}, {"total", p.total}, {"folder", folder_text}};
      if (error) payload["error"] = *error;
      host.emit("storage:cache-move", payload);
    };
    // Quitting raises the same flag as the cancel command, so move_cache has just one thing to
    // watch.
    std::stop_callback on_quit(job.stop_token(), [&] { stop->store(true); });
    const auto moved = storage::move_cache(folders, target, *stop, [&](storage::MoveProgress p) {
      report("moving", p, std::nullopt);
    });
    if (moved) {
      report("done", storage::MoveProgress{}, std::nullopt);
    } else if (moved.error() == "cancelled") {
      // A cancelled move comes back as an error with this text, and is reported as a state of its
      // own without an "error" entry.
      report("cancelled", {}, std::nullopt);
    } else {
      report("failed", {}, moved.error());
    }
    // Raised after every outcome to mark the move as over; left clear, it would make each later
    // move be refused as already running.
    stop->store(true);
  });
  // Answered while the move is still going on; how it ends is told only by the event.
  return json(folder_text);
}

// Only raises the flag and doesn't wait for the job; with no move ever started it does nothing.
Result storage_cache_move_cancel(StorageContext&) {
  std::lock_guard lock(move_mutex);
  if (move_stop) move_stop->store(true);
  return json(nullptr);
}

std::uint64_t prune_cache(services::Host& host) {
  const auto root = storage::program_folders().cache;
  const OpenUse open = open_use(host);
  const auto& keep = open.media;
  // Code renders first, by their own rule; then the rest of the cache by age and size.
  std::uint64_t freed =
      code::prune_program_code_renders(open.code_keys, host.state().library_folder());
  freed += clear_unused_mattes(host);
  // A setting that parses to nothing skips its step. Age comes before size, so the limit is
  // applied to what is left.
  if (const auto age = storage::parse_age(host.settings().get("storage.proxyAge")))
    freed += storage::prune_by_age(root, *age, keep, fs::file_time_type::clock::now());
  if (const auto limit = storage::parse_limit(host.settings().get("storage.limit")))
    freed += storage::prune_to_limit(root, *limit, keep);
  return freed;
}

void start_cache_cleanup(services::Host& host) {
  host.background().start("qm-cache-cleanup", [&host](jobs::JobContext& job) {
    std::mutex m;
    std::condition_variable_any wake;
    for (;;) {
      if (const auto freed = prune_cache(host))
        std::fprintf(stderr, "[storage] pruning freed %llu bytes\n",
                     static_cast<unsigned long long>(freed));
      std::unique_lock lock(m);
      // The predicate stays false, so a stray wake doesn't shorten the pause, and the wait returns
      // false both after six hours and on a stop request. The check of job.cancelled() then tells
      // the two apart.
      if (wake.wait_for(lock, job.stop_token(), std::chrono::hours(6), [] { return false; }) ||
          job.cancelled())
        return;
    }
  });
}

Result storage_prune(StorageContext& c) {
  services::Host& host = c.host;
  host.background().start("qm-cache-prune",
                          [&host](jobs::JobContext&) { (void)prune_cache(host); });
  return json(nullptr);
}

Result storage_clear(StorageContext& c) {
  const auto folders = storage::program_folders();
  // No "path" leaves this unset, which is different from the empty set that an unreadable project
  // gives.
  std::optional<std::set<std::string>> media;
  if (auto path = c.args.optional<std::string>("path")) media = media_ids_of(*path);
  // No proxy job may write into the files about to go.
  app::reset_proxies(c.host);
  return json(storage::clear(folders.cache, media));
}

// No answer is expected: the main window closes as when the person closes it, and the program
// starts again once it has ended.
Result storage_restart(StorageContext& c) {
  // Asked for before the quit is posted, so the wish is already noted when the program ends.
  launch::ask_restart();
  auto& shell = c.host.shell();
  shell.run_on_main([&shell] {
    shell.close_window("main");
    shell.quit();
  });
  return json(nullptr);
}

}  // namespace qm_desktop::commands
