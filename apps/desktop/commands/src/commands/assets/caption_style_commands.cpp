/*
 * Answers the page's calls for saved caption styles by passing them to the style store. Only
 * saving touches the open project, and it holds the document lock while it does. The thumbnail is
 * the one body with work of its own: it looks for a kept picture under a hash of style and text,
 * and otherwise draws a frame of a temporary project and keeps it for the next call.
 */
#include "commands/assets/caption_style_commands.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>

#include <nlohmann/json.hpp>

#include "exports/kept_renderer.hpp"
#include "qm/core/commands/captions/caption_add.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/rec/api.hpp"
#include "qm/core/folders.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/text/sip_hash.hpp"
#include "qm/engine/export/frame_renderer.hpp"
#include "qm/engine/vector/base64.hpp"
#include "state/app_state.hpp"
#include "qm/mcp/tools/caption_styles/style_store.hpp"

namespace qm_desktop::commands {

namespace styles = qm_mcp::caption_styles;
using nlohmann::json;

Result caption_styles_list(CaptionStyleContext&) {
  return Answer::json_text(qm_core::rec::to_text(styles::list_saved_styles()));
}

Result caption_style_save(CaptionStyleContext& c) {
  const auto& name = c.args.at<std::string>("name");
  const qm_core::ClipId clip{c.args.at<qm_core::rec::Uuid>("clipId")};
  // Both results are declared outside the locked block so they can be read after the lock is
  // released. A default "saved" counts as success, so "style" has to be checked first below.
  std::expected<styles::SavedStyle, std::string> style = std::unexpected(std::string());
  std::expected<void, std::string> saved;
  {
    // The clip's look is read and saved while the project can't change under it.
    auto doc = c.state.lock_document();
    style = styles::style_from_clip(doc->project(), clip, name);
    if (style) saved = styles::save_style(*style);
  }
  if (!style) return reject_text(style.error());
  if (!saved) return reject_text(saved.error());
  return Answer::json_text(qm_core::rec::to_text(*style));
}

Result caption_style_rename(CaptionStyleContext& c) {
  auto renamed = styles::rename_style(c.args.at<std::string>("from"), c.args.at<std::string>("to"));
  if (!renamed) return reject_text(renamed.error());
  return Answer(nullptr);
}

namespace {

std::string jpeg_data_url(std::span<const std::uint8_t> jpeg) {
  return "data:image/jpeg;base64," + qm_engine::vector::base64_encode(jpeg);
}

}  // namespace

Result caption_style_thumbnail(CaptionStyleContext& c) {
  namespace fs = std::filesystem;
  const auto found = styles::saved_style(c.args.at<std::string>("name"));
  if (!found) return Answer(nullptr);
  json style = styles::style_json(*found);
  if (!style.is_object()) return Answer(nullptr);
  // The name isn't part of the look: without it a renamed style keeps its picture, and equal
  // styles share one.
  style.erase("name");
  const std::string& text = c.args.at<std::string>("text");
  qm_core::text::SipHash13 hash;
  hash.write(style.dump());
  // The byte 0xFF never occurs in valid UTF-8, so it marks where the style ends and the text
  // begins.
  hash.write("\xff");
  hash.write(text);
  hash.write("\xff");
  // Sixteen hex digits and the closing zero.
  char key[17];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(hash.finish()));
  const fs::path file =
      qm_core::folders::cache_dir() / "caption-style-thumbs" / (std::string(key) + ".jpg");
  if (std::ifstream kept(file, std::ios::binary); kept) {
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(kept), {}};
    // An empty file counts as missing and the picture is drawn again.
    if (!bytes.empty()) return Answer(json(jpeg_data_url(bytes)));
  }
  json args = style;
  args["text"] = text;
  args["start"] = 0;
  // The frame is taken at 1600000 of these 2400000, two thirds of the way through the caption.
  args["duration"] = 2400000;
  auto call = qm_core::commands::CommandCall::from_args<
      qm_core::commands::captions::caption_add::CaptionAdd>(std::move(args));
  if (!call) return Answer(nullptr);
  qm_core::edit::Document sample(qm_core::model::project::new_project("Quillmont"));
  if (!sample.apply_single(*call)) return Answer(nullptr);
  auto jpeg = c.frames.with(480, 270, [&](qm_engine::export_::FrameRenderer& renderer) {
    return renderer.render_jpeg(sample.project(), 1600000);
  });
  // The outer result comes from the kept renderer, the inner one from render_jpeg; either failing
  // gives null.
  if (!jpeg || !*jpeg) return Answer(nullptr);
  std::error_code ec;
  // Errors in keeping the picture aren't reported: the page still gets the drawn frame, and a
  // later call draws it again.
  fs::create_directories(file.parent_path(), ec);
  // Written beside its name and renamed, so a reader never sees half a picture.
  const fs::path part = fs::path(file).concat(".part");
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>((*jpeg)->data()),
            static_cast<std::streamsize>((*jpeg)->size()));
  // Closing flushes the stream, so a write that fails late still shows in the check below and the
  // part file isn't renamed.
  out.close();
  if (out) fs::rename(part, file, ec);
  if (!out || ec) fs::remove(part, ec);
  return Answer(json(jpeg_data_url(**jpeg)));
}

Result caption_style_delete(CaptionStyleContext& c) {
  return Answer(json(styles::delete_style(c.args.at<std::string>("name"))));
}

}  // namespace qm_desktop::commands
