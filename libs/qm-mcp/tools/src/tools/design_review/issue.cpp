/*
 * Turns issues into JSON and puts them in order of urgency.
 */
#include "tools/design_review/issue.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace qm_mcp::design_review {

using nlohmann::json;

json to_json(const DesignIssue& issue) {
  json out = json::object();
  // Copied into a string, so the JSON doesn't depend on the storage behind the view.
  out["rule"] = std::string(issue.rule);
  out["severity"] = std::string(issue.severity);
  if (!issue.clip_ids.empty()) out["clip_ids"] = issue.clip_ids;
  if (issue.at_us) out["at_us"] = *issue.at_us;
  out["detail"] = issue.detail;
  out["fix"] = issue.fix;
  if (issue.action) out["action"] = std::string(*issue.action);
  return out;
}

json to_json(const std::vector<DesignIssue>& issues) {
  json out = json::array();
  for (const auto& issue : issues) out.push_back(to_json(issue));
  return out;
}

int severity_order(std::string_view severity) {
  // Lower numbers sort first; an unknown word ranks with "low".
  if (severity == "high") return 0;
  if (severity == "medium") return 1;
  return 2;
}

void sort_issues(std::vector<DesignIssue>& issues) {
  // A "high" at 5 s comes before a "medium" at 1 s, as time only decides within one severity. Full
  // ties keep the order they were found in.
  std::stable_sort(issues.begin(), issues.end(), [](const DesignIssue& a, const DesignIssue& b) {
    const int sa = severity_order(a.severity), sb = severity_order(b.severity);
    if (sa != sb) return sa < sb;
    return a.at_us.value_or(0) < b.at_us.value_or(0);
  });
}

}  // namespace qm_mcp::design_review
