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
#include "qm/engine/assets/asset_store.hpp"

namespace qm_mcp::music {

// The rows and lookups are the engine's own.
using qm_engine::assets::BackgroundItem;
using qm_engine::assets::builtin_backgrounds;
using qm_engine::assets::builtin_music_path;
using qm_engine::assets::builtin_sound_by_name;
using qm_engine::assets::builtin_sounds;
using qm_engine::assets::music_dir;
using qm_engine::assets::MusicItem;

inline constexpr std::string_view kMusicPrefix = "qm:music/";
inline constexpr std::string_view kBackgroundPrefix = "qm:bg/";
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
