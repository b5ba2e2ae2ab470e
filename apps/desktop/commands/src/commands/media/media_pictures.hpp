// Thumbnails and sound outlines of the media items, made in the background and cached in the
// "thumbs" folder of the cache: "<media id>.jpg" (one frame near the start, at most 640 wide)
// for a video, the item's own file for a picture, "<media id>.peaks" (one byte 0..255 per
// hundredth of a second, 400 to 200,000 of them) for anything with sound. Each is announced
// as it is made ("media:thumbnail", "media:waveform"); the commands answer what is cached and
// start the work for the rest.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/bodies.hpp"
#include "qm/core/model/media/media.hpp"
#include "services/forward.hpp"

namespace qm_desktop::commands {

// What the media pictures' bodies reach: the open project (its media), the files the pages may
// load, the background jobs that make the pictures after the call, the shell (its events), and
// the call.
struct MediaPictureContext : CallArgs {
  state::AppState& state;
  web::AssetScope& assets;
  jobs::Jobs& background;
  shell::Shell& shell;
  static MediaPictureContext from(Context& c);
};

using qm_core::model::media::MediaRef;

// The cache's "thumbs" folder, made when missing.
std::expected<std::filesystem::path, base::AppError> thumbnails_folder();
// The item's own file for a picture, else the folder's "<id>.jpg".
std::filesystem::path thumbnail_path(const std::filesystem::path& folder, const MediaRef& media);
// The item's picture as the list's entry {"media_id", "path"}: `thumbnail_path` when that file
// exists, else none.
std::optional<nlohmann::json> media_thumbnail_entry(const std::filesystem::path& folder,
                                                    const MediaRef& media);
// Peaks for the item: 100 a second, 400..200,000; 1,000 without a duration.
std::size_t waveform_length(const MediaRef& media);
// The file's waveform in `n` levels (the engine's: each run's peak as the editor plays the sound,
// a mono file at -3 dB a side, as the square root of its share of full scale, 0..255; a "qm:"
// path takes the built-in sound); none when the file cannot be opened.
std::optional<std::vector<std::uint8_t>> audio_peaks(const std::string& path, std::size_t n);

// Starts making the pictures of the items that no job is working on already, on jobs among
// `background`, each announced through `shell`; the folder they go to is allowed in `assets`.
void thumbnail_job_start(jobs::Jobs& background, web::AssetScope& assets, shell::Shell& shell,
                         std::vector<MediaRef> items);

Result media_thumbnails(MediaPictureContext& c);
Result media_waveforms(MediaPictureContext& c);
Result media_clear_thumbnails(MediaPictureContext& c);

}  // namespace qm_desktop::commands

#define QM_DESKTOP_MEDIA_PICTURE_BODIES                                                   \
  {"media_clear_thumbnails",                                                              \
   &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_clear_thumbnails>}, \
      {"media_thumbnails",                                                                \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_thumbnails>},   \
      {"media_waveforms",                                                                 \
       &::qm_desktop::commands::in_context<&::qm_desktop::commands::media_waveforms>},
