// The library's projects that an earlier version of the program may not open: saved in a newer
// project format, or changed since that version was left.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "updates/versions.hpp"

namespace qm_desktop::updates {

struct ProjectAtRisk {
  enum class Why { newer_format, saved };
  std::string path;
  std::string title;
  Why why = Why::saved;
  bool operator==(const ProjectAtRisk&) const = default;
};

nlohmann::json to_json(const ProjectAtRisk& project);

// "schema_version" of folder/"project.json": a quick look at its first 512 bytes, else the
// whole file read as JSON.
std::optional<std::uint32_t> read_schema_version(const std::filesystem::path& folder);

std::vector<ProjectAtRisk> list_projects_at_risk(const std::filesystem::path& library,
                                                 const Kept& earlier);

// The chosen paths, each once, in order; a path that isn't at risk refuses the whole choice.
std::expected<std::vector<std::string>, std::string> check_keep_copies(
    const std::vector<std::string>& keep, const std::vector<std::string>& at_risk);

}  // namespace qm_desktop::updates
