// The scene build's steps on the open document: the scenes with their follow-up tidying, and
// the count of the person's media the video leaves out.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model::project {
struct Project;
}
namespace qm_core::model::clip {
struct Clip;
}

namespace qm_mcp::choose::scenes {

// The heading font when neither the brand kit nor the look names one.
std::string default_heading_font();

// A texture preset id with the opacity its clips get.
using Texture = std::pair<std::string, float>;

// Applies the scene commands as one batch, then one batch of follow-ups made from the timeline
// that came of it: textures to the back, stray fonts to the heading font, extras that cover
// their scene's words moved up or dropped (their ids go to `dropped_extras`), missing fonts
// set, the textures' opacity.
Answer apply_scenes_with_fixups(qm_core::edit::Document& document, const std::string& label,
                                const std::vector<qm_core::commands::CommandCall>& scene_commands,
                                const std::vector<Texture>& textures,
                                const std::string& heading_font,
                                std::vector<std::string>& dropped_extras,
                                const nlohmann::json& scenes);

// Appends each clip's id, as the 36-character lower-case text, to the list.
void push_clip_id_strings(std::span<const qm_core::model::clip::Clip> clips,
                          std::vector<std::string>& out);

// The person's media items (not built in) that no clip uses.
std::size_t count_unplaced_media(const qm_core::model::project::Project& project);

}  // namespace qm_mcp::choose::scenes
