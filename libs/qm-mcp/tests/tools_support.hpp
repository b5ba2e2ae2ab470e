// Shared by the tool-layer tests: reading tool results and making small projects.
#pragma once

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"

namespace tools_support {

using nlohmann::json;

// The text of a result's first content block.
inline std::string first_text(const json& result) {
  return result.at("content").at(0).at("text").get<std::string>();
}

inline bool is_error(const json& result) {
  return result.contains("isError") && result["isError"] == true;
}

// The first block's text read as JSON.
inline json first_json(const json& result) { return json::parse(first_text(result)); }

inline qm_core::model::clip::Clip clip_at(
    std::int64_t start_us, std::int64_t duration_us,
    qm_core::model::clip::TrackKind track = qm_core::model::clip::TrackKind::Screen) {
  qm_core::model::clip::Clip c;
  c.id = qm_core::ClipId::random();
  c.track = track;
  c.start = qm_core::Time{start_us};
  c.duration = qm_core::Time{duration_us};
  return c;
}

inline qm_core::model::project::Project project_with(
    std::vector<qm_core::model::clip::Clip> clips = {}) {
  auto p = qm_core::model::project::new_project("Test");
  p.timeline.clips = std::move(clips);
  return p;
}

}  // namespace tools_support
