// The built-in sound catalogue (music tracks, seamless loops and recorded sound effects) and the
// built-in background pictures, as the tools list them: the engine's own catalogues, carried in
// the program (the rows of the files its music folder holds). Built-in sources are named
// "qm:music/<id>" and "qm:bg/<id>".
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/model/media/media.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_mcp::music {

struct MusicItem {
  std::string id{};
  std::string title{};
  std::string kind{};  // "track", "loop" or "sound"
  std::optional<std::string> group{};
  std::vector<std::string> moods{};
  std::uint8_t energy = 3;
  float seconds = 0;
  float bpm = 0;
  std::int64_t first_us = 0;
  std::uint8_t bar_offset = 0;
  std::vector<std::uint8_t> peaks{};
  bool operator==(const MusicItem&) const = default;
};

struct BackgroundItem {
  std::string id{};
  std::string title{};
  std::string group{};
  bool operator==(const BackgroundItem&) const = default;
};

const qm_core::rec::RecordDesc& describe(const MusicItem*);
const qm_core::rec::RecordDesc& describe(const BackgroundItem*);

// The engine's music folder (given at start-up, else $QM_MUSIC_DIR, else beside the program).
std::filesystem::path music_dir();

std::span<const MusicItem> builtin_sounds();
std::span<const BackgroundItem> builtin_backgrounds();
// The row whose id is exactly that text.
const MusicItem* builtin_sound_by_name(std::string_view id);

inline constexpr std::string_view kMusicPrefix = "qm:music/";
inline constexpr std::string_view kBackgroundPrefix = "qm:bg/";
std::string builtin_music_path(std::string_view id);
// The catalogue row a "qm:music/" path names.
const MusicItem* builtin_row_of_path(std::string_view path);
// A row's beat grid (none when its bpm is not above 0).
std::optional<qm_core::model::media::BeatGrid> row_beat_grid(const MusicItem& row);

// The media entry of a "qm:music/" catalogue source without reading a file: its length and,
// when its bpm is above 0, its beat grid; none for any other path.
std::optional<qm_core::model::media::MediaRef> builtin_media_entry(std::string_view path);
// A new media entry for a built-in catalogue source or a file; the probe's error text.
std::expected<qm_core::model::media::MediaRef, std::string> probe_media(const std::string& path);

}  // namespace qm_mcp::music
