// A copy of a tool host's open project, for tests that look at what a tool changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/edit/document.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace tools_support {

// The project and, when asked, the labels of its undo steps (newest last).
inline qm_core::model::project::Project open_project_copy(
    qm_mcp::ToolHost& host, std::vector<std::string>* labels = nullptr) {
  std::optional<qm_core::model::project::Project> copy;
  (void)host.with_project([&](qm_core::edit::Document& d) -> qm_mcp::Answer {
    copy = d.project();
    if (labels)
      for (const auto& step : d.undo_steps()) labels->push_back(step.label);
    return nlohmann::json(nullptr);
  });
  return copy.value();
}

}  // namespace tools_support
