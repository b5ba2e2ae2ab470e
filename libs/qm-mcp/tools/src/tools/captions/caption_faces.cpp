/*
 * Finds captions whose box crosses a face in the footage behind them and moves them all to one
 * height in a single edit. `face_at` looks up one face at a moment; `captions_over_faces` asks it
 * at each caption's middle and gathers the overlapping clips and the lowest face bottom; `clear_y`
 * turns that into one y, and `clear_captions_from_faces` applies it to the document. Heights are
 * shares of the frame, and faces can be compared with captions directly because only footage
 * filling the frame is considered.
 */
#include "tools/captions/caption_faces.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include <nlohmann/json.hpp>

#include "qm/core/commands/clip/clip_modify.hpp"
#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/text_content.hpp"
#include "qm/core/model/clip/time_map.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/lanes.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/results.hpp"
#include "qm/mcp/tools/tool_row.hpp"
#include "tools/tool_entry.hpp"
#include "tools/shared/timeline_facts.hpp"

namespace qm_mcp::caption_faces {

using nlohmann::json;
using qm_core::Time;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;

namespace {

// Footage this close to the whole frame counts as filling it.
constexpr float full_frame = 0.99f;

bool is_caption(const Clip& clip) {
  return clip.kind == qm_core::model::clip::ClipKind::Caption && clip.content &&
         std::holds_alternative<qm_core::model::clip::TextContent>(*clip.content);
}

struct Face {
  float top = 0, bottom = 0;
};

// The face of the frame-filling footage at `at`, nearest in its file's time; none without one.
std::optional<Face> face_at(const Project& project, Time at) {
  for (const Clip& c : project.timeline.clips) {
    // A clip covers its start but not its end, so at a cut the later clip is the one looked at.
    if (c.start > at || !(at < qm_core::model::timeline::clip_end(c))) continue;
    // Faces are measured within their own footage; in a smaller box they would first have to be
    // mapped through the clip's transform.
    if (!(c.transform.width >= full_frame && c.transform.height >= full_frame)) continue;
    const auto* media = qm_core::model::project::media_of(project, c);
    // Footage without known faces is passed over and the search goes on, so the first clip in
    // project order that has faces wins.
    if (!media || media->faces.empty()) continue;
    // The clip's time map gives microseconds into the file; faces are stamped in seconds, hence
    // the division.
    const double file_s = (double(c.source_in.us) + qm_core::model::timing::source_offset(
                                                        c.time_map(), double(at.us - c.start.us))) /
                          1e6;
    const auto nearest = std::ranges::min_element(
        media->faces, {}, [&](const auto& f) { return std::fabs(double(f.t) - file_s); });
    // A face's y is its centre: y 0.4 with h 0.2 spans 0.3 to 0.5.
    return Face{nearest->y - nearest->h / 2, nearest->y + nearest->h / 2};
  }
  return std::nullopt;
}

}  // namespace

FaceOverlap captions_over_faces(const Project& project) {
  FaceOverlap out;
  std::optional<float> lowest;
  for (const Clip& c : project.timeline.clips) {
    if (!is_caption(c)) continue;
    const auto face = face_at(project, Time{c.start.us + c.duration.us / 2});
    if (!face) continue;
    // Taken before the overlap test, so a face that no caption covers still pushes the shared line
    // down.
    lowest = std::max(lowest.value_or(face->bottom), face->bottom);
    const float top = c.transform.y, height = c.transform.height;
    // Edges that only touch don't count as an overlap.
    if (top + height > face->top && top < face->bottom) out.captions.emplace_back(c.id, height);
  }
  out.below_face = lowest.value_or(0) + face_margin;
  return out;
}

std::optional<float> clear_y(const FaceOverlap& overlap) {
  if (overlap.captions.empty()) return std::nullopt;
  float h = 0;
  for (const auto& [id, height] : overlap.captions) h = std::max(h, height);
  // With the lowest face bottom at 0.6, below_face is 0.615: a tallest box of 0.15 ends at 0.765
  // and fits, while one of 0.25 would end at 0.865, past 0.82, and sends every listed caption to
  // 0.1.
  const float sum = overlap.below_face + h;
  // A sum that isn't a number counts as too low.
  return sum <= lowest_caption_bottom ? overlap.below_face : top_caption_y;
}

Answer clear_captions_from_faces(qm_core::edit::Document& document) {
  const FaceOverlap overlap = captions_over_faces(document.project());
  const auto y = clear_y(overlap);
  if (!y) return json(nullptr);
  qm_core::commands::clip::clip_modify::ClipModify move;
  for (const auto& [id, height] : overlap.captions) move.clip_ids.push_back(id);
  move.y = *y;
  auto applied = document.apply(move);
  if (!applied) return std::unexpected(applied.error().message());
  return json(nullptr);
}

Answer captions_clear_face(ToolHost& host, const json&) {
  auto moved = host.with_project(clear_captions_from_faces);
  if (!moved) return std::unexpected(std::move(moved.error()));
  // Reached when no caption had to move as well, since both outcomes come back as a null answer.
  host.project_changed();
  return dispatch::text_result("Captions are clear of the face.");
}

json captions_clear_face_entry() {
  return tools::tool_entry(
      "captions_clear_face",
      "Moves captions that cross the speaker's face to one line under the chin (above it if "
      "there's no room). Caption tools do this on their own once the speaker's face is "
      "known.",
      json{{"type", "object"}, {"properties", json::object()}});
}

bool refreshes_caption_places(std::string_view tool) {
  const dispatch::EditRow* row = dispatch::edit_row(tool);
  return row && row->clears_faces;
}

}  // namespace qm_mcp::caption_faces
