// The export side's other answers from the window: one rendered frame for the page (PNG bytes),
// the check before an export (the tool layer's export check run on a copy of the project), and
// the captions written as a SubRip or WebVTT file in the export folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/export/copy_host.hpp"
#include "commands/export/export_commands.hpp"
#include "exports/kept_renderer.hpp"
#include "exports/window_frame.hpp"
#include "records/export_request.hpp"
#include "records/preview_records.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/caption_file.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/scene/cursor_glide.hpp"
#include "qm/mcp/tools/dispatch.hpp"
#include "state/app_state.hpp"

namespace qm_desktop::commands {

namespace fs = std::filesystem;
namespace engine = qm_engine::export_;
using nlohmann::json;
using qm_core::model::project::Aspect;
using qm_core::model::project::Project;

namespace {

Project snapshot(state::AppState& state) {
  auto doc = state.lock_document();
  return doc->project();
}

// The span the frame belongs to, for what this thread draws meanwhile (the pointer's glide back
// at the end of a looping piece); the thread's span before is put back on every way out.
class SpanScope {
 public:
  explicit SpanScope(const std::optional<::qm_desktop::records::LoopSpan>& span)
      : before_(qm_engine::scene::export_thread_state_swap(
            span ? qm_engine::scene::ExportSpan{true, span->start, span->last, span->end}
                 : qm_engine::scene::ExportSpan{})) {}
  ~SpanScope() { qm_engine::scene::set_export_span(before_); }
  SpanScope(const SpanScope&) = delete;
  SpanScope& operator=(const SpanScope&) = delete;

 private:
  qm_engine::scene::ExportSpan before_;
};

}  // namespace

Result export_frame(ExportContext& c) {
  const SpanScope span(c.args.optional<::qm_desktop::records::LoopSpan>("loopSpan"));
  exports::FrameOptions options;
  if (const auto* text = c.args.get<std::string>("aspect")) {
    auto aspect = Aspect::parse(*text);
    if (!aspect) return reject_text(aspect.error());
    options.aspect = *aspect;
    if (const auto mode = c.args.optional<records::ReframeMode>("reframe"))
      options.reframe = exports::reframe_mode(*mode);
  }
  Project project = snapshot(c.state);
  if (const auto* only = c.args.get<std::string>("onlyClip")) {
    const auto& clips = project.timeline.clips;
    if (std::ranges::none_of(clips, [&](const auto& clip) { return clip.id.to_string() == *only; }))
      return reject_text(fmt::format("No clip {} in the project.", *only));
    options.clips = std::vector<std::string>{*only};
  }
  if (!c.args.optional<bool>("zooms").value_or(true)) project.timeline.zooms.clear();
  auto framed = exports::framed_copy(std::move(project), options);
  if (!framed) return reject_text(framed.error());
  const auto size = exports::frame_size(
      framed->aspect, std::clamp<std::uint32_t>(c.args.at<std::uint32_t>("width"), 160, 1920));
  const bool checker = c.args.optional<bool>("checker").value_or(false);
  const std::int64_t at = std::max<std::int64_t>(c.args.at<std::int64_t>("timeUs"), 0);
  auto png = c.frames.with(size.width, size.height, [&](engine::FrameRenderer& renderer) {
    // With the checker on, the canvas colour is left out: the page draws its squares behind.
    // The renderer is shared, so it is put back for the next frame whatever happens.
    renderer.set_background_left_out(checker);
    auto drawn = renderer.render_png(*framed, at);
    renderer.set_background_left_out(false);
    return drawn;
  });
  if (!png) return reject_text(png.error());
  if (!*png) return reject_text(engine::to_text(png->error()));
  Answer a;
  a.bytes = base::RawBody{
      std::string((*png)->begin(), (*png)->end()),
      {{"x-width", std::to_string(size.width)}, {"x-height", std::to_string(size.height)}}};
  return a;
}

Result export_check(ExportContext& c) {
  CopyHost host(snapshot(c.state), export_folder(c.settings), c.frames);
  auto report = qm_mcp::dispatch::run_tool(host, "export_check", json::object());
  if (!report) return reject_text(report.error());
  // The tool answers its report as JSON text in its first block.
  const json* block = report->contains("content") && !(*report)["content"].empty()
                          ? &(*report)["content"][0]
                          : nullptr;
  if (report->value("isError", false))
    return reject_text(block ? block->value("text", "The export check failed.")
                             : "The export check failed.");
  if (!block || !block->contains("text")) return Answer(*report);
  return Answer::json_text(block->at("text").get<std::string>());
}

Result captions_export(ExportContext& c) {
  using qm_core::model::project::CaptionFileFormat;
  const std::string& format = c.args.at<std::string>("format");
  if (format != "srt" && format != "vtt")
    return reject(base::app_error_coded("captions.formatUnknown", {{"format", format}},
                                        "Captions are written as SubRip (srt) or WebVTT (vtt)."));
  const bool vtt = format == "vtt";
  const Project project = snapshot(c.state);
  const std::string text = qm_core::model::project::caption_file_text(
      project, vtt ? CaptionFileFormat::vtt : CaptionFileFormat::srt);
  const std::string_view trimmed = qm_core::text::utf8::trim_white_space(text);
  if (trimmed.empty() || trimmed == "WEBVTT")
    return reject(
        base::app_error_coded("captions.noneToExport", {},
                              "There are no captions to export yet: add or make captions first."));
  const fs::path path = export_folder(c.settings) /
                        (export_base_name(project.metadata.title) + (vtt ? ".vtt" : ".srt"));
  if (auto written = write_whole(path, text); !written)
    return reject(base::app_error_internal(written.error()));
  return json(qm_core::text::utf8::path_text(path));
}

}  // namespace qm_desktop::commands
