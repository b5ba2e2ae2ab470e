/*
 * Measures, prunes and moves the cache folder. Usage, pruning and clearing all start from
 * cache_files, which decides what counts as a cache file, and media_key ties a file to the media
 * it was made from. A move is noted in the data folder before the copying starts, and the new
 * place is remembered only after all files are over. finish_cache_move reads those notes,
 * completes a move that was cut short and then empties the old folder. The running cache, the
 * default one and the data folder travel together in Folders.
 */
#include "storage/cache_storage.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <system_error>

#include "qm/core/folders.hpp"
#include "qm/core/text/utf8.hpp"

namespace qm_desktop::storage {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Holds the chosen cache folder as plain text; when it is absent, the default folder is used.
constexpr const char* kPointer = "cache-folder.txt";
// The journal of a move under way, with "new" and "old" as single paths. While it exists,
// finish_cache_move has something to complete or drop.
constexpr const char* kPending = "cache-move-pending.json";
// The record of a completed copy. Here "old" is a list of folders still to be emptied.
constexpr const char* kFinished = "cache-move-old.json";

// One list serves counting, moving and emptying, so an entry named here is neither counted,
// carried over nor deleted. It is tested at the top of the folder only.
bool web_view_entry(const fs::path& name) {
  return name == "WebKit" || name == "EBWebView" || name == "fsCachedData" || name == "Cache.db";
}

std::string text_of(const fs::path& p) { return qm_core::text::utf8::path_text(p); }

// None means the file couldn't be opened; an empty file gives empty text.
std::optional<std::string> read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written under a temporary name and renamed, so a reader (or the next start) never sees half.
bool write_whole(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  // The temporary file sits in the same folder because a rename can't cross file systems. For the
  // pointer it is ".cache-folder.txt.tmp".
  const fs::path temp = file.parent_path() / ("." + file.filename().string() + ".tmp");
  {
    // The inner block closes the stream before the rename below.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!(out << text) || !out.flush()) return false;
  }
  fs::rename(temp, file, ec);
  return !ec;
}

std::optional<fs::path> chosen_folder(const fs::path& data) {
  auto text = read_text(data / kPointer);
  if (!text) return std::nullopt;
  const std::string trimmed(qm_core::text::utf8::trim_white_space(*text));
  // Only an absolute path counts. An empty or relative one is treated like a missing pointer, and
  // next_cache_folder falls back to the default.
  if (trimmed.empty() || trimmed.front() != '/') return std::nullopt;
  return fs::path(trimmed);
}

void remember(const Folders& folders, const fs::path& target) {
  std::error_code ec;
  // The default is remembered by having no pointer file, so it isn't pinned to the path it has
  // today. Both sides are normalised, so "/a/./b" equals "/a/b".
  if (target.lexically_normal() == folders.default_cache.lexically_normal())
    fs::remove(folders.data / kPointer, ec);
  else
    write_whole(folders.data / kPointer, text_of(target));
}

// Copies one file whole: under a temporary name beside the target, then renamed over it.
std::expected<void, std::string> copy_whole(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // A copy cut short leaves only the ".moving" name behind, which is what lets carry_over take a
  // matching size under the final name as a whole file.
  const fs::path temp = to.parent_path() / ("." + to.filename().string() + ".moving");
  // Overwriting matters on a second try, when the temporary file of a killed copy may still be
  // there.
  fs::copy_file(from, temp, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    fs::remove(temp, ec);
    if (!fs::exists(from)) return {};  // gone meanwhile: nothing to carry over
    return std::unexpected(ec.message());
  }
  fs::rename(temp, to, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

// The pairs of source and target files, and the bytes of all sources together for the progress.
struct Plan {
  std::vector<std::pair<fs::path, fs::path>> files;
  std::uint64_t total = 0;
};

// Walks the folder with a stack of its own and keeps each file's relative path: with root /c and
// target /d, /c/flow/a.mp4 goes to /d/flow/a.mp4. A folder that can't be read is passed over
// without an error.
Plan plan_move(const fs::path& root, const fs::path& target) {
  Plan plan;
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    const fs::path dir = stack.back();
    stack.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path p = it->path();
      if (dir == root && web_view_entry(p.filename())) continue;
      // The target may lie inside the old cache; without this test the move would list its own
      // copies as sources.
      if (p.lexically_normal() == target.lexically_normal()) continue;
      std::error_code sec;
      // The status of the link itself is taken, so symbolic links are neither followed nor copied,
      // and a link in a loop can't trap the walk.
      const auto st = it->symlink_status(sec);
      if (fs::is_directory(st)) {
        stack.push_back(p);
      } else if (fs::is_regular_file(st)) {
        plan.files.emplace_back(p, target / p.lexically_relative(root));
        plan.total += it->file_size(sec);
      }
    }
  }
  return plan;
}

// The copy and everything after it; also the next start's way to finish a killed move. A file
// already whole at the target (same size) is not copied again.
std::expected<void, std::string> carry_over(const Folders& folders, const fs::path& target,
                                            const std::atomic<bool>& stop,
                                            const std::function<void(MoveProgress)>& progress) {
  const Plan plan = plan_move(folders.cache, target);
  MoveProgress p{0, plan.total};
  auto last = std::chrono::steady_clock::now();
  for (const auto& [from, to] : plan.files) {
    // Checked between files only, so a large file is finished before a stop takes effect.
    if (stop.load()) return std::unexpected(std::string("cancelled"));
    std::error_code ec;
    const auto size = fs::file_size(from, ec);
    std::error_code tec;
    // Two error codes keep the cases apart: ec means the source can't be read, tec that the target
    // isn't there yet. A source that has vanished goes to copy_whole, which lets it pass.
    if (ec || fs::file_size(to, tec) != size || tec)
      if (auto copied = copy_whole(from, to); !copied) return copied;
    p.done += ec ? 0 : size;
    // Reports are at least 150 ms apart, so many small files don't flood the receiver.
    if (progress && std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(150)) {
      last = std::chrono::steady_clock::now();
      progress(p);
    }
  }
  // The order lets a kill at any step be picked up. Before the pointer changes, the journal's
  // "old" is still the cache in use and the copy is repeated; after it, "new" is the cache and
  // only the record is missing. The journal goes last.
  remember(folders, target);
  const json record = {{"new", text_of(target)}, {"old", json::array({text_of(folders.cache)})}};
  write_whole(folders.data / kFinished, record.dump());
  std::error_code ec;
  fs::remove(folders.data / kPending, ec);
  // Closes at the full total even when the spacing swallowed the last reports or files vanished on
  // the way.
  if (progress) progress(MoveProgress{plan.total, plan.total});
  return {};
}

}  // namespace

