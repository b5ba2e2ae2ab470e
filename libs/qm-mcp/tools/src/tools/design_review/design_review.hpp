// The design review's answer to the export: which of its issues hold an export back.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::design_review {

// The issues that hold an export back, from the rule engine: its review without the layout
// check and the repeat history, the issues it keeps with no request that are defects (never a
// taste suggestion) of severity "high", each in its JSON form.
nlohmann::json export_blockers(const qm_core::model::project::Project& project);

}  // namespace qm_mcp::design_review
