// The cost of cut-out effects: catalogue items that cut the person out of their footage need a
// matte on every frame under them. Such clips may not overlap, and together may cover at most
// half the video (never less than 8 s). The guard refuses a placement that would break that.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::choose {

// [start, end) of the clips made from items whose needs is "person", sorted by start and merged
// where one starts at or before the end of the one before.
std::vector<std::pair<std::int64_t, std::int64_t>> cutout_ranges(
    std::span<const qm_core::model::clip::Clip> clips);

// The budget (8 s, or half the video's end when that is more) less the covered time; negative
// when the project is over it.
std::int64_t cutout_budget_left(std::span<const qm_core::model::clip::Clip> clips);
// The time still free for items that need the person; the same measure.
inline std::int64_t person_time_left(std::span<const qm_core::model::clip::Clip> clips) {
  return cutout_budget_left(clips);
}

// The design review's note when cut-out effects cover more than the budget.
std::optional<std::string> cutout_budget_note(const qm_core::model::project::Project& project);

// The refusal of a preset_apply with these arguments, or none when it may run.
std::optional<std::string> person_cutout_guard(const qm_core::model::project::Project& project,
                                               const nlohmann::json& args);

}  // namespace qm_mcp::choose
