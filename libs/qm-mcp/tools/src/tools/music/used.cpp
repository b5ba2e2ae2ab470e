// The used-music record "music-used.json" in the data folder, the choice of a built-in track
// that prefers ones not used in the last three weeks, and how long ago a track was used.

#include <chrono>

#include "qm/mcp/tools/app_folders.hpp"
#include "tools/music_catalogue/catalogue.hpp"
#include "tools/music/music.hpp"
#include "tools/music/music_steps.hpp"
#include "tools/shared/recent_use.hpp"

namespace qm_mcp::music {

namespace fs = std::filesystem;

namespace {

// The one place that names the record file, so loading and saving can't drift apart.
fs::path used_file() { return data_dir() / "music-used.json"; }

// Never used, or last used more than the window before now (a time after now counts as now).
bool fresh(const MusicUsed& used, const std::string& id, std::uint64_t now) {
  auto it = used.find(id);
  if (it == used.end()) return true;
  // The test is strict: a track used exactly the window's length ago still counts as recent.
  return seconds_since(it->second, now) > kRecencyWindow;
}

}  // namespace

// A clock set before 1970 gives a negative count, which would turn into a huge number when made
// unsigned; it becomes 0 instead.
std::uint64_t now_seconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Unsigned subtraction would wrap when the stored time is later than now, and a track just used
// would look ages old. With then 100 and now 90 the result is 0.
std::uint64_t seconds_since(std::uint64_t then, std::uint64_t now) {
  return then > now ? 0 : now - then;
}

MusicUsed load_used() { return recent::load_music_use(used_file()); }

// Rewrites the whole record with one entry changed: the other ids keep their times, and a repeated
// id keeps just its latest.
void record_music_use(const std::string& id) {
  MusicUsed used = load_used();
  used[id] = now_seconds();
  recent::save_music_use(used_file(), used);
}

// A row matches when one of its moods contains one of the words, so "calm" also hits "calming";
// case counts. Without words nothing matches and the result is empty.
std::optional<std::string> pick_track(std::span<const std::string> words, std::string_view kind,
                                      std::uint64_t variation) {
  const MusicUsed used = load_used();
  const std::uint64_t now = now_seconds();
  std::vector<std::string> matches;
  for (const MusicItem& row : builtin_sounds()) {
    if (row.kind == "sound" || row.kind != kind) continue;
    bool hit = false;
    for (const std::string& mood : row.moods)
      for (const std::string& word : words)
        if (mood.find(word) != std::string::npos) hit = true;
    if (hit) matches.push_back(row.id);
  }
  std::vector<std::string> fresh_ones;
  for (const std::string& id : matches)
    if (fresh(used, id, now)) fresh_ones.push_back(id);
  // Recent use narrows the choice but never empties it: when every match is recent, all of them
  // are back in play.
  const auto& from = fresh_ones.empty() ? matches : fresh_ones;
  if (from.empty()) return std::nullopt;
  // With 3 tracks left, variation 7 takes index 1.
  return from[variation % from.size()];
}

std::optional<std::string> pick_from_candidates(std::span<const std::string> ids,
                                                std::uint64_t variation) {
  const MusicUsed used = load_used();
  const std::uint64_t now = now_seconds();
  std::vector<std::string> valid, fresh_ones;
  // Keeps the caller's order, and an id given twice counts twice in the pick.
  for (const std::string& id : ids) {
    const MusicItem* row = builtin_sound_by_name(id);
    if (!row || row->kind == "sound") continue;
    valid.push_back(id);
    if (fresh(used, id, now)) fresh_ones.push_back(id);
  }
  const auto& from = fresh_ones.empty() ? valid : fresh_ones;
  if (from.empty()) return std::nullopt;
  return from[variation % from.size()];
}

// Whole units, rounded down: 7199 s reads "1 h ago" and 200000 s "2 days ago".
std::string used_ago_text(std::uint64_t seconds) {
  if (seconds < 3600) return "within the hour";
  if (seconds < 86400) return std::to_string(seconds / 3600) + " h ago";
  return std::to_string(seconds / 86400) + " days ago";
}

}  // namespace qm_mcp::music
