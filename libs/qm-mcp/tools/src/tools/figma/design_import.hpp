// The design import tools: `figma_import` turns a storyboard drawn in Figma (a frame, a section
// or a page of frames) into beats of editable layers with staggered entrances, a clip group and
// a media folder per frame; `figma_frame_image` brings one frame or layer in as a single sharp
// picture. The import never edits the project itself: it reads it through `with_project` and
// changes it only by running other tools, and the whole import is folded into one undo step.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::figma {

// Runs another tool by name on the same host.
using ToolRunner = std::function<Answer(std::string_view, nlohmann::json)>;

// A frame chosen for import: the top-left corner of its bounding box and its node id.
struct FrameRef {
  double y = 0;
  double x = 0;
  std::string node_id;
};

// One clip the import added.
struct ImportedLayer {
  std::string clip_id;
  nlohmann::json rect;  // the rect the element was given, or null
  std::size_t frame_index = 0;
  double opacity = 1;
  std::string label;
};

// Frames at most an import takes, in reading order.
inline constexpr std::size_t kMaxFrames = 40;

// Rows of 200 design units top to bottom, left to right within a row (stable).
void sort_reading_order(std::vector<FrameRef>& frames);
// "16:9", "9:16", "1:1" or "4:5": the nearest to width ÷ height, the earlier one on a tie.
std::string nearest_aspect(double width, double height);
// A frame name for a group and a folder: separators and runs of white space as one space, at
// most 60 characters; "Frame N" (N counted from 1) when nothing is left.
std::string frame_title(const nlohmann::json& frame, std::size_t index);
// One row per frame from `first`: {"beat", "frame", "layers", "start_us"}.
std::vector<nlohmann::json> figma_frame_rows(const std::vector<nlohmann::json>& frames,
                                             std::size_t first, std::int64_t start,
                                             std::int64_t beat,
                                             const std::vector<ImportedLayer>& layers);
// The text entries of a JSON array; nothing for any other value.
std::set<std::string> folder_name_set(const nlohmann::json* value);

// Both tools' arms: an import result object, or a message text.
Answer run_figma_import(ToolHost& host, const nlohmann::json& args, const ToolRunner& run);
Answer build_design_import(ToolHost& host, const nlohmann::json& args, const ToolRunner& run,
                           double scale, const std::vector<nlohmann::json>& frames,
                           std::string_view file_key);
// The local path of the linked node's picture, or a message text.
std::expected<std::string, std::string> run_figma_frame_image(const nlohmann::json& args);

// The tools as the dispatcher answers them.
Answer figma_import(ToolHost& host, const nlohmann::json& args);
Answer figma_frame_image(ToolHost& host, const nlohmann::json& args);
nlohmann::json figma_frame_image_entry();
nlohmann::json figma_import_entry();

}  // namespace qm_mcp::figma
