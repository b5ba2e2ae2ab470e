// Renders that show a "source" instead of the timeline: a chosen frame of the project, or a
// media file drawn in the project's own frame and look. The cover is such a source.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qm/core/model/project/project.hpp"

namespace qm_engine::export_ {

struct ProjectFrame {
  std::int64_t time_us = 0;
  bool operator==(const ProjectFrame&) const = default;
};
struct MediaFile {
  std::string path;
  bool operator==(const MediaFile&) const = default;
};
using ExportSource = std::variant<ProjectFrame, MediaFile>;

// The project's cover as a source; none when it has no cover.
std::optional<ExportSource> cover_source(const qm_core::model::project::Project& project);

// The project to draw and the time to draw it at; the given project is not changed.
std::expected<std::pair<qm_core::model::project::Project, std::int64_t>, std::string>
export_source_project(const qm_core::model::project::Project& project, const ExportSource& source);

// One JPEG of the source at width x height (each rounded down to even).
std::expected<std::vector<std::uint8_t>, std::string> render_source_jpeg(
    const qm_core::model::project::Project& project, const ExportSource& source,
    std::uint32_t width, std::uint32_t height);

// After a finished export: its cover beside it (and inside MP4/MOV files). Answers the cover
// file's path, or none without a cover or when it could not be made (logged; never fails the
// export).
std::optional<std::string> embed_cover_art(const qm_core::model::project::Project& project,
                                           const std::string& export_path, std::uint32_t width,
                                           std::uint32_t height);

}  // namespace qm_engine::export_
