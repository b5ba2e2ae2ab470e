// The steps the generate tools share: the copy of one clip and its surroundings they work from
// once the project is released, argument readers, file names and folders, the picture sent out
// as JPEG, the lanes and the lane stack of the new clip, the media entry of a written file, one
// Runway run with its progress, and the edits applied as one labelled undo step.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/ai/animate.hpp"
#include "qm/ai/stock.hpp"
#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/timeline.hpp"
#include "qm/engine/picture/picture.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::generate {

// What the tools need of the open project for one clip.
struct ClipSnapshot {
  qm_core::model::clip::Clip clip;
  std::string media_path;  // absolute when the project's package is known
  std::string aspect = "16:9";
  std::vector<qm_core::model::timeline::LaneKey> stack;
  std::vector<qm_core::model::clip::Clip> clips;
  std::uint32_t media_width = 1920;
  std::uint32_t media_height = 1080;
  float canvas_width = 1920;
  float canvas_height = 1080;
  qm_core::model::media::MediaKind kind = qm_core::model::media::MediaKind::image;
};

// The label's first five runs of ASCII letters and digits, lower-cased, joined by "-"; "clip"
// when there are none.
std::string file_slug(std::string_view label);
// "Generated" in the program's videos folder.
std::filesystem::path generated_folder();

// The clip with the id text and what lies round it: "no clip …", "that clip has no picture",
// "that clip is sound, with no picture", or the host's own text.
std::expected<ClipSnapshot, std::string> clip_snapshot(ToolHost& host, const std::string& clip_id);
// The open project's aspect, "16:9" when none can be read.
std::string project_aspect_text(ToolHost& host);

// `kind`: absent or not a string is a photo; "kind is photo or video, not …" otherwise.
std::expected<qm_ai::stock::StockKind, std::string> read_stock_kind(const nlohmann::json& args);
// `model` when given (one of the four names, or "unknown model " and the reader's message); else
// `fallback`.
std::expected<qm_ai::animate::AnimateModel, std::string> read_animate_model(
    const nlohmann::json& args, qm_ai::animate::AnimateModel fallback);
// `prompt` trimmed; the two models that need one refuse it empty.
std::expected<std::string, std::string> read_prompt(const nlohmann::json& args,
                                                    qm_ai::animate::AnimateModel model);
// `seconds` when it is a non-negative whole number (held to 32 bits), else 5.
std::uint32_t read_seconds(const nlohmann::json& args);
// A whole-number start in µs, negative ones at 0; none when absent or not whole.
std::optional<std::int64_t> read_start(const nlohmann::json& args);

// The picture as a JPEG (quality 90) for an upload, first reduced with a triangle filter to
// fit in 1920 x 1920 when it is larger.
std::expected<std::string, std::string> picture_to_jpeg(const qm_engine::sprite::Picture& picture);
// The picture file at its own size: "can't read the picture: …" style texts are the callers'.
std::expected<qm_engine::sprite::Picture, std::string> read_picture_file(const std::string& path);
// RGBA resized to exactly `width` x `height` with a triangle filter whose reach widens with the
// reduction.
qm_engine::sprite::Picture resize_triangle(const qm_engine::sprite::Picture& picture,
                                           std::uint32_t width, std::uint32_t height);

// No clip on the lane overlaps start..start + duration; touching ends don't overlap.
bool lane_is_free(const std::vector<qm_core::model::clip::Clip>& clips,
                  qm_core::model::clip::TrackKind track, std::uint16_t lane, std::int64_t start,
                  std::int64_t duration);
// One above the highest lane in use on the track; 0 when it has no clip.
std::uint16_t next_lane_on_track(const std::vector<qm_core::model::clip::Clip>& clips,
                                 qm_core::model::clip::TrackKind track);
// The stack with (B-roll, `lane`) just after the clip's own lane, or last when that isn't in it.
std::vector<qm_core::model::timeline::LaneKey> stack_with_lane_ahead(
    std::vector<qm_core::model::timeline::LaneKey> stack, std::uint16_t lane,
    qm_core::model::clip::TrackKind clip_track, std::uint16_t clip_lane);
// The stack with (images, `lane`) just before the clip's own lane, or first when that isn't in it.
std::vector<qm_core::model::timeline::LaneKey> stack_with_lane_behind(
    std::vector<qm_core::model::timeline::LaneKey> stack, std::uint16_t lane,
    qm_core::model::clip::TrackKind clip_track, std::uint16_t clip_lane);

// The probed file as the project's own entry for it when it has one, else as a new entry.
std::expected<qm_core::model::media::MediaRef, std::string> media_for_file(
    ToolHost& host, const std::filesystem::path& file);

struct GeneratedVideo {
  std::filesystem::path file;
  qm_core::model::media::MediaRef media;
};
// One Runway job for `tool`: progress 0.1, then 0.5 while Runway runs and 0.2 otherwise; the
// written file's media entry.
std::expected<GeneratedVideo, std::string> run_video_generation(
    ToolHost& host, std::string_view tool, const qm_ai::animate::AnimateRequest& request,
    const std::filesystem::path& output);

// The rectangle of a clip's box and its fit's mode (cover when it has none).
qm_core::commands::clip::clip_add_content::CanvasRect clip_rect(
    const qm_core::model::clip::Clip& clip);
qm_core::model::clip::ImageFit clip_fit_or_cover(const qm_core::model::clip::Clip& clip);
// The whole canvas as a clip's box.
qm_core::commands::clip::clip_add_content::CanvasRect whole_canvas();

// The media entry added to the project.
qm_core::commands::CommandCall media_import(const qm_core::model::media::MediaRef& media);

// The commands as one undo step under `label`; the edit result with `extra`'s keys added, as
// the tool's text result.
Answer apply_edits(ToolHost& host, const std::string& label,
                   std::span<const qm_core::commands::CommandCall> calls,
                   const nlohmann::json& extra);

}  // namespace qm_mcp::generate
