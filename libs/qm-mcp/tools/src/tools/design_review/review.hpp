// The design review's entry: the rule engine's issues, the note that this video repeats a
// recent one (from a small history in the data folder), the rendered layout check's findings,
// and for each whether it can be fixed automatically.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/time.hpp"
#include "tools/checks/layout.hpp"
#include "tools/design_review/issue.hpp"

namespace qm_mcp::design_review {

// One text per look choice: "font …", "preset …", "music …", "backdrop …"; sorted, once each.
std::set<std::string> design_signature(const qm_core::model::project::Project& project);

// The history file ("design-history.json" in the data folder).
std::filesystem::path design_history_file();

// The note that the project reuses a recent video's look, read from the history file; the
// project is then recorded there (when its look names anything), keeping the 12 newest.
std::optional<DesignIssue> check_recent_designs(const qm_core::model::project::Project& project,
                                                const std::filesystem::path& history_file);

// The layout check's findings over a window (the whole timeline without one) as issues.
// `frames` draws the moments words over pictures are measured on (none: not measured).
std::vector<DesignIssue> layout_issues(
    const qm_core::model::project::Project& project,
    std::optional<std::pair<qm_core::Time, qm_core::Time>> window,
    const layout_check::FrameSource& frames = {});

// The whole review; every issue has its action ("auto" or "ask").
std::vector<DesignIssue> review(const qm_core::model::project::Project& project, bool layout,
                                bool remember, const layout_check::FrameSource& frames = {});

}  // namespace qm_mcp::design_review
