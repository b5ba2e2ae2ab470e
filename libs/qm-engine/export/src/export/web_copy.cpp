/*
 * Makes a smaller MP4 copy of a finished export, for the web. make_web_copy probes the export,
 * wraps it as the only clip of a temporary project and exports that with a size, frame rate and
 * bitrate worked out by the helpers here. The copy is kept only if it comes out clearly smaller.
 * Whether written, skipped or failed, the outcome is one variant, which web_copy_json turns into
 * JSON.
 */
#include "qm/engine/export/web_copy.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/decode/probe.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/export/frame_loop.hpp"
#include "qm/engine/export/project_source.hpp"

namespace qm_engine::export_ {
namespace {

namespace fs = std::filesystem;

std::uint32_t rounded_side(double x) {
  const double r = std::round(x);
  // The limits are tested before the cast, which would be undefined for a double that doesn't fit.
  // The result is even and at least 2.
  const std::uint64_t v = r <= 0              ? 0
                          : r >= 4294967295.0 ? 4294967295u
                                              : static_cast<std::uint64_t>(r);
  return (static_cast<std::uint32_t>(v < 3 ? 2 : v)) & ~1u;
}

std::uint64_t truncated(double x) {
  // Written as "not above 0" so that a value that is not a number gives 0 as well.
  if (!(x > 0)) return 0;
  if (x >= 1.8e19) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

}  // namespace

bool web_copy_applies(const std::string& export_path) {
  std::string ext = qm_core::text::utf8::lossy(fs::path(export_path).extension().native());
  if (!ext.empty()) ext.erase(0, 1);
  // Folds ASCII letters only, so the locale has no say and "clip.MP4" passes as mp4.
  for (char& c : ext) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return ext == "mp4" || ext == "mov";
}

Size web_copy_size(std::uint32_t width, std::uint32_t height) {
  const std::uint32_t longest = std::max(width, height);
  const double l = std::max<std::uint32_t>(longest, 2);
  // Sides up to 1280 are kept, those up to 1440 come down to 1280, and larger ones to 1440: 1920 x
  // 1080 becomes 1440 x 810.
  const double target = longest <= 1280 ? l : longest <= 1440 ? 1280.0 : 1440.0;
  const double s = target / l;
  return {rounded_side(width * s), rounded_side(height * s)};
}

std::uint32_t web_copy_fps(std::optional<double> probed_rate) {
  // An unknown rate counts as 30; a known one is rounded, so 29.97 also gives 30.
  if (!probed_rate || !std::isfinite(*probed_rate)) return 30;
  return static_cast<std::uint32_t>(std::clamp(std::round(*probed_rate), 1.0, 60.0));
}

std::uint64_t default_bitrate(Size size, std::uint32_t fps) {
  // Reckons 0.16 bits for each pixel of each frame: 1440 x 810 at 30 fps gives about 5.6 Mbit/s.
  // The result is held between 4 and 10.
  const double raw =
      double(size.width) * size.height * std::clamp<std::uint32_t>(fps, 24, 60) * 0.16;
  return static_cast<std::uint64_t>(std::clamp(raw, 4'000'000.0, 10'000'000.0));
}

std::uint64_t web_copy_bitrate(Size size, std::uint32_t fps, std::uint64_t source_bytes,
                               std::int64_t duration_us) {
  const double seconds = std::max(static_cast<double>(duration_us) / 1e6, 0.1);
  // The aim is 72 % of the export's own average rate: 30 MB over 60 s is 4 Mbit/s, so the target
  // is 2.88, below any default. The least duration of 0.1 s avoids dividing by zero, and the floor
  // of 200'000 keeps very small exports from getting next to no bits.
  const std::uint64_t source_rate = truncated(8.0 * static_cast<double>(source_bytes) / seconds);
  const std::uint64_t target = truncated(0.72 * static_cast<double>(source_rate));
  return std::max<std::uint64_t>(std::min(default_bitrate(size, fps), target), 200'000);
}

std::string web_copy_path(const std::string& export_path) {
  const fs::path p(export_path);
  std::string stem = qm_core::text::utf8::lossy(p.stem().native());
  if (stem.empty()) stem = "export";
  return (p.parent_path() / (stem + "-web.mp4")).native();
}

WebCopy make_web_copy(const std::string& export_path, encode::VideoCodec codec) {
  if (!web_copy_applies(export_path))
    return WebCopySkipped{"web copies are for MP4 and MOV exports"};
  auto media = probe::probe_media(export_path);
  if (!media) return WebCopyFailed{"couldn't write the file: " + media.error().text()};
  if (!media->duration || !media->width || !media->height)
    return WebCopyFailed{
        "couldn't write the file: the export has no picture to make a web copy of"};
  const std::uint32_t w = *media->width, h = *media->height;
  const auto streams = probe::probe_media_streams(export_path);
  const std::uint32_t fps = web_copy_fps(streams ? streams->frame_rate : std::nullopt);
  const Size size = web_copy_size(w, h);

  namespace model = qm_core::model;
  model::project::Project project = model::project::new_project("Web copy");
  // The canvas takes the export's own sides, made even, so the project has the picture's shape.
  project.aspect = model::project::Aspect::custom(std::max(w & ~1u, 2u), std::max(h & ~1u, 2u));
  project.frame_rate = fps;
  project.background = "#000000";
  // The duration and id are read here because the next step moves the media into the project.
  const qm_core::Time duration = *media->duration;
  const auto id = media->id;
  project.media.push_back(std::move(*media));
  auto clip = model::clip::Clip::make(model::clip::ClipKind::Broll, model::clip::TrackKind::Broll,
                                      qm_core::Time{}, duration);
  clip.media_id = id;
  project.timeline.clips.push_back(std::move(clip));

  const std::uint64_t source_bytes = file_len(export_path);
  ExportSettings settings;
  settings.path = web_copy_path(export_path);
  settings.width = size.width;
  settings.height = size.height;
  settings.fps = fps;
  settings.constant_quality = false;
  settings.bitrate = web_copy_bitrate(size, fps, source_bytes, duration.us);
  settings.codec = codec;
  ProjectFrames frames(project);
  ProjectSound sound(project);
  const auto done = export_project(frames, &sound, settings, timeline_end_us(project), {});
  if (!done) return WebCopyFailed{fmt_error(done.error())};
  // A copy must stay under 90 % of the export, so one of 10 MB needs a copy below 9 MB. Otherwise
  // the copy is deleted and reported as skipped, not failed.
  if (static_cast<double>(source_bytes) * 0.9 > static_cast<double>(done->bytes))
    return WebCopyWritten{settings.path, done->bytes};
  std::error_code ec;
  fs::remove(settings.path, ec);
  return WebCopySkipped{
      fmt::format("the export ({} MB) is already about as small", source_bytes / 1'000'000)};
}

std::string web_copy_json(const WebCopy& copy) {
  nlohmann::json j = nlohmann::json::object();
  if (const auto* w = std::get_if<WebCopyWritten>(&copy)) {
    j["path"] = w->path;
    j["bytes"] = w->bytes;
  } else if (const auto* s = std::get_if<WebCopySkipped>(&copy)) {
    j["skipped"] = s->reason;
  } else {
    j["failed"] = std::get<WebCopyFailed>(copy).text;
  }
  // A path may hold bytes that aren't valid UTF-8; they are replaced, where dump would otherwise
  // throw.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qm_engine::export_
