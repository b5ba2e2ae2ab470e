// `shorts_suggest` (parts of a spoken video worth a short, read-only) and `short_detach` (one
// short of the open project saved as a project of its own).
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/ids.hpp"
#include "qm/core/rec/desc.hpp"
#include "qm/core/time.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::shorts_tools {

struct SuggestOptions {
  std::uint64_t count = 5;
  qm_core::Time min_length = qm_core::Time::from_secs(15);
  qm_core::Time max_length = qm_core::Time::from_secs(60);
  bool operator==(const SuggestOptions&) const = default;
};
const qm_core::rec::RecordDesc& describe(const SuggestOptions*);

// The short's own project: its pieces end to end from 0, in its shape, its captions as it
// shows them and its headline as a title; a new id, no shorts and no play area of its own.
std::expected<qm_core::model::project::Project, std::string> detach_short(
    const qm_core::model::project::Project& project, const qm_core::ShortId& short_id);

Answer shorts_suggest(ToolHost& host, const nlohmann::json& args);
Answer short_detach(ToolHost& host, const nlohmann::json& args);

nlohmann::json shorts_suggest_entry();
nlohmann::json short_detach_entry();

}  // namespace qm_mcp::shorts_tools
