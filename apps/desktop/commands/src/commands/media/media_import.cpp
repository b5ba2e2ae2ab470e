/*
 * Turns picked files and folders into media items through a single batch edit. Paths are expanded,
 * those already known are dropped, and the rest are probed on worker threads without the document
 * lock. The lock is taken twice, once to read the known paths and once to add the items, so the
 * project may change in between; the second duplicate check therefore looks at the project as it
 * then stands. Indexing and thumbnails start after the edit has been applied.
 */
#include "commands/media/media_import.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "commands/edit/edit_commands.hpp"
#include "commands/edit/edit_reply.hpp"
#include "commands/media/media_pictures.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/commands/media/media_import.hpp"
#include "qm/core/logic/media_identity.hpp"
#include "qm/engine/decode/probe.hpp"
#include "services/host.hpp"
#include "services/media_index.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
using qm_core::model::media::MediaRef;

namespace {

// Adds the folder's files to `out`, going into subfolders as they come up. A folder that can't be
// opened adds nothing and isn't reported.
void walk_folder(const fs::path& folder, std::vector<ImportPath>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<fs::path> entries;
  for (const auto& e : it) entries.push_back(e.path());
  // The system lists a folder in no fixed order; sorting makes the import order repeatable. With
  // "a.mp4", folder "b" and "c.mp4", the files of "b" come between the other two.
  std::ranges::sort(entries);
  for (const auto& p : entries) {
    if (p.filename().string().starts_with(".")) continue;
    if (fs::is_directory(p, ec))
      walk_folder(p, out);
    else
      out.push_back({p.string(), true});
  }
}

std::string shown_name(const std::string& path) {
  // A path ending in a slash has an empty file name, so the whole path is shown instead.
  const auto name = fs::path(path).filename().string();
  return name.empty() ? path : name;
}

using Outcome = std::variant<MediaRef, std::string>;

// One file: its media entry, or why it can't be one.
// The probe refuses what isn't media, a file cut short and a picture too large to decode.
Outcome probe_one(const std::string& path) {
  auto probed = qm_engine::probe::probe_media(path);
  if (!probed) return fmt::format("{}: {}", shown_name(path), probed.error().text());
  return std::move(*probed);
}

// Probes the paths in parallel and returns the outcomes in the order of `paths`, whichever
// finishes first; the caller matches them to its entries by index.
std::vector<Outcome> probe_all(shell::Shell& shell, const std::vector<std::string>& paths) {
  const std::size_t n = paths.size();
  shell.emit("media:import", nlohmann::json{{"done", 0}, {"total", n}});
  std::vector<std::optional<Outcome>> slots(n);
  std::mutex lock;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  const unsigned hw = std::thread::hardware_concurrency();
  // At most four workers, two when the core count is unknown, and no more than there are files: 16
  // cores and 3 files give 3. With no files the single worker stops at once.
  const std::size_t workers =
      std::max<std::size_t>(1, std::min<std::size_t>({hw ? std::clamp(hw, 1u, 4u) : 2u, n}));
  {
    // Leaving this block joins the threads, so each slot is filled before the results are read out
    // below.
    std::vector<std::jthread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
      threads.emplace_back([&] {
        for (;;) {
          // The atomic step gives an index to one worker only; a worker stops when the indexes run
          // out.
          const std::size_t i = next.fetch_add(1);
          if (i >= n) return;
          Outcome o = probe_one(paths[i]);
          {
            std::scoped_lock guard(lock);
            slots[i] = std::move(o);
          }
          const std::size_t d = done.fetch_add(1) + 1;
          shell.emit("media:import", nlohmann::json{{"done", d}, {"total", n}});
        }
      });
    }
  }
  std::vector<Outcome> out;
  out.reserve(n);
  for (auto& s : slots) out.push_back(std::move(*s));
  return out;
}

}  // namespace

// A path that isn't a folder, even one that doesn't exist, is passed on as a file, and the probe
// then says what is wrong with it.
std::vector<ImportPath> expand_import_paths(const std::vector<std::string>& paths) {
  std::vector<ImportPath> out;
  for (const auto& p : paths) {
    std::error_code ec;
    if (fs::is_directory(p, ec))
      walk_folder(p, out);
    else
      out.push_back({p, false});
  }
  return out;
}

Result media_import_files(MediaImportContext& c) {
  const auto& paths = c.args.at<std::vector<std::string>>("paths");
  std::set<std::string> known;
  {
    auto doc = c.host.state().lock_document();
    for (const auto& m : doc->project().media) known.insert(m.path);
  }
  std::vector<ImportPath> entries;
  // `known` grows as entries are taken, so a file picked twice, or once directly and once through
  // its folder, is probed once. The first occurrence decides `from_folder`.
  for (auto& e : expand_import_paths(paths))
    if (known.insert(e.path).second) entries.push_back(std::move(e));
  std::vector<std::string> to_probe;
  for (const auto& e : entries) to_probe.push_back(e.path);
  auto outcomes = probe_all(c.host.shell(), to_probe);

  std::vector<MediaRef> found;
  std::vector<std::string> failures;
  // A file that came from a folder and isn't media is dropped silently, since it wasn't picked by
  // name; a file picked directly leaves its reason.
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    if (auto* m = std::get_if<MediaRef>(&outcomes[i]))
      found.push_back(std::move(*m));
    else if (!entries[i].from_folder)
      failures.push_back(std::get<std::string>(outcomes[i]));
  }

  std::vector<MediaRef> added;
  Answer answer;
  {
    auto doc = c.host.state().lock_document();
    std::vector<qm_core::commands::CommandCall> calls;
    // Points into `found`, which must not change until the items have been copied into `added`.
    std::vector<const MediaRef*> accepted;
    for (const auto& m : found) {
      // Compares by same_media rather than by path, against the project and against the items
      // accepted so far in this import.
      const auto same = [&](const MediaRef& other) { return qm_core::logic::same_media(m, other); };
      if (std::ranges::any_of(doc->project().media, same) ||
          std::ranges::any_of(accepted, [&](const MediaRef* a) { return same(*a); }))
        continue;
      accepted.push_back(&m);
    }
    if (accepted.empty()) {
      // Failures become the error only when no item was accepted; otherwise the accepted items are
      // imported.
      if (!failures.empty())
        return reject(base::app_error_internal(fmt::format("{}", fmt::join(failures, "; "))));
      return reject(base::app_error_internal("No new media to import."));
    }
    for (const MediaRef* m : accepted)
      calls.emplace_back(qm_core::commands::media::media_import::MediaImport{*m});
    const std::string label = accepted.size() == 1
                                  ? std::string("Import media")
                                  : fmt::format("Import {} files", accepted.size());
    for (const MediaRef* m : accepted) added.push_back(*m);
    {
      auto applied = doc->apply_batch(label, calls);
      // A refused batch returns here, before the follow-up work and before any background job is
      // started.
      if (!applied) return reject(base::app_error_from_core(applied.error()));
      after_edit({{c.args, c.call}, c.host.state(), c.host.asset_scope(), c.host.preview()}, *doc,
                 *applied);
      // Built while the lock is still held, because it reads the document.
      answer = Answer::json_text(edit_reply_text(*applied, *doc));
    }
  }
  // Descriptions, thumbnails and outlines follow in the background.
  c.media_index.enqueue(c.host, added);
  // Moves the list away, so this comes after the media index has been given it.
  thumbnail_job_start(c.host.background(), c.host.asset_scope(), c.host.shell(), std::move(added));
  return answer;
}

}  // namespace qm_desktop::commands
