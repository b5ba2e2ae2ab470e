// `remove_background`, `person_prepare`, `subject_prepare` and `find_subjects`: a clip's subject
// cut out of its picture with the on-device matte model (the matte made once per media file and
// choice, kept in the project's "mattes" folder), a person's face followed through a video with
// stills of it, and the subjects a picture holds.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::cutout {

// Answers the four tools; none for every other name.
std::optional<Answer> call(ToolHost& host, std::string_view name, const nlohmann::json& args);
// Their definitions: remove_background, person_prepare, subject_prepare, find_subjects.
nlohmann::json definitions();

}  // namespace qm_mcp::cutout
