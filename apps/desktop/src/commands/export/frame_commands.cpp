// The export side's other answers from the window: one rendered frame for the page (PNG bytes),
// the check before an export (the tool layer's export check run on a copy of the project), and
// the captions written as a SubRip or WebVTT file in the export folder.
#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "app/app.hpp"
#include "commands/export/copy_host.hpp"
#include "commands/export/export_commands.hpp"
#include "exports/kept_renderer.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/caption_file.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
namespace engine = qm_engine::export_;
using nlohmann::json;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;

namespace {

Project snapshot(app::App& app) {
  auto doc = app.state().lock_document();
  return doc->project();
}

// A frame's height for `width` in the shape W:H, made even and at least 2.
std::uint32_t frame_height(const Aspect& aspect, std::uint32_t width) {
  const auto [w, h] = aspect.sides();
  if (w == 0 || h == 0) return width;
  const std::uint64_t height = (std::uint64_t{width} * h / w + 1) & ~std::uint64_t{1};
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(height, 2, 16384));
}

}  // namespace

Result export_frame(Context& c) {
  Project project = snapshot(c.app);
  if (const auto* text = c.args.get<std::string>("aspect")) {
    auto aspect = Aspect::parse(*text);
    if (!aspect) return reject_text(aspect.error());
    project.aspect = *aspect;
  }
  if (const auto* only = c.args.get<std::string>("onlyClip")) {
    auto& clips = project.timeline.clips;
    const auto kept = std::ranges::find_if(clips, [&](const auto& clip) { return clip.id.to_string() == *only; });
    if (kept == clips.end()) return reject_text(fmt::format("No clip {} in the project.", *only));
    auto clip = std::move(*kept);
    clips.clear();
    clips.push_back(std::move(clip));
  }
  if (!c.args.optional<bool>("zooms").value_or(true)) project.timeline.zooms.clear();
  const std::uint32_t width = std::clamp<std::uint32_t>(c.args.at<std::uint32_t>("width"), 160, 1920) & ~1u;
  const std::uint32_t height = frame_height(project.aspect, width);
  const bool checker = c.args.optional<bool>("checker").value_or(false);
  const std::int64_t at = std::max<std::int64_t>(c.args.at<std::int64_t>("timeUs"), 0);
  auto png = c.app.frames().with(width, height, [&](engine::FrameRenderer& renderer) {
    // With the checker on, the canvas colour is left out: the page draws its squares behind.
    renderer.set_background_left_out(checker);
    return renderer.render_png(project, at);
  });
  if (!png) return reject_text(png.error());
  if (!*png) return reject_text(engine::to_text(png->error()));
  Answer a;
  a.bytes = app::RawBody{std::string((*png)->begin(), (*png)->end()),
                         {{"x-width", std::to_string(width)},
                          {"x-height", std::to_string(height)}}};
  return a;
}

Result export_check(Context& c) {
  CopyHost host(snapshot(c.app), export_folder(c.app));
  auto report = qm_mcp::dispatch::run_tool(host, "export_check", json::object());
  if (!report) return reject_text(report.error());
  // The tool answers its report as JSON text in its first block.
  const json* block = report->contains("content") && !(*report)["content"].empty() ? &(*report)["content"][0] : nullptr;
  if (report->value("isError", false))
    return reject_text(block ? block->value("text", "The export check failed.") : "The export check failed.");
  if (!block || !block->contains("text")) return Answer(*report);
  return Answer::json_text(block->at("text").get<std::string>());
}

Result captions_export(Context& c) {
  using qm_core::model::project::CaptionFileFormat;
  const std::string& format = c.args.at<std::string>("format");
  if (format != "srt" && format != "vtt")
    return reject(app::app_error_coded("captions.formatUnknown", {{"format", format}},
                                       "Captions are written as SubRip (srt) or WebVTT (vtt)."));
  const bool vtt = format == "vtt";
  const Project project = snapshot(c.app);
  const std::string text = qm_core::model::project::caption_file_text(project, vtt ? CaptionFileFormat::vtt : CaptionFileFormat::srt);
  const std::string_view trimmed = qm_core::text::utf8::trim_white_space(text);
  if (trimmed.empty() || trimmed == "WEBVTT")
    return reject(app::app_error_coded("captions.noneToExport", {},
                                       "There are no captions to export yet: add or make captions first."));
  const fs::path path = export_folder(c.app) / (export_base_name(project.metadata.title) + (vtt ? ".vtt" : ".srt"));
  if (auto written = write_whole(path, text); !written) return reject(app::app_error_internal(written.error()));
  return json(qm_core::text::utf8::path_text(path));
}

}  // namespace qm_desktop::commands
