// Version texts read as semantic versions (a leading "v" and surrounding white space allowed)
// and ordered by Semantic Versioning 2.0.0 precedence, build parts last.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm_desktop::updates {

struct SemVer {
  unsigned long long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;
  std::vector<std::string> build;
};

std::optional<SemVer> read_version(std::string_view text);
// Negative, zero or positive as a orders before, with or after b.
int compare_versions(const SemVer& a, const SemVer& b);
// True only when both read and a is greater than b.
bool is_newer_version(std::string_view a, std::string_view b);

}  // namespace qm_desktop::updates
