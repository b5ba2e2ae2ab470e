// The edits that settle design review issues, and the loops that apply them: the auto-fix that
// polishes a whole project (kept only where it made the project better, as one "Polish" step
// per pass) and the settling of the layers one edit has just added.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/tool_host.hpp"
#include "tools/design_review/issue.hpp"

namespace qm_core::model {
namespace clip {
struct Clip;
}
namespace project {
struct Project;
}
}  // namespace qm_core::model

namespace qm_mcp::design_fix {

using design_review::DesignIssue;
using qm_core::commands::CommandCall;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;

// {"command": name, "args": args} as a command; none when it doesn't read.
std::optional<CommandCall> command_from_json(std::string_view name, const nlohmann::json& args);
// The same for the command that takes `Record`.
template <class Record>
std::optional<CommandCall> command_from_json(const nlohmann::json& args) {
  auto call = CommandCall::from_args<Record>(args);
  if (!call) return std::nullopt;
  return std::move(*call);
}
// clip_modify with {"clip_ids": ids, "style": {key: value}}.
std::optional<CommandCall> style_modify(const std::vector<std::string>& ids, std::string_view key,
                                        const nlohmann::json& value);
const Clip* find_clip(const Project& project, std::string_view id);
// A preset text layer that doesn't fit: its preset's "size" slider at 82%; none at 0.55 or
// below, or without a preset with such a slider.
std::optional<CommandCall> shrink_preset_size(const Project& project, const Clip& clip);
std::optional<std::string> most_used_font(const Project& project);
// The ids (as given) whose clips exist and aren't placed by a group's layout.
std::vector<std::string> restyle_targets(const Project& project,
                                         const std::vector<std::string>& ids);

// The edits that would settle one issue; empty when it needs a person.
std::vector<CommandCall> fix_commands(const Project& project, const DesignIssue& issue);

// Whether fix_commands has at least one edit for the issue.
bool issue_has_fix(const Project& project, const DesignIssue& issue);

// 12 a high issue, 6 a medium one, 3 any other.
std::uint32_t issue_weight(const DesignIssue& issue);
// 100 minus the weights, at least 0.
std::uint32_t design_score(const std::vector<DesignIssue>& issues);

struct AutoFixReport {
  std::vector<std::string> fixed_rules;     // in the order a kept pass first fixed them
  std::vector<DesignIssue> remaining;       // the last accepted review
  std::size_t fixes_applied = 0;
  std::uint32_t score_before = 100;
  std::uint32_t score_after = 100;
};

// Up to three passes of every fixable issue's edits, each kept (as one "Polish" undo step) only
// when it lowered the weighted total; the host's error text when a step of it fails.
std::expected<AutoFixReport, std::string> auto_fix(ToolHost& host);

// The layout problems (off frame, edge, overflow, overlap) over the span of the touched clips
// that name one of them; their texts are `issue_texts` of these.
std::vector<DesignIssue> check_touched(const Project& project,
                                       const std::vector<std::string>& touched);
// How many undo steps the open project holds.
std::expected<std::size_t, std::string> undo_depth(ToolHost& host);
// Up to three passes over the layout problems of the new layers' span that name a new layer:
// their fixes applied; the details of those still found.
std::expected<std::vector<std::string>, std::string> settle_new_clips(
    ToolHost& host, const std::vector<std::string>& new_clip_ids);

// {"rule", "count", "what", "do", "clip_ids" (the first six)} for the issues of one rule.
nlohmann::json rule_summary(std::string_view rule, const std::vector<DesignIssue>& issues);
// One summary per rule, in byte order of the names.
nlohmann::json rule_summaries(const std::vector<DesignIssue>& issues);

}  // namespace qm_mcp::design_fix
