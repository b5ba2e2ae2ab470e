// The pieces of the design fixes: the clip_modify edits that settle the layout issues, one per
// clip an issue names (clips that don't exist add nothing), and the gathers the rule summary, the
// settling of new layers and the group move work from. None changes the project; every list keeps
// the order of its input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "tools/design_review/issue.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::design_fix {

using design_review::DesignIssue;
using qm_core::commands::CommandCall;
using qm_core::model::clip::Clip;
using qm_core::model::project::Project;
using Ids = std::vector<std::string>;

// "overlap": the preset's size slider brought down, where the clip has one.
std::vector<CommandCall> preset_size_fixes(const Ids& ids, const Project& project);
// "overflow": the preset's size, else the box 1.4 times taller (at most 0.92), its bottom kept
// at 0.96 at most by moving up, never above 0.04.
std::vector<CommandCall> overflow_fix(const Ids& ids, const Project& project);
// "off_frame" and "edge": the preset's size, else the box inside the 4% margin.
std::vector<CommandCall> frame_fit_fix(const Ids& ids, const Project& project);
// "caption_on_face": the caption low in the frame, its top at 0.74 or its bottom at 0.96.
std::vector<CommandCall> caption_below_face_fix(const Ids& ids, const Project& project);
// "contrast": a soft dark shadow, except on text that has one already.
std::vector<CommandCall> shadow_fix(const Ids& ids, const Project& project);

std::vector<const DesignIssue*> issues_of_rule(const std::vector<DesignIssue>& issues,
                                               std::string_view rule);
// Their clip ids one issue after another, at most six.
Ids rule_clip_ids(const std::vector<const DesignIssue*>& issues);
Ids issue_texts(const std::vector<DesignIssue>& issues);
// (start, end) of each project clip, in project order, that the ids name.
std::vector<std::pair<std::int64_t, std::int64_t>> clip_spans_of_ids(const std::vector<Clip>& clips,
                                                                     const Ids& ids);
// The clip of each id, in the ids' order; ids naming no clip are skipped.
std::vector<const Clip*> find_clips(const Project& project, const Ids& ids);
// The ids of the project's clips in that group, in timeline order.
Ids group_members(const Project& project, const qm_core::model::clip::ClipGroup& group);

}  // namespace qm_mcp::design_fix
