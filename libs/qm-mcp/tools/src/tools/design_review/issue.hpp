// One finding of the design review, and the engine that reads a whole project against the
// rules of story, copy, type, framing, colour, timing, sound and ending. The engine reads the
// project alone: the same project always gives the same issues.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::design_review {

struct DesignIssue {
  std::string_view rule;      // snake-case, the stable key of the issue
  std::string_view severity;  // "high", "medium" or "low"
  std::vector<std::string> clip_ids;
  std::optional<std::int64_t> at_us;
  std::string detail;
  std::string fix;
  std::optional<std::string_view> action;  // "auto" or "ask", set by the review
  bool operator==(const DesignIssue&) const = default;
};

// {"rule", "severity", "clip_ids"?, "at_us"?, "detail", "fix", "action"?}; the empty clip list
// and the absent time and action are left out.
nlohmann::json to_json(const DesignIssue& issue);
nlohmann::json to_json(const std::vector<DesignIssue>& issues);

// "high" 0, "medium" 1, anything else 2.
int severity_order(std::string_view severity);
// Stable: by severity, then by time (none counts as 0).
void sort_issues(std::vector<DesignIssue>& issues);

// Every rule over the project, sorted; empty for a project without clips or whose clips all
// end at 0.
std::vector<DesignIssue> check_rules(const qm_core::model::project::Project& project);

}  // namespace qm_mcp::design_review
