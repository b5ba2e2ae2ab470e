// Arguments of `caption_edit` and `captions_retime`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::captions::caption_edit {

// Only the values given change.
struct CaptionEdit {
  ClipId clip_id{};
  std::optional<std::string> text{};
  std::optional<Time> start{};
  std::optional<Time> duration{};
  bool operator==(const CaptionEdit&) const = default;
};

struct CaptionsRetime {
  std::vector<ClipId> clip_ids{};  // empty: every caption
  bool operator==(const CaptionsRetime&) const = default;
};

const rec::RecordDesc& describe(const CaptionEdit*);
const rec::RecordDesc& describe(const CaptionsRetime*);

// The body (commands/captions/caption_edit_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const CaptionEdit& args);

// The body (commands/captions/caption_edit_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const CaptionsRetime& args);

}  // namespace qm_core::commands::captions::caption_edit
