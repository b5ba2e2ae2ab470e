// Small steps that tools hand to the host's `with_project`. Each only reads the document (or
// applies one labelled batch) and copies what it found into a slot the caller owns, so the caller
// can study it after the host's lock is let go. Writing a slot drops what it held.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/edit/document.hpp"
#include "qm/core/model/media/media.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_mcp::steps {

// A full copy of the document (project, undo and redo steps, context); answers null.
ProjectStep copy_document(std::optional<qm_core::edit::Document>& slot);
// The project's revision id as a JSON string.
ProjectStep current_revision_text();
// The first of the project's media entries, in stored order, that is the same source as the
// candidate; none when no entry is. Answers null.
ProjectStep find_same_media(const qm_core::model::media::MediaRef& candidate,
                            std::optional<qm_core::model::media::MediaRef>& slot);
// The calls as one undo step "Brand character": null, or the edit error's text with nothing kept.
ProjectStep brand_character_batch(std::vector<qm_core::commands::CommandCall> calls);

// The project in the JSON form its file uses.
ProjectStep project_as_json();
// The project's aspect, copied into the slot; answers null.
ProjectStep project_aspect_copy(std::optional<qm_core::model::project::Aspect>& slot);
// A detached project to study, read back from its JSON form; a copy that does not read answers
// "<tool>: " and the reader's text.
std::expected<qm_core::model::project::Project, std::string> project_copy(ToolHost& host,
                                                                          std::string_view tool);

// The id texts of the clips, in clip order, that are not in `before`: what an edit added.
ProjectStep new_clip_ids(const std::set<std::string>& before);
// The id texts of a project's clips.
std::set<std::string> clip_id_set(const qm_core::model::project::Project& project);

}  // namespace qm_mcp::steps
