/*
 * Writes the open project's captions to a subtitle file and answers with its path. The caption
 * text and the title are copied out inside with_project, and the later steps work on those copies.
 * A path from the caller goes through safe_path::check, while without one the file is named after
 * the title. The file is written last, so a refusal before that leaves the disk untouched.
 */
#include <array>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/project/caption_file.hpp"
#include "qm/core/text/utf8.hpp"
#include "qm/mcp/tools/app_folders.hpp"
#include "qm/mcp/tools/grants.hpp"
#include "qm/mcp/tools/results.hpp"
#include "tools/export/export_tools.hpp"
#include "tools/json_access.hpp"
#include "tools/safe_path/safe_path.hpp"
#include "tools/tool_entry.hpp"

namespace qm_mcp::export_tools {

using nlohmann::json;
namespace fs = std::filesystem;
using qm_core::model::project::CaptionFileFormat;

namespace {

// Text, then a flush and a check, so a full disk is reported rather than a short file kept.
std::expected<void, std::string> write_text(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  // Binary mode keeps the line ends just as the text has them, also on Windows. An existing file
  // is replaced.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // The stream buffers what it's given, so without this flush a failed write could first show in
  // the destructor, which reports nothing.
  out.flush();
  if (!out) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return {};
}

}  // namespace

Answer captions_export(ToolHost& host, const json& args) {
  const std::string* format = tools::text_member(args, "format");
  // Anything other than exactly "vtt", a missing format included, gives SRT.
  const bool vtt = format && *format == "vtt";
  std::string text, title;
  auto read = host.with_project([&](qm_core::edit::Document& d) -> Answer {
    text = qm_core::model::project::caption_file_text(
        d.project(), vtt ? CaptionFileFormat::vtt : CaptionFileFormat::srt);
    title = d.project().metadata.title;
    // The lambda has to return an Answer, but its real results leave through the captured text and
    // title.
    return json(nullptr);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  const std::string_view trimmed = qm_core::text::utf8::trim_white_space(text);
  // A WebVTT file opens with the word WEBVTT even when it has no cues, so that word alone counts
  // as empty, just as blank SRT text does.
  if (trimmed.empty() || trimmed == "WEBVTT")
    return std::unexpected(
        std::string("there are no captions yet (captions_generate or caption_add)"));

  const fs::path folder = grants::write_folder(host, "captions_export", args);
  fs::path file;
  if (const std::string* path = tools::text_member(args, "path")) {
    static constexpr std::array<std::string_view, 2> extensions = {"srt", "vtt"};
    auto checked = safe_path::check(*path, extensions, folder);
    if (!checked) return std::unexpected(std::move(checked.error()));
    file = std::move(*checked);
  } else {
    // A title with nothing usable left would name a hidden ".srt".
    std::string name = qm_core::folders::safe_file_name(title);
    if (name.empty()) name = "Untitled";
    file = folder / (name + (vtt ? ".vtt" : ".srt"));
  }
  // The untrimmed text is written; the trimmed view served only the test for emptiness.
  if (auto ok = write_text(file, text); !ok) return std::unexpected(std::move(ok.error()));
  return dispatch::json_text_result(json{{"path", file.string()}});
}

json captions_export_entry() {
  return tools::tool_entry(
      "captions_export",
      "Writes the captions as a subtitle file (srt, default, or vtt) next to the exports, or at "
      "`path`. Returns the path.",
      json{{"type", "object"},
           {"properties",
            json{{"format", json{{"type", "string"}, {"enum", json::array({"srt", "vtt"})}}},
                 {"path", json{{"type", "string"}}}}}});
}

}  // namespace qm_mcp::export_tools
