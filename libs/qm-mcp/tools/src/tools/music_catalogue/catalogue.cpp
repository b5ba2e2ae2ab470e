#include "tools/music_catalogue/catalogue.hpp"

#include <cmath>

#include <fmt/format.h>

#include "qm/core/rec/api.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/assets/asset_store.hpp"
#include "qm/engine/decode/probe.hpp"

namespace qm_mcp::music {

namespace rec = qm_core::rec;
namespace fs = std::filesystem;
using qm_core::model::media::BeatGrid;
using qm_core::model::media::MediaRef;

const rec::RecordDesc& describe(const MusicItem*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&MusicItem::id>("id", rec::required),
      rec::field<&MusicItem::title>("title", rec::required),
      rec::field<&MusicItem::kind>("kind", rec::required),
      rec::field<&MusicItem::group>("group", rec::optional_defaulted),
      rec::field<&MusicItem::moods>("moods", rec::defaulted),
      rec::field<&MusicItem::energy>("energy", rec::defaulted),
      rec::field<&MusicItem::seconds>("seconds", rec::defaulted),
      rec::field<&MusicItem::bpm>("bpm", rec::defaulted),
      rec::field<&MusicItem::first_us>("first_us", rec::defaulted),
      rec::field<&MusicItem::bar_offset>("bar_offset", rec::defaulted),
      rec::field<&MusicItem::peaks>("peaks", rec::defaulted),
  };
  static constexpr rec::RecordDesc desc{"MusicItem", fields, {}, "qm_mcp::music::MusicItem"};
  return desc;
}

const rec::RecordDesc& describe(const BackgroundItem*) {
  static constexpr rec::FieldDesc fields[] = {
      rec::field<&BackgroundItem::id>("id", rec::required),
      rec::field<&BackgroundItem::title>("title", rec::required),
      rec::field<&BackgroundItem::group>("group", rec::required),
  };
  static constexpr rec::RecordDesc desc{
      "BackgroundItem", fields, {}, "qm_mcp::music::BackgroundItem"};
  return desc;
}

fs::path music_dir() { return qm_engine::assets::music_dir(); }

std::span<const MusicItem> builtin_sounds() {
  static const std::vector<MusicItem> rows = [] {
    std::vector<MusicItem> out;
    for (const auto& r : qm_engine::assets::builtin_sounds())
      out.push_back(MusicItem{r.id, r.title, r.kind, r.group, r.moods, r.energy, r.seconds, r.bpm,
                              r.first_us, r.bar_offset, r.peaks});
    return out;
  }();
  return rows;
}

std::span<const BackgroundItem> builtin_backgrounds() {
  static const std::vector<BackgroundItem> rows = [] {
    std::vector<BackgroundItem> out;
    for (const auto& r : qm_engine::assets::builtin_backgrounds())
      out.push_back(BackgroundItem{r.id, r.title, r.group});
    return out;
  }();
  return rows;
}

const MusicItem* builtin_sound_by_name(std::string_view id) {
  for (const MusicItem& row : builtin_sounds())
    if (row.id == id) return &row;
  return nullptr;
}

std::string builtin_music_path(std::string_view id) {
  return std::string(kMusicPrefix) + std::string(id);
}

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
  media.id = qm_core::MediaId::random();
  media.path = std::string(path);
  media.kind = qm_core::model::media::MediaKind::audio;
  media.has_audio = true;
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
    if (!fs::is_regular_file(file, ec))
      return std::unexpected(fmt::format(
          "Nothing was added: the built-in music and sound files aren't installed ({} is "
          "missing), so the clip would be silent. Build the programs again (the files are built "
          "with them) or point QM_MUSIC_DIR at the folder that holds them.",
          qm_core::text::utf8::path_text(file)));
    return std::move(*builtin);
  }
  auto probed = qm_engine::probe::probe_media(path);
  if (!probed) return std::unexpected(probed.error().text());
  return std::move(*probed);
}

}  // namespace qm_mcp::music
