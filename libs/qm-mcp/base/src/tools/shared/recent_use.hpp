// The two small files in the data folder that remember what recent videos used: the design
// history ("design-history.json": per project id, its title, when it was recorded and its design
// choices) and the music use file ("music-used.json": per built-in track id, when it was last
// used). Each is read as a whole: a file that is missing or doesn't read, or one entry that
// doesn't, reads as empty. Both are written compact with their keys in byte order; a failure
// to write is not reported.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "qm/core/rec/api.hpp"

namespace qm_mcp::recent {

struct DesignEntry {
  std::string title;
  std::uint64_t recorded = 0;          // seconds since 1970-01-01 00:00 UTC
  std::set<std::string> choices;       // "preset …", "font …", "music …", "backdrop …"
  bool operator==(const DesignEntry&) const = default;
};
// By project id (its UUID text).
using DesignHistory = std::map<std::string, DesignEntry>;
// By built-in track id: when it was last used, in seconds since 1970-01-01 00:00 UTC.
using MusicUse = std::map<std::string, std::uint64_t>;

// The reader's error for text that isn't a history ([title, seconds, [choices]] per id).
std::expected<DesignHistory, qm_core::rec::ReadError> read_design_history(std::string_view text);
std::string design_history_text(const DesignHistory& history);
std::expected<MusicUse, qm_core::rec::ReadError> read_music_use(std::string_view text);
std::string music_use_text(const MusicUse& use);

// Empty when the file is missing or doesn't read.
DesignHistory load_design_history(const std::filesystem::path& file);
MusicUse load_music_use(const std::filesystem::path& file);
// The whole text in place, the folder made first when missing.
void save_design_history(const std::filesystem::path& file, const DesignHistory& history);
void save_music_use(const std::filesystem::path& file, const MusicUse& use);

}  // namespace qm_mcp::recent
