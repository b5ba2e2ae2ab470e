// The designer's review of a project: measured defects, taste suggestions (set aside where the
// person's request says otherwise), a score and a grade, and the edit commands that settle the
// notes marked auto. Reads the project only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/commands/command_call.hpp"
#include "qm/core/ids.hpp"
#include "tools/checks/layout.hpp"

namespace qm_core::model::project {
struct Project;
}

namespace qm_mcp::design_review {

struct ReviewNote {
  std::string area;      // copy, fonts, colours, scale, readability, black_frames, pacing, sound,
                         // ending, repetition, layout, ...
  std::string severity;  // "defect" for measured ones; "high", "medium", "low" for suggestions
  std::string text;
  std::string evidence;  // the numbers behind a defect
  std::vector<qm_core::ClipId> clip_ids;
  bool automatic = false;  // settled by `review_notes`' commands
  std::vector<std::string> set_aside_by;  // brief words that set a suggestion aside
};

struct ReviewReport {
  std::vector<ReviewNote> defects;
  std::vector<ReviewNote> suggestions;
  int score = 100;
  std::string grade = "A";
};

// The review. `layout` false leaves out the layout check; `remember` records the video in the
// recent-reviews file for the note that a video repeats a recent one.
// `frames` draws the moments the layout check measures words over pictures on.
ReviewReport run_design_review(const qm_core::model::project::Project& project, bool layout,
                               bool remember, const layout_check::FrameSource& frames = {});

struct FixNote {
  ReviewNote note;
  std::vector<qm_core::commands::CommandCall> commands;
};

// The notes to act on (defects, then the suggestions the brief doesn't set aside) with the
// commands that settle those marked automatic; locked clips are never restyled.
std::vector<FixNote> review_notes(const qm_core::model::project::Project& project,
                                  const ReviewReport& review, const std::optional<std::string>& brief);

// {"score", "grade", "verdict", "brief_read_from", "defects", "suggestions", "set_aside", "how"}
nlohmann::json review_answer(const qm_core::model::project::Project& project,
                             const ReviewReport& review, const std::optional<std::string>& brief);

// The issues that hold an export back, from the rule engine: its review without the layout
// check and the repeat history, the issues it keeps with no request, those of severity "high",
// each in its JSON form. (The notes above serve only the scene builder's polish now.)
nlohmann::json export_blockers(const qm_core::model::project::Project& project);

}  // namespace qm_mcp::design_review
