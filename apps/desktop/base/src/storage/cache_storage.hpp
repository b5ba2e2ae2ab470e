// The cache folder on disk: what it holds and how much, pruning it to a limit (least recently
// written first, never what the open project uses), clearing it, and moving it elsewhere.
//
// A move is made safe against being killed at any moment: before the first copy a journal
// ("cache-move-pending.json" in the data folder) names the target; each file is copied under a
// temporary name and renamed when whole; the old files are deleted only after the new place is
// remembered and the record of the finished move written. The next start finishes a move the
// journal names and then deletes the old copies, so every file is always whole in the old
// folder or the new one.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm_desktop::storage {

struct Folders {
  std::filesystem::path cache;          // the cache folder in use
  std::filesystem::path default_cache;  // where it lives when none is chosen
  std::filesystem::path data;           // "cache-folder.txt" and the move records
};

// The program's own folders.
Folders program_folders();
// The same read afresh, for finishing a move at start before anything uses the cache.
Folders start_folders();

struct CacheFile {
  std::filesystem::path path;
  std::uint64_t bytes = 0;
  std::filesystem::file_time_type time{};
};

// Whether the path is the folder or lies inside it, compared by components.
bool inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// Regular files under the folder, recursively, leaving out "code/pictures" and the web view's
// own entries at the top ("WebKit", "EBWebView", "fsCachedData", "Cache.db").
std::vector<CacheFile> cache_files(const std::filesystem::path& root);

// The media id a cache file belongs to: for files in "flow", "proxies" or "thumbs", the file
// name up to its first "."; none otherwise.
std::optional<std::string> media_key(const std::filesystem::path& file);

// "gb-N" → N × 10^9 bytes, anything else → no limit; missing → 10 GB.
std::optional<std::uint64_t> parse_limit(const std::optional<nlohmann::json>& setting);

// {"folder", "total_bytes", "limit_bytes", "projects", "other_bytes", "by_kind"}: bytes per
// top-level folder of the cache ("thumbs", "proxies", ...; loose files as "other"), and per
// library project (the cache files of its media ids), largest first.
struct LibraryProject {
  std::string title;
  std::string path;
  std::uint64_t modified_ms = 0;
  std::set<std::string> media_ids;
  bool open = false;
};
nlohmann::json usage(const std::filesystem::path& root, std::optional<std::uint64_t> limit,
                     const std::vector<LibraryProject>& projects);

// Deletes files, oldest first, until the cache holds at most `limit` bytes; files of the open
// project's media are kept whatever their age. Answers the bytes deleted.
std::uint64_t prune_to_limit(const std::filesystem::path& root, std::uint64_t limit,
                             const std::set<std::string>& open_media);

// "storage.proxyAge": "days-N" (an optional "+" before N) gives N days in seconds; missing or not
// text gives the default of 30 days; any other text, no age rule.
std::optional<std::uint64_t> parse_age(const std::optional<nlohmann::json>& setting);

// Deletes the files older than `max_age_seconds` before `now` that the open project doesn't use:
// every file outside "code" whose media key isn't one of `open_media` (files without one too).
// A time after `now` is never too old. Answers the bytes deleted.
std::uint64_t prune_by_age(const std::filesystem::path& root, std::uint64_t max_age_seconds,
                           const std::set<std::string>& open_media,
                           std::filesystem::file_time_type now);

// Deletes every cache file (with `media` given, only those of these media ids); answers the
// bytes deleted. Files that can't be deleted are skipped.
std::uint64_t clear(const std::filesystem::path& root,
                    const std::optional<std::set<std::string>>& media);

// The folder that the next start will use (the chosen one, else the default).
std::filesystem::path next_cache_folder(const Folders& folders);
// {"folder", "default", "next"}.
nlohmann::json cache_location(const Folders& folders);

struct MoveProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
};

// Copies the cache into `target` and remembers it for the next start; stops (deleting the
// partial copy) when `stop` is set. The text of the failure, or "cancelled".
std::expected<void, std::string> move_cache(const Folders& folders,
                                            const std::filesystem::path& target,
                                            const std::atomic<bool>& stop,
                                            const std::function<void(MoveProgress)>& progress);

// At start, before the cache is used: finishes a move the journal names, then deletes the old
// copies of a finished one.
void finish_cache_move(const Folders& folders);

}  // namespace qm_desktop::storage
