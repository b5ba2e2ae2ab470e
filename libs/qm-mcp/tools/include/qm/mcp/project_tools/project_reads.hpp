// The short bodies that reading and history tools run on the open project: the project check
// (with the media file check), the project notes text, a clip's skeleton pose, and one step of
// undo or redo.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/model/project/project.hpp"
#include "qm/core/model/skeleton.hpp"

namespace qm_core::edit {
class Document;
}

namespace qm_mcp::project_reads {

using qm_core::model::project::Project;

// {"valid", "errors", "warnings"}, plus "files" {"checked", "ok", "missing"} when `check_files`
// is true.
nlohmann::json project_check(const Project& project, const nlohmann::json& args);

// The brand kit's notes and the project's notes with who wrote each; empty when there are none.
std::string project_notes_text(const Project& project);

// One {"name", "from", "to"} row per bone: its rest head and tip moved by its matrix.
nlohmann::json skeleton_join_rows(std::span<const qm_core::model::skeleton::Bone> bones,
                                  std::span<const qm_core::model::skeleton::BoneMatrix> matrices);
// {"skeleton", "time", "joints", "matrices"} of the clip's rig posed at `time` (µs into the clip).
std::expected<nlohmann::json, std::string> skeleton_read(const Project& project,
                                                         std::string_view clip_id,
                                                         const nlohmann::json& args);

enum class HistoryDirection : unsigned char { undo, redo };
// {"done": whether a step was undone or redone}; the edit error's text when it failed.
std::expected<nlohmann::json, std::string> history_step(qm_core::edit::Document& document,
                                                        HistoryDirection direction);

}  // namespace qm_mcp::project_reads
