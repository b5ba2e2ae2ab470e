// The brief an agent works from after a design review: measured defects and taste suggestions,
// the suggestions the person's request (or the project's notes) asks against set aside, kept
// designs (catalogue items, locked clips, saved presets and their groups) protected from
// restyling, and a score, a grade and a verdict over what is left.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/design_review/issue.hpp"

namespace qm_mcp::review_brief {

using design_review::DesignIssue;

struct RequestText {
  std::string text;  // lower case
  std::vector<std::string> sources;
};

using KeptDesigns = std::map<std::string, std::string>;

bool is_defect(const DesignIssue& issue);
bool is_suggestion(const DesignIssue& issue);
RequestText request_text(const qm_core::model::project::Project& project,
                         const std::optional<std::string>& brief);
KeptDesigns kept_designs(const qm_core::model::project::Project& project);

struct SetAside {
  std::vector<DesignIssue> kept;
  nlohmann::json set_aside;  // [{"rule", "clip_ids", "why"}]
};
SetAside classify(const qm_core::model::project::Project& project, std::vector<DesignIssue> review,
                  const std::optional<std::string>& brief);

// One finding's row; "saved_design" only when it names kept designs.
nlohmann::json finding_row(const DesignIssue& issue, const KeptDesigns& kept);
// What the kept designs say of each name the map holds, in the names' order.
std::vector<std::string> saved_designs_of(const std::vector<std::string>& names,
                                          const KeptDesigns& kept);
// The rows of the defects, and of the other findings, in the findings' order.
nlohmann::json defect_rows(const std::vector<DesignIssue>& findings, const KeptDesigns& kept);
nlohmann::json suggestion_rows(const std::vector<DesignIssue>& findings, const KeptDesigns& kept);

// {"brief_read_from", "defects", "grade", "how", "score", "set_aside", "suggestions", "verdict"}
nlohmann::json compose(const qm_core::model::project::Project& project,
                       std::vector<DesignIssue> review, const std::optional<std::string>& brief);

}  // namespace qm_mcp::review_brief
