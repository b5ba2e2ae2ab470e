// The export self-test: encodes made-up frames with every encoder path this platform offers,
// times each attempt, notes facts about the computer and answers a report that can be shown,
// copied or saved. It reads and changes no project.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm_engine::selfcheck {

struct CheckResult {
  std::string name;
  std::string detail;  // the measurement on success, the reason on failure
  std::uint64_t ms = 0;  // wall-clock time of the check
  bool passed = false;
  bool operator==(const CheckResult&) const = default;
};

struct SelfCheckReport {
  std::string version;
  std::vector<std::pair<std::string, std::string>> facts;  // in report order
  std::vector<CheckResult> checks;
  bool operator==(const SelfCheckReport&) const = default;
};

// Runs every check on the calling thread, calling `progress` with the share done after each.
// Never fails: a problem is a failed check or a missing fact. Two runs at once in one process
// share one work folder, so they are not supported.
SelfCheckReport run(std::string_view version, const std::function<void(float)>& progress);

// The report as text, every line ended by a line feed.
std::string report_text(const SelfCheckReport& report);

}  // namespace qm_engine::selfcheck
