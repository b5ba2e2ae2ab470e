// The script font packs of the fonts folder as other programs use them: what a project still
// needs, fetching one pack family, what is installed, and the export's fetch of everything.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::fonts {

// One pack family a project's texts use and the fonts folder lacks.
struct PackFamilyNeed {
  std::string id;      // the pack's
  std::string family;  // the family to fetch
  bool serif = false;
  std::vector<std::uint16_t> weights;  // ascending, still to fetch
  std::uint64_t estimate = 0;          // weights × one weight file's bytes
  bool operator==(const PackFamilyNeed&) const = default;
};

struct InstalledPackFamily {
  std::string id;
  std::string script;  // the pack's display name
  std::string family;
  bool serif = false;
  std::vector<std::uint16_t> weights;
  std::uint64_t bytes = 0;
  bool operator==(const InstalledPackFamily&) const = default;
};

// Called with (bytes done, bytes expected).
using PackFetchProgress = std::function<void(std::uint64_t, std::uint64_t)>;

// Nothing when there is no fonts folder.
std::vector<PackFamilyNeed> project_pack_needs(const qm_core::model::project::Project& project);
std::expected<void, std::string> download_pack(const PackFamilyNeed& need,
                                               const PackFetchProgress& progress);
std::vector<InstalledPackFamily> installed_pack_families();
// Fetches every pack the project needs: none without a fonts folder, else the families that
// could not be had.
std::optional<std::vector<std::string>> ensure_project_packs(
    const qm_core::model::project::Project& project, const PackFetchProgress& progress);

}  // namespace qm_mcp::fonts
