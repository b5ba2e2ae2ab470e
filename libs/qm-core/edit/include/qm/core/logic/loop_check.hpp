// Whether a stretch of the timeline played as a loop joins cleanly: each visible layer compared
// at the loop's start and end, with what differs and how to fix it. Changes nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/clip.hpp"
#include "qm/core/model/project/project.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::logic {

struct LoopIssue {
  ClipId clip_id{};
  std::string layer;  // the clip's name for people
  std::string what;   // "appears", "position", ... "footage"
  float at_start = 0;
  float at_end = 0;
  std::string note;
  bool operator==(const LoopIssue&) const = default;
};
const rec::RecordDesc& describe(const LoopIssue*);

// The clip's label, else the first line of its text (up to 40 characters), else its kind.
std::string layer_name(const model::clip::Clip& clip);

// Appends one issue naming the clip.
void push_loop_issue(std::vector<LoopIssue>& issues, const model::clip::Clip& clip,
                     std::string_view what, std::string note, float at_start, float at_end);

// What does not match between `start` and `end` (start < end), in the timeline's clip order.
std::vector<LoopIssue> loop_check_issues(const model::project::Project& project, Time start,
                                         Time end);

}  // namespace qm_core::logic
