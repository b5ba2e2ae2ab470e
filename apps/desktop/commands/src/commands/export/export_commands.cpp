#include "commands/export/export_commands.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "exports/export_queue.hpp"
#include "exports/window_frame.hpp"
#include "qm/core/commands/short_project.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/entry_steps.hpp"
#include "qm/engine/export/project_source.hpp"
#include "qm/engine/export/quality.hpp"
#include "qm/engine/export/sizing.hpp"
#include "qm/engine/vector/export_vector.hpp"
#include "records/export_request.hpp"
#include "services/host.hpp"
#include "settings/settings.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
namespace engine = qm_engine::export_;
using nlohmann::json;
using records::ExportRequest;

fs::path export_folder(const settings::Settings& settings) {
  const std::string setting = settings.get_string_or("export.folder", "");
  if (!setting.empty() && setting.front() == '/') return fs::path(setting);
  return qm_core::folders::videos_dir() / "Exports";
}

std::string export_base_name(std::string_view name) {
  std::string safe = qm_core::folders::safe_file_name(name);
  return safe.empty() ? "Untitled" : safe;
}

namespace {

// Formats the runner writes here; the others answer why not before anything is queued.
std::optional<base::AppError> format_refusal(std::string_view format) {
  if (format == "mov" || format == "mov_alpha")
    return base::app_error_coded(
        "export.proresMacOnly", {},
        "ProRes export is only on macOS. Export MP4, or WebM for a see-through video.");
  return std::nullopt;
}

// The file a format writes, and how.
struct FormatPlan {
  std::string_view extension = "mp4";
  exports::OutputKind output = exports::OutputKind::video;
  std::optional<qm_engine::encode::anim::AnimKind> anim;
  bool see_through = false;
};

FormatPlan format_plan(std::string_view format) {
  using qm_engine::encode::anim::AnimKind;
  if (format == "webm") return {"webm", exports::OutputKind::video, std::nullopt, true};
  if (format == "gif") return {"gif", exports::OutputKind::video, AnimKind::gif, false};
  if (format == "webp") return {"webp", exports::OutputKind::video, AnimKind::webp, false};
  if (format == "svg") return {"svg", exports::OutputKind::svg, std::nullopt, false};
  if (format == "lottie") return {"json", exports::OutputKind::lottie, std::nullopt, false};
  if (format == "wav") return {"wav", exports::OutputKind::wav, std::nullopt, false};
  return {};
}

// Vector files carry graphics only: a project with video clips is refused before it is queued.
std::optional<base::AppError> vector_refusal(const qm_core::model::project::Project& project) {
  const std::uint64_t n = qm_engine::vector::count_video_clips(project);
  if (n == 0) return std::nullopt;
  return base::app_error_coded(
      "export.vectorGraphicsOnly", {{"count", std::to_string(n)}},
      fmt::format("Lottie and SVG are for graphics (titles, shapes, pictures). This project has {} "
                  "video {} "
                  "(recordings, camera or B-roll). Export it as MP4 or MOV, or remove {}.",
                  n, n == 1 ? "clip" : "clips", n == 1 ? "it" : "them"));
}

}  // namespace

namespace {

// The codec a request names; H.264 when it names none (the encoder writes VP9 where no hardware
// encoder takes H.264 or HEVC).
qm_engine::encode::VideoCodec asked_codec(std::string_view codec) {
  return codec == "hevc"  ? qm_engine::encode::VideoCodec::Hevc
         : codec == "vp9" ? qm_engine::encode::VideoCodec::Vp9
                          : qm_engine::encode::VideoCodec::H264;
}

}  // namespace

