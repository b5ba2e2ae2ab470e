#include "tools/design_review/design_review.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "tools/design_review/collect.hpp"
#include "tools/design_review/review.hpp"
#include "tools/design_review/review_brief.hpp"

namespace qm_mcp::design_review {

// The measured defects of high severity the review keeps. A taste suggestion never holds an
// export back, however high: facts can settle a defect, only the person can settle taste.
nlohmann::json export_blockers(const qm_core::model::project::Project& project) {
  auto kept = review_brief::classify(project, review(project, false, false), std::nullopt).kept;
  std::erase_if(kept, review_brief::is_suggestion);
  return high_severity_issues(kept);
}

}  // namespace qm_mcp::design_review
