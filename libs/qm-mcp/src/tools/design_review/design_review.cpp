/*
 * Narrows a project's design issues in three steps: review finds them, classify decides which are
 * kept, and high_severity_issues picks the ones returned as export blockers.
 */
#include "tools/design_review/design_review.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "tools/design_review/collect.hpp"
#include "tools/design_review/review.hpp"
#include "tools/design_review/review_brief.hpp"

namespace qm_mcp::design_review {

nlohmann::json export_blockers(const qm_core::model::project::Project& project) {
  return high_severity_issues(review_brief::classify(project, review(project, false, false), std::nullopt).kept);
}

}  // namespace qm_mcp::design_review
