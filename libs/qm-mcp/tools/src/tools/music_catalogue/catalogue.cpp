/*
 * Turns catalogue names and ordinary paths into media entries. A path with the music prefix is cut
 * down to its id and looked up in the engine's rows, which supply the length and the beat grid.
 * probe_media tries that first and hands the entry out after checking that the matching file is
 * there and that the engine reports no container key problem. Other paths, and prefixed ones with
 * an unknown id, go to the engine's probe.
 */
#include "tools/music_catalogue/catalogue.hpp"

#include <cmath>

#include <fmt/format.h>

#include "qm/core/text/utf8.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_mcp::music {

namespace fs = std::filesystem;
using qm_core::model::media::BeatGrid;
using qm_core::model::media::MediaRef;

const MusicItem* builtin_row_of_path(std::string_view path) {
  if (!path.starts_with(kMusicPrefix)) return nullptr;
  return builtin_sound_by_name(path.substr(kMusicPrefix.size()));
}

std::optional<BeatGrid> row_beat_grid(const MusicItem& row) {
  if (!(row.bpm > 0)) return std::nullopt;
  return BeatGrid{row.bpm, qm_core::Time{row.first_us}, row.bar_offset};
}

std::optional<MediaRef> builtin_media_entry(std::string_view path) {
  const MusicItem* row = builtin_row_of_path(path);
  if (!row) return std::nullopt;
  MediaRef media;
  // A fresh id on each call, so the same track added twice makes two separate entries.
  media.id = qm_core::MediaId::random();
  media.path = std::string(path);
  media.kind = qm_core::model::media::MediaKind::audio;
  media.has_audio = true;
  // Catalogue lengths are in seconds, times in microseconds: 12.5 becomes 12,500,000.
  media.duration = qm_core::Time{
      static_cast<std::int64_t>(std::llround(static_cast<double>(row->seconds) * 1'000'000.0))};
  media.beats = row_beat_grid(*row);
  return media;
}

std::expected<MediaRef, std::string> probe_media(const std::string& path) {
  if (auto builtin = builtin_media_entry(path)) {
    // A clip with no file behind it would play silence: say so instead.
    const fs::path file = music_dir() / (path.substr(kMusicPrefix.size()) + ".qma");
    std::error_code ec;
    // The error_code form doesn't throw, so a folder that can't be read is reported as a missing
    // file.
    if (!fs::is_regular_file(file, ec))
      return std::unexpected(fmt::format(
          "Nothing was added: the built-in music and sound files aren't installed ({} is "
          "missing), so the clip would be silent. Build the programs again (the files are built "
          "with them) or point QM_MUSIC_DIR at the folder that holds them.",
          qm_core::text::utf8::path_text(file)));
    if (const auto shut = qm_engine::assets::container_key_problem())
      return std::unexpected("Nothing was added: " + *shut + ".");
    return std::move(*builtin);
  }
  auto probed = qm_engine::probe::probe_media(path);
  if (!probed) return std::unexpected(probed.error().text());
  return std::move(*probed);
}

}  // namespace qm_mcp::music