// Compares whole path elements, so /a/bc is not inside /a/b, while a folder is inside itself. A
// trailing slash gives the normalised folder an empty last element, which the second test lets
// through: /a/b/c is inside /a/b/.
bool inside(const fs::path& path, const fs::path& folder) {
  const auto p = path.lexically_normal(), f = folder.lexically_normal();
  auto [a, b] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  return a == f.end() || (std::next(a) == f.end() && a->empty());
}

Folders program_folders() {
  return Folders{qm_core::folders::cache_dir(), qm_core::folders::default_cache_dir(),
                 qm_core::folders::data_dir()};
}

Folders start_folders() {
  return Folders{
      qm_core::folders::configured_cache_dir().value_or(qm_core::folders::default_cache_dir()),
      qm_core::folders::default_cache_dir(), qm_core::folders::data_dir()};
}

std::vector<CacheFile> cache_files(const fs::path& root) {
  std::vector<CacheFile> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    const fs::path rel = it->path().lexically_relative(root);
    const auto first = *rel.begin();
    // Only entries directly in the root are tested; a deeper folder with such a name is counted as
    // usual. The recursion is stopped so nothing beneath is visited.
    if (it.depth() == 0 && web_view_entry(first)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // The folder code/pictures is left out whole, so usage doesn't count it and neither pruning
    // nor clearing removes it.
    if (rel.begin() != rel.end() && first == "code" && std::next(rel.begin()) != rel.end() &&
        *std::next(rel.begin()) == "pictures") {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    std::error_code sec;
    // is_regular_file follows links, so links need their own test.
    if (!it->is_regular_file(sec) || it->is_symlink(sec)) continue;
    CacheFile f{it->path(), it->file_size(sec), it->last_write_time(sec)};
    // A failed file_size returns the largest number there is, which would ruin the sums.
    if (sec) f.bytes = 0;
    out.push_back(std::move(f));
  }
  return out;
}

std::optional<std::string> media_key(const fs::path& file) {
  const fs::path parent = file.parent_path().filename();
  // Only the folder directly above the file counts, so flow/x/a.mp4 has no key.
  if (parent != "flow" && parent != "proxies" && parent != "thumbs") return std::nullopt;
  const std::string name = file.filename().string();
  // Cut at the first dot: "abc.720.mp4" gives "abc", and a name without a dot is the key as it
  // stands.
  return name.substr(0, name.find('.'));
}

std::optional<std::uint64_t> parse_limit(const std::optional<json>& setting) {
  // A missing setting, or one that isn't a string, means 10 GB, while a string that can't be read
  // as a limit means none. "gb-20" gives 20,000,000,000 bytes, and "gb-0" gives a limit of 0.
  if (!setting || !setting->is_string()) return 10'000'000'000ull;
  const std::string text = setting->get<std::string>();
  if (!text.starts_with("gb-")) return std::nullopt;
  std::string n = text.substr(3);
  if (!n.empty() && n.front() == '+') n.erase(0, 1);
  if (n.empty() || !std::ranges::all_of(n, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  if (n.size() > 10) return std::nullopt;  // beyond 64 bits of bytes
  return std::stoull(n) * 1'000'000'000ull;
}

json usage(const fs::path& root, std::optional<std::uint64_t> limit,
           const std::vector<LibraryProject>& projects) {
  const auto files = cache_files(root);
  std::uint64_t total = 0;
  std::map<std::string, std::uint64_t> by_key, by_kind;
  for (const auto& f : files) {
    total += f.bytes;
    if (auto key = media_key(f.path)) by_key[*key] += f.bytes;
    const fs::path rel = f.path.lexically_relative(root);
    const bool loose = std::next(rel.begin()) == rel.end();
    // A file lying directly in the root has no folder to name its kind, so it goes under "other".
    by_kind[loose ? "other" : rel.begin()->string()] += f.bytes;
  }
  json entries = json::array();
  std::uint64_t in_projects = 0;
  std::vector<std::pair<std::uint64_t, json>> rows;
  for (const auto& p : projects) {
    std::uint64_t bytes = 0;
    for (const auto& id : p.media_ids)
      if (auto it = by_key.find(id); it != by_key.end()) bytes += it->second;
    // Projects without cached files get no row.
    if (bytes == 0) continue;
    in_projects += bytes;
    rows.emplace_back(bytes, json{{"title", p.title},
                                  {"path", p.path},
                                  {"bytes", bytes},
                                  {"open", p.open},
                                  {"modified_ms", p.modified_ms}});
  }
  // Largest first; projects of equal size keep the order they came in.
  std::ranges::stable_sort(rows, std::greater{}, &std::pair<std::uint64_t, json>::first);
  for (auto& [b, row] : rows) entries.push_back(std::move(row));
  json kinds = json::object();
  for (const auto& [k, b] : by_kind) kinds[k] = b;
  return json{{"folder", text_of(root)},
              {"total_bytes", total},
              {"limit_bytes", limit ? json(*limit) : json(nullptr)},
              {"projects", entries},
              {"other_bytes", total > in_projects ? total - in_projects : 0},
              {"by_kind", kinds}};
}

std::optional<std::uint64_t> parse_age(const std::optional<json>& setting) {
  // Thirty days in seconds when there is no string setting. "days-7" gives 604,800; a string of
  // another form gives none.
  if (!setting || !setting->is_string()) return 30ull * 86'400;
  const std::string text = setting->get<std::string>();
  if (!text.starts_with("days-")) return std::nullopt;
  std::string n = text.substr(5);
  if (!n.empty() && n.front() == '+') n.erase(0, 1);
  // Twelve digits of days times 86,400 still fit in 64 bits.
  if (n.empty() || n.size() > 12 ||
      !std::ranges::all_of(n, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return std::stoull(n) * 86'400;
}

std::uint64_t prune_by_age(const fs::path& root, std::uint64_t max_age_seconds,
                           const std::set<std::string>& open_media, fs::file_time_type now) {
  std::uint64_t freed = 0;
  for (const auto& f : cache_files(root)) {
    // Code renders are passed over here as in prune_to_limit.
    if (const fs::path rel = f.path.lexically_relative(root);
        !rel.empty() && *rel.begin() == "code")
      continue;
    // Files of open media stay, however old.
    if (auto key = media_key(f.path); key && open_media.contains(*key)) continue;
    // A file dated now or later is kept, and so is one exactly as old as the limit.
    if (f.time >= now || now - f.time <= std::chrono::seconds(max_age_seconds)) continue;
    std::error_code ec;
    // Counted only when this call removed it; a file already gone adds nothing.
    if (fs::remove(f.path, ec) && !ec) freed += f.bytes;
  }
  return freed;
}

std::uint64_t prune_to_limit(const fs::path& root, std::uint64_t limit,
                             const std::set<std::string>& open_media) {
  auto files = cache_files(root);
  std::uint64_t size = 0;
  for (const auto& f : files) size += f.bytes;
  // Oldest first, by the time of the last write.
  std::ranges::stable_sort(files, {}, &CacheFile::time);
  std::uint64_t freed = 0;
  for (const auto& f : files) {
    // Files passed over below still count in the size, so the cache can end above the limit. With
    // a limit of 10 and sizes 6 (oldest, open), 5 and 4, the 6 stays, the 5 goes, and the loop
    // stops at 10.
    if (size <= limit) break;
    if (auto key = media_key(f.path); key && open_media.contains(*key)) continue;
    // Code renders go whole, by their own rule: a file taken out of one would leave it marked
    // done without its frames.
    if (const fs::path rel = f.path.lexically_relative(root);
        !rel.empty() && *rel.begin() == "code")
      continue;
    std::error_code ec;
    if (!fs::remove(f.path, ec) || ec) continue;
    freed += f.bytes;
    size -= std::min(size, f.bytes);
  }
  return freed;
}

std::uint64_t clear(const fs::path& root, const std::optional<std::set<std::string>>& media) {
  std::uint64_t freed = 0;
  for (const auto& f : cache_files(root)) {
    // Without a set, everything cache_files lists goes, code renders included. With one, only
    // files whose key is in it go, so an empty set removes nothing.
    if (media) {
      auto key = media_key(f.path);
      if (!key || !media->contains(*key)) continue;
    }
    std::error_code ec;
    if (fs::remove(f.path, ec) && !ec) freed += f.bytes;
  }
  return freed;
}

fs::path next_cache_folder(const Folders& folders) {
  return chosen_folder(folders.data).value_or(folders.default_cache);
}

json cache_location(const Folders& folders) {
  const fs::path next = next_cache_folder(folders);
  const bool is_default =
      folders.cache.lexically_normal() == folders.default_cache.lexically_normal();
  json out = {{"folder", text_of(folders.cache)}, {"default", is_default}, {"next", nullptr}};
  // "next" stays null while the running folder is also the remembered one. Otherwise it is
  // "default" when no pointer is set, or the chosen path.
  if (next.lexically_normal() != folders.cache.lexically_normal())
    out["next"] = next == folders.default_cache && !chosen_folder(folders.data)
                      ? json("default")
                      : json(text_of(next));
  return out;
}

std::expected<void, std::string> move_cache(const Folders& folders, const fs::path& target,
                                            const std::atomic<bool>& stop,
                                            const std::function<void(MoveProgress)>& progress) {
  const auto fail = [&](std::string text) -> std::expected<void, std::string> {
    std::error_code ec;
    // The journal is taken back, so finish_cache_move doesn't resume a move that was cancelled or
    // failed.
    fs::remove(folders.data / kPending, ec);
    if (target.lexically_normal() != folders.default_cache.lexically_normal())
      fs::remove_all(target, ec);
    return std::unexpected(std::move(text));
  };
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return fail(ec.message());
  {
    // A real write is tried before anything is noted or copied, since creating a folder that
    // already exists succeeds even where writing isn't allowed.
    const fs::path probe = target / ".quillmont-write-check";
    std::ofstream out(probe, std::ios::binary);
    if (!(out << "ok") || !out.flush()) return fail("the folder can't be written");
    out.close();
    fs::remove(probe, ec);
  }
  const json journal = {{"new", text_of(target)}, {"old", text_of(folders.cache)}};
  // Without a journal a killed copy couldn't be resumed, so no file is copied until it is written.
  if (!write_whole(folders.data / kPending, journal.dump()))
    return fail("the move couldn't be noted in the data folder");
  auto carried = carry_over(folders, target, stop, progress);
  if (!carried) return fail(carried.error());
  return {};
}

void finish_cache_move(const Folders& folders) {
  if (auto text = read_text(folders.data / kPending)) {
    // Parsing without exceptions: broken text gives a value that isn't an object, both paths stay
    // empty, and the journal is dropped in the last branch.
    const json journal = json::parse(*text, nullptr, false);
    const fs::path target = journal.is_object() ? fs::path(journal.value("new", "")) : fs::path();
    const fs::path old = journal.is_object() ? fs::path(journal.value("old", "")) : fs::path();
    if (target.is_absolute() && old == folders.cache) {
      // Never set, so the completion can't be cancelled. If the copy fails, the journal stays and
      // the next call tries again.
      const std::atomic<bool> never{false};
      (void)carry_over(folders, target, never, nullptr);
    } else if (target.is_absolute() && target == folders.cache) {
      // Killed after the new place was remembered: only the record of the old one is left to
      // write.
      const json record = {{"new", text_of(target)}, {"old", json::array({text_of(old)})}};
      write_whole(folders.data / kFinished, record.dump());
      std::error_code ec;
      fs::remove(folders.data / kPending, ec);
    } else {
      std::error_code ec;
      fs::remove(folders.data / kPending, ec);
    }
  }
  auto text = read_text(folders.data / kFinished);
  if (!text) return;
  const json record = json::parse(*text, nullptr, false);
  // Read afresh because carry_over above may just have changed the pointer, while folders.cache
  // still names the old place.
  const fs::path current = next_cache_folder(folders);
  if (record.is_object() && record.contains("old") && record["old"].is_array()) {
    for (const auto& old : record["old"]) {
      if (!old.is_string()) continue;
      const fs::path folder(old.get<std::string>());
      // With the current cache at /a/b and the old one at /a, emptying /a would delete the cache
      // in use. Nested folders are left alone in either direction.
      if (inside(current, folder) || inside(folder, current)) continue;
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // The old folder itself and its web view entries stay; everything else directly in it is
        // removed with its contents.
        if (web_view_entry(it->path().filename())) continue;
        std::error_code rec;
        fs::remove_all(it->path(), rec);
      }
    }
  }
  std::error_code ec;
  // Removed last, so a clean-up that was killed is repeated by the next call.
  fs::remove(folders.data / kFinished, ec);
}

}  // namespace qm_desktop::storage
