// `slow_motion_status`: how far the optical-flow analysis behind Smooth slow motion is, for one
// clip or every Smooth clip, optionally waiting for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model {
namespace clip {
struct Clip;
}
namespace project {
struct Project;
}
}  // namespace qm_core::model

namespace qm_engine::flow {
enum class ClipFlow : std::uint8_t;
}

namespace qm_mcp::slow_motion {

struct SlowMotionStatus {
  std::optional<qm_core::ClipId> clip_id{};
  bool wait = false;
  bool operator==(const SlowMotionStatus&) const = default;
};
const qm_core::rec::RecordDesc& describe(const SlowMotionStatus*);

// The answer's name of a clip's analysis state.
std::string_view state_name(qm_engine::flow::ClipFlow state);

// The clips to report on: the named one whatever its slow motion, else every Smooth clip by
// start (clips that start together keep their timeline order); a missing clip is the edit
// error's text.
std::expected<std::vector<const qm_core::model::clip::Clip*>, std::string> slow_motion_clips(
    const SlowMotionStatus& request, const qm_core::model::project::Project& project);

Answer slow_motion_status(ToolHost& host, const nlohmann::json& args);
nlohmann::json slow_motion_status_entry();

}  // namespace qm_mcp::slow_motion
