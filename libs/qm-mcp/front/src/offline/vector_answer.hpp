// The file host's Lottie and SVG exports: one run of the engine's vector export with the
// request's range, size and frame rate, answered as the export tool's JSON.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"

namespace qm_mcp::offline {

struct VectorRun {
  std::filesystem::path out;
  std::uint32_t width = 0, height = 0;
  std::uint32_t fps = 30;
  bool loop = true;
  std::optional<std::pair<std::int64_t, std::int64_t>> range;  // µs
  bool lottie = false;
};

// {"path", "bytes", "frames", "layers", "notes"}, or the exporter's sentence.
std::expected<nlohmann::json, std::string> run_vector_export(
    const qm_core::model::project::Project& project, const VectorRun& run);

}  // namespace qm_mcp::offline
