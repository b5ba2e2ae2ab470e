// The preview folder and the preview render: a small MP4 of a stretch of a project through the
// export pipeline, 480 pixels on the short side at 24 frames a second.

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "qm/core/folders.hpp"
#include "qm/engine/encode/video_encoder.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/mcp/tools/call_control.hpp"
#include "tools/host/preview_probe.hpp"
#include "tools/watch/watch.hpp"

namespace qm_mcp::watch {

namespace fs = std::filesystem;
namespace engine = qm_engine::export_;

// Lists .mp4 and .wav files with their write times, the time first so that sorting the pairs puts
// the oldest in front. A folder that can't be opened gives an empty list, and a file whose time
// can't be read is passed over, so pruning won't touch it.
std::vector<std::pair<fs::file_time_type, fs::path>> preview_files(const fs::path& folder) {
  std::vector<std::pair<fs::file_time_type, fs::path>> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    const std::string ext = path.extension().string();
    if (ext != ".mp4" && ext != ".wav") continue;
    std::error_code time_ec;
    const auto when = fs::last_write_time(path, time_ec);
    if (time_ec) continue;
    out.emplace_back(when, path);
  }
  return out;
}

// Leaves the 15 newest files, which makes room for a sixteenth about to be written. With 18 files
// the loop removes indexes 0, 1 and 2. A file that can't be deleted is left for a later call.
void prune_previews(const fs::path& folder) {
  auto files = preview_files(folder);
  if (files.size() < 16) return;
  std::ranges::sort(files);
  for (std::size_t i = 0; i + 15 < files.size(); ++i) {
    std::error_code ec;
    fs::remove(files[i].second, ec);
  }
}

// Prunes on each call, before the caller writes its file, so a new preview is never among those
// removed here. Errors in creating the folder are not reported from this function.
fs::path agent_previews_dir() {
  const fs::path folder = qm_core::folders::cache_dir() / "agent-previews";
  std::error_code ec;
  fs::create_directories(folder, ec);
  prune_previews(folder);
  return folder;
}

std::pair<std::uint32_t, std::uint32_t> preview_size(
    const qm_core::model::project::Aspect& aspect) {
  auto [w, h] = aspect.sides();
  // A missing side falls back to 16:9, which also keeps the divisions below from dividing by zero.
  if (w == 0 || h == 0) w = 16, h = 9;
  // Rounds up to an even number, as video with halved colour planes needs even sides. The cap is
  // even as well. For 1920x1080, 1920 * 480 / 1080 is 853, so the result is 854x480; 1080x1920
  // gives 480x854.
  const auto even_up = [](std::uint64_t x) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>((x + 1) & ~std::uint64_t{1}, UINT32_MAX - 1));
  };
  if (w < h) return {480, even_up(std::uint64_t{h} * 480 / w)};
  return {even_up(std::uint64_t{w} * 480 / h), 480};
}

std::uint64_t preview_bitrate(std::uint32_t width, std::uint32_t height) {
  const double area = static_cast<double>(width) * static_cast<double>(height) / 2'073'600.0;
  // The exponent below 1 makes the rate grow more slowly than the picture: twice the area gives
  // about 1.8 times the bitrate.
  const double rate = 5'000'000.0 * std::pow(area, 0.85) * 0.8746896591546225;
  // Catches NaN as well as zero. The limit on the next line is there because casting a double too
  // large for the integer type is undefined.
  if (!(rate > 0)) return 0;
  if (rate >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rate);
}

// Renders [start, end) of the project to <stem>.mp4 in the preview folder and returns the path
// with the picture size. The same stem leads to the same path, so callers put the range and any
// media id into it.
std::expected<PreviewVideo, std::string> render_preview_video(const Project& project,
                                                              std::int64_t start, std::int64_t end,
                                                              std::string_view stem) {
  const auto [width, height] = preview_size(project.aspect);
  const fs::path path = agent_previews_dir() / (std::string(stem) + ".mp4");
  // Checked before the render, because callers put the path into a JSON report, which has to be
  // UTF-8; otherwise a whole render would be spent on a file that can't be named.
  if (!path_text(path))
    return std::unexpected(std::string(
        "the preview folder's path isn't valid UTF-8, so it can't be reported: set QM_CACHE_DIR "
        "to a folder with a UTF-8 name"));

  engine::ExportSettings settings;
  settings.range = engine::Range{start, end};
  settings.path = path.string();
  settings.bitrate = preview_bitrate(width, height);
  settings.width = width;
  settings.height = height;
  settings.fps = 24;
  settings.constant_quality = true;
  settings.quality = 75;
  settings.cover_lead_in = false;
  // The writer's default encoder when the probe opened it; else the hardware H.264 encoders.
  settings.codec = preview::preview_encoder_choice() == 0
                       ? qm_engine::encode::VideoEncoderSettings{}.codec
                       : qm_engine::encode::VideoCodec::H264;

  const CallControl& control = current_call_control();
  engine::ExportControl run;
  // Called as the export goes on: a cancelled call answers false to stop it, and otherwise the
  // progress is passed on if the caller asked for it.
  run.progress = [&control](std::uint64_t done, std::uint64_t total, std::chrono::nanoseconds) {
    if (control.cancel_requested()) return false;
    if (control.progress) control.progress(done, total);
    return true;
  };

  engine::ProjectFrames frames(project);
  engine::ProjectSound sound(project);
  auto outcome =
      engine::export_project(frames, &sound, settings, engine::timeline_end_us(project), run);
  if (!outcome) return std::unexpected(engine::fmt_error(outcome.error()));
  return PreviewVideo{path, width, height};
}

}  // namespace qm_mcp::watch
