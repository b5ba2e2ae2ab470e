// The note a caption restyle adds when the style's colours replaced colours the captions had:
// the colours before and after, read from the project, and the note's text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/mcp/tools/tool_host.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::caption_colours {

struct CaptionColours {
  std::string key;  // the caption clip's id
  std::optional<std::string> text;
  std::optional<std::string> box;  // the background's colour when it has one, else the box's
  bool operator==(const CaptionColours&) const = default;
};

// One record per caption clip, in timeline order.
std::vector<CaptionColours> caption_colour_snapshot(
    const qm_core::model::project::Project& project);

// "text #FFFFFF, box #000000" style entries for the colours of `before` that `after` no longer
// has, sorted, each once; empty when nothing was replaced.
std::vector<std::string> replaced_colours(const std::vector<CaptionColours>& before,
                                          const std::vector<CaptionColours>& after);

// The note for a non-empty list.
std::string colour_note(const std::vector<std::string>& replaced);

// Whether the call takes a snapshot before it runs: a command whose row notes colours, without
// keep_colours true.
bool notes_colours(std::string_view tool, const nlohmann::json& args);

// Through with_project; none when the project can't be read.
std::optional<std::vector<CaptionColours>> snapshot_of(ToolHost& host);

// Appends the note to the result's "content" when colours were replaced.
void add_colour_note(nlohmann::json& result, const std::vector<CaptionColours>& before,
                     const std::vector<CaptionColours>& after);

}  // namespace qm_mcp::caption_colours
