/*
 * Builds the cards of a projects folder, newest first. `library_folder_listing` collects the
 * packages and asks `project_list_entry` for a card of each; that stats project.json and uses the
 * cached card for that stamp, or opens the package through `make_card` and stores the result.
 * Facts that can change while project.json stays the same, such as the cover and missing media,
 * are worked out on each call, outside the cache. The small helpers turn times into milliseconds
 * and read a loaded project.
 */
#include "qm/library/projects/listing.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>

#include "fs/path_compare.hpp"
#include "projects/list_cache.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/library/package/package.hpp"

namespace qm_library::projects {

namespace fs = std::filesystem;
using package::PackageError;
using qm_core::model::clip::TrackKind;
using qm_core::model::media::MediaKind;
using qm_core::model::project::Project;

namespace {

// Drops the part below a millisecond: 12 s and 345678901 ns give 12000 + 345 = 12345. Times before
// 1970 become 0, since the result is unsigned.
std::uint64_t to_ms(std::int64_t secs, std::int64_t nanos) {
  if (secs < 0) return 0;
  return static_cast<std::uint64_t>(secs) * 1000 + static_cast<std::uint64_t>(nanos) / 1000000;
}

// A stamp without a time gives 0.
std::uint64_t modified_ms(const FileStamp& stamp) {
  return stamp.mtime ? to_ms(stamp.mtime->first, stamp.mtime->second) : 0;
}

// Falls back to `fallback` where the file system keeps no creation time.
std::uint64_t created_ms(const fs::path& folder, std::uint64_t fallback) {
  struct statx sx{};
  if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME, &sx) != 0) return fallback;
  // A successful call doesn't mean the creation time was filled in; the mask tells which fields
  // were.
  if (!(sx.stx_mask & STATX_BTIME) || sx.stx_btime.tv_sec < 0) return fallback;
  return to_ms(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
}

// The latest clip end, not the sum of the lengths: clips at 0 for 5 µs and at 3 for 4 µs give 7.
// Starting from 0 means an empty timeline, or one that ends before zero, gives 0.
std::int64_t timeline_end(const Project& project) {
  std::int64_t end = 0;
  for (const auto& clip : project.timeline.clips) {
    std::int64_t clip_end = 0;
    // A sum overflows only when both numbers have the same sign, so the sign of the duration tells
    // which limit to clamp to.
    if (__builtin_add_overflow(clip.start.us, clip.duration.us, &clip_end))
      clip_end = clip.duration.us > 0 ? std::numeric_limits<std::int64_t>::max()
                                      : std::numeric_limits<std::int64_t>::min();
    end = std::max(end, clip_end);
  }
  return end;
}

// The pointer leads into `project.media`, so it is good only while the project lives and that list
// is unchanged. Null when the clip has no media id or no entry matches.
const qm_core::model::media::MediaRef* media_of(const Project& project,
                                                const std::optional<qm_core::MediaId>& id) {
  if (!id) return nullptr;
  for (const auto& m : project.media)
    if (m.id == *id) return &m;
  return nullptr;
}

// True at the first clip on the screen track whose media is a video and either has `input` set or
// passes the check against the package's own media folder.
bool holds_recording(const Project& project, const fs::path& package) {
  const fs::path media_folder = package / "media";
  for (const auto& clip : project.timeline.clips) {
    if (clip.track != TrackKind::Screen) continue;
    const auto* m = media_of(project, clip.media_id);
    if (m && m->kind == MediaKind::video &&
        (m->input || paths::after(media_folder, fs::path(m->path))))
      return true;
  }
  return false;
}

// Media that some clip plays, built-in sources aside, in media order.
std::vector<std::string> used_media(const Project& project) {
  std::set<qm_core::MediaId> used;
  for (const auto& clip : project.timeline.clips)
    if (clip.media_id) used.insert(*clip.media_id);
  std::vector<std::string> out;
  // Walking the media list, not the clips, keeps media order and lists a source once however many
  // clips play it.
  for (const auto& m : project.media)
    if (!m.path.starts_with("qm:") && used.contains(m.id)) out.push_back(m.path);
  return out;
}

// Fills the part of a card that the cache may keep. The path, the modified time, the cover fields
// and the missing count are left to `project_list_entry`.
std::expected<CachedCard, PackageError> make_card(const fs::path& package, const FileStamp& stamp) {
  auto loaded = package::open_project_package(package);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const Project& project = loaded->project;
  CachedCard card;
  // The stamp was taken before the package was opened. If project.json is written in between, the
  // card keeps the older stamp and the next lookup comes with a newer one.
  card.stamp = stamp;
  ProjectListEntry& e = card.fields;
  e.id = project.id;
  e.title = project.metadata.title;
  e.created_ms = created_ms(package, modified_ms(stamp));
  e.duration_us = timeline_end(project);
  e.clip_count = project.timeline.clips.size();
  // Measured only when a card is made, so a cached card carries the size from that moment.
  e.size_bytes = folder_size(package);
  e.recorded = holds_recording(project, package);
  if (project.presentation.brand) e.brand = project.presentation.brand->name;
  card.used_media = used_media(project);
  return card;
}

// Any failure of stat counts as missing, also a folder that may not be searched. Links are
// followed, so a dangling link is missing too.
bool exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::expected<ProjectListEntry, PackageError> project_list_entry(const fs::path& package) {
  const fs::path json = package / "project.json";
  struct stat st{};
  if (::stat(json.c_str(), &st) != 0)
    return std::unexpected(PackageError::io(json, {errno, std::generic_category()}));
  const FileStamp stamp{
      std::pair<std::int64_t, std::int64_t>{st.st_mtim.tv_sec, st.st_mtim.tv_nsec},
      static_cast<std::uint64_t>(st.st_size)};

  std::optional<CachedCard> card = list_cache::find(package, stamp);
  // A failed build returns without storing anything, so the next call opens the package again.
  if (!card) {
    auto made = make_card(package, stamp);
    if (!made) return std::unexpected(std::move(made.error()));
    // Has to come before the move in the next step, which takes the contents out of `made`.
    list_cache::store(package, *made);
    card = std::move(*made);
  }

  // Moves only the fields out; `card->used_media` is still needed for the count below.
  ProjectListEntry e = std::move(card->fields);
  e.path = qm_core::text::utf8::path_text(package);
  e.modified_ms = modified_ms(stamp);
  const fs::path cover = package::project_cover_path(package);
  struct stat cst{};
  if (::stat(cover.c_str(), &cst) == 0) {
    if (S_ISREG(cst.st_mode)) e.cover = qm_core::text::utf8::path_text(cover);
    e.cover_ms = to_ms(cst.st_mtim.tv_sec, cst.st_mtim.tv_nsec);
  }
  // Checked on each call, since media files can vanish or return without a write to project.json.
  e.missing_media =
      static_cast<std::uint64_t>(std::count_if(card->used_media.begin(), card->used_media.end(),
                                               [](const std::string& p) { return !exists(p); }));
  return e;
}

// Reads one time and never opens the package. A time before 1970 gives no answer here, whereas a
// card shows it as 0.
std::optional<PackageModified> package_modified(const fs::path& package) {
  struct stat st{};
  if (::stat((package / "project.json").c_str(), &st) != 0 || st.st_mtim.tv_sec < 0)
    return std::nullopt;
  return PackageModified{to_ms(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), package};
}

std::vector<ProjectListEntry> library_folder_listing(const fs::path& folder) {
  std::vector<fs::path> kept;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // A folder that can't be opened gives an empty list and leaves the cache unpruned.
  if (ec) return {};
  for (auto end = fs::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) break;
    if (it->path().extension() == ".quillmont") kept.push_back(it->path());
  }
  std::vector<ProjectListEntry> cards;
  for (const fs::path& p : kept)
    if (auto card = project_list_entry(p)) cards.push_back(std::move(*card));
  // `kept` also holds packages whose card failed and was left out of the list, so pruning goes by
  // what is in the folder.
  list_cache::prune(folder, kept);
  // Newest first; cards with equal times stay in the order the folder gave them.
  std::stable_sort(cards.begin(), cards.end(),
                   [](const auto& a, const auto& b) { return a.modified_ms > b.modified_ms; });
  return cards;
}

}  // namespace qm_library::projects
