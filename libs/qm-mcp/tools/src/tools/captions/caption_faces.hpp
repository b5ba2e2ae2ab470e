// Keeping captions off faces: which caption boxes cover a face seen in the full-frame footage
// under them, and the one edit that moves them under the chin or to the top of the frame.
#pragma once

#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/ids.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::caption_faces {

// Space left under the lowest face bottom, as a share of the frame height.
inline constexpr float face_margin = 0.015f;
// A caption box whose bottom would pass this line goes to the top instead.
inline constexpr float lowest_caption_bottom = 0.82f;
inline constexpr float top_caption_y = 0.1f;

struct FaceOverlap {
  std::vector<std::pair<qm_core::ClipId, float>> captions;  // clip and its box height
  float below_face = face_margin;
};

// At each caption's middle time: the faces of the footage that fills the frame there.
FaceOverlap captions_over_faces(const qm_core::model::project::Project& project);

// The new top of the listed captions: under the faces when the tallest box fits above the
// lowest caption line, else the top of the frame. None when the list is empty.
std::optional<float> clear_y(const FaceOverlap& overlap);

// Moves the captions that cover a face as one `clip_modify` step; null when none does (no step
// is made), else null after the edit, or the edit's error text.
Answer clear_captions_from_faces(qm_core::edit::Document& document);

Answer captions_clear_face(ToolHost& host, const nlohmann::json& args);
nlohmann::json captions_clear_face_entry();

// Whether `dispatch::run_tool` moves captions off faces after the tool succeeds: its row says so.
bool refreshes_caption_places(std::string_view tool);

}  // namespace qm_mcp::caption_faces