Result export_start(ExportContext& c) {
  ExportRequest request = c.args.at<ExportRequest>("request");
  if (request.bitrate && (*request.bitrate == 0 || *request.bitrate > 1'000'000'000))
    return reject(base::app_error_coded("export.bitrateRange", {},
                                        "Video bitrate must be 1–1000000000 bits/second."));
  qm_core::model::project::Project project = [&] {
    auto doc = c.state.lock_document();
    return doc->project();
  }();

  if (request.aspect) {
    auto aspect = qm_core::model::project::Aspect::parse(*request.aspect);
    if (!aspect) return reject(base::app_error_internal(aspect.error()));
    // Another shape: the project laid out for it, as the page's frames in that shape show it.
    exports::FrameOptions shape;
    shape.aspect = *aspect;
    shape.reframe = exports::reframe_mode(request.reframe);
    auto reframed = exports::framed_copy(std::move(project), shape);
    if (!reframed) return reject(base::app_error_internal(reframed.error()));
    project = std::move(*reframed);
  }
  std::uint32_t width = request.width;
  std::uint32_t height = request.height;
  if (request.match_source_aspect && !request.aspect) {
    // The size names the short side of the footage's own shape, not the canvas's.
    auto size = engine::output_size(engine::SizeRequest{width, height, true},
                                    qm_core::model::project::footage_aspect(project));
    if (size) {
      width = size->width;
      height = size->height;
    }
  }
  if (width < 2 || width > 16384 || height < 2 || height > 16384)
    return reject(base::app_error_coded("export.dimensionsRange", {},
                                        "Export dimensions must be 2–16384 pixels."));
  const std::string format = request.format.value_or("mp4");
  if (auto refusal = format_refusal(format)) return reject(*refusal);
  const FormatPlan plan = format_plan(format);
  if (plan.output == exports::OutputKind::svg || plan.output == exports::OutputKind::lottie)
    if (auto refusal = vector_refusal(project)) return reject(*refusal);
  const bool see_through = plan.see_through;
  const std::string extension(plan.extension);

  exports::VideoExport job;
  job.see_through = see_through;
  job.output = plan.output;
  job.looped = request.looped;
  // Only an MP4 asked for by name gets a web copy (another name written as MP4 does not).
  job.web_copy = request.web_copy && format == "mp4";
  job.timeline_end_us = engine::timeline_end_us(project);
  auto& s = job.settings;
  if (request.play_area_only && project.timeline.play_area)
    s.range =
        engine::Range{project.timeline.play_area->start.us, project.timeline.play_area->end.us};
  // Even sides, as the encoder takes them, the window's quality numbers and bit rates, and the
  // codec asked for (VP9 in MP4 is what this build always writes; H.264 and HEVC need a
  // hardware encoder).
  engine::FileRequest file;
  file.anim = plan.anim;
  file.see_through = see_through;
  file.codec = asked_codec(request.codec);
  file.cover_at_start = request.cover_at_start;
  engine::fill_settings(s, project, job.timeline_end_us,
                        {request.quality, width, height, request.fps, request.bitrate},
                        engine::window_quality_rules, file);
  job.project = std::move(project);

  fs::path wanted;
  bool numbered = true;
  if (request.path && !request.path->empty() && request.path->front() == '/') {
    // A chosen file is replaced when the export ends well; only another export's hold on it
    // gives a new name.
    wanted = fs::path(*request.path).replace_extension(extension);
    numbered = false;
  } else {
    wanted = export_folder(c.settings) / (export_base_name(request.name) + "." + extension);
  }
  const auto queued = c.exports.enqueue(std::move(job), wanted, numbered);
  return json(qm_core::text::utf8::path_text(queued.path));
}

namespace {

std::uint32_t even_up(std::uint64_t v) { return static_cast<std::uint32_t>(v + (v & 1)); }

// The size of a shape at the given short side, each side rounded up to an even number.
engine::Size size_at_short_side(const qm_core::model::project::Aspect& aspect, std::uint32_t side) {
  const auto [w, h] = aspect.sides();
  if (w == 0 || h == 0) return {even_up(side), even_up(side)};
  if (w >= h) return {even_up((std::uint64_t(side) * w + h - 1) / h), even_up(side)};
  return {even_up(side), even_up((std::uint64_t(side) * h + w - 1) / w)};
}

// The batch's folder: the given one when it is absolute, else a new folder in the export folder
// named from `folder_name` ("Shorts" when nothing is left), numbered while one is there.
fs::path batch_folder(const settings::Settings& settings, const records::QueueRequest& request) {
  if (request.folder && !request.folder->empty() && request.folder->front() == '/')
    return fs::path(*request.folder);
  std::string base = qm_core::folders::safe_file_name(request.folder_name);
  if (base.empty()) base = "Shorts";
  const fs::path parent = export_folder(settings);
  fs::path folder = parent / base;
  std::error_code ec;
  for (std::uint64_t n = 2; fs::exists(fs::symlink_status(folder, ec)); ++n)
    folder = parent / fmt::format("{} {}", base, n);
  return folder;
}

}  // namespace

Result export_batch(ExportContext& c) {
  const auto request = c.args.at<records::QueueRequest>("request");
  if (request.items.empty())
    return reject(
        base::app_error_coded("shorts.pickOne", {}, "Pick at least one short to export."));
  const qm_core::model::project::Project project = [&] {
    auto doc = c.state.lock_document();
    return doc->project();
  }();
  const std::uint32_t side = std::clamp<std::uint32_t>(request.short_side, 144, 4320);
  const std::int64_t end_us = engine::timeline_end_us(project);
  const std::uint32_t fps = std::max<std::uint32_t>(request.fps, 1);

  exports::VideoExport job;
  job.output = exports::OutputKind::batch;
  for (const auto& item : request.items) {
    exports::BatchEntry entry;
    entry.name = item.name;
    if (item.short_id) {
      // A short wins over a shape given beside it.
      auto made = qm_core::commands::shorts::project_for_short(project, *item.short_id);
      if (!made) return reject(base::app_error_from_core(made.error()));
      entry.project = std::move(made->project);
      for (const auto& range : made->ranges)
        entry.pieces.push_back(engine::Range{range.start.us, range.end.us});
    } else if (item.aspect) {
      auto aspect = qm_core::model::project::Aspect::parse(*item.aspect);
      if (!aspect) return reject(base::app_error_internal(aspect.error()));
      exports::FrameOptions shape;
      shape.aspect = *aspect;
      shape.reframe = exports::reframe_mode(item.reframe);
      auto reframed = exports::framed_copy(project, shape);
      if (!reframed) return reject(base::app_error_internal(reframed.error()));
      entry.project = std::move(*reframed);
      entry.pieces.push_back(engine::Range{0, end_us});
    } else {
      return reject(base::app_error_internal("a queue item needs a short or a shape"));
    }
    const engine::Size size = size_at_short_side(entry.project.aspect, side);
    auto& s = entry.settings;
    engine::apply_encoding(s, {request.quality, size.width, size.height, fps, std::nullopt},
                           engine::window_quality_rules);
    s.codec = asked_codec(request.codec);
    job.entries.push_back(std::move(entry));
  }
  job.project = project;
  job.timeline_end_us = end_us;
  const auto queued = c.exports.enqueue(std::move(job), batch_folder(c.settings, request), false);
  return json(qm_core::text::utf8::path_text(queued.path));
}

Result export_cancel(ExportContext& c) {
  c.exports.cancel(c.args.optional<std::uint64_t>("id"));
  return json(nullptr);
}

}  // namespace qm_desktop::commands
