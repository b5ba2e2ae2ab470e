// One card of the projects library: what the window shows for one package.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/rec/desc.hpp"
#include "qm/core/rec/uuid.hpp"

namespace qm_library::projects {

struct ProjectListEntry {
  std::string path{};        // the package folder
  qm_core::rec::Uuid id{};
  std::string title{};
  std::uint64_t modified_ms = 0;  // of "project.json"; 0 when unknown
  std::uint64_t created_ms = 0;   // of the package folder; `modified_ms` when unknown
  std::int64_t duration_us = 0;   // the latest end of any clip
  std::uint64_t clip_count = 0;
  std::uint64_t size_bytes = 0;
  std::optional<std::string> cover{};  // "thumbnails/cover.jpg" when it is there
  std::uint64_t cover_ms = 0;
  bool recorded = false;  // holds a screen recording made into this package
  std::uint64_t missing_media = 0;
  std::optional<std::string> brand{};
  bool operator==(const ProjectListEntry&) const = default;
};

const qm_core::rec::RecordDesc& describe(const ProjectListEntry*);

}  // namespace qm_library::projects
