// The brand kit's extras after a build: its LUT on the footage and its animated character on
// the ending, run through the same tools an agent would call. Never fails the build: what it
// did or couldn't do comes back as notes for the builder's answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/range.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model::project {
struct Aspect;
struct Project;
}  // namespace qm_core::model::project
namespace qm_core::model::clip {
struct Clip;
}
namespace qm_core::model::media {
struct MediaRef;
}

namespace qm_mcp::kit_apply {

// A copy of the open project; none when there is none or the host refuses.
std::optional<qm_core::model::project::Project> project_snapshot(ToolHost& host);

// The last `length` µs of the picture (music and sound effects aside); none without one.
std::optional<qm_core::Range> ending_range(ToolHost& host, std::int64_t length);

// The box (x, y, width, height) of each text clip but captions that shares more than a quarter
// of the window (a strict test; the quarter rounds toward zero).
std::vector<std::array<float, 4>> text_boxes_over(std::span<const qm_core::model::clip::Clip> clips,
                                                  qm_core::Range window);

// The ids of the clips on the screen, camera and b-roll tracks that show a video of the
// project's media and carry no LUT yet.
std::vector<std::string> lut_targets(std::span<const qm_core::model::clip::Clip> clips,
                                     std::span<const qm_core::model::media::MediaRef> media);

// The character's box (x, y, width, height in frame shares) in the first free corner of the
// ending: bottom right, bottom left, top right, top left. None when titles cover all four.
std::optional<std::array<float, 4>> character_box(const qm_core::model::project::Project& project,
                                                  qm_core::Range ending);

std::vector<std::string> apply_kit_assets(ToolHost& host, std::optional<qm_core::Range> ending);

}  // namespace qm_mcp::kit_apply
