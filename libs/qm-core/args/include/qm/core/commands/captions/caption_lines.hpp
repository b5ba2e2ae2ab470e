// Arguments of `caption_split` and `caption_merge`.
#pragma once

#include <cstdint>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::captions::caption_lines {

struct CaptionSplit {
  ClipId clip_id{};
  std::uint64_t word = 0;  // the word the new line starts with, from 0
  bool operator==(const CaptionSplit&) const = default;
};

struct CaptionMerge {
  ClipId clip_id{};
  bool operator==(const CaptionMerge&) const = default;
};

const rec::RecordDesc& describe(const CaptionSplit*);
const rec::RecordDesc& describe(const CaptionMerge*);

// The body (commands/captions/caption_split_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const CaptionSplit& args);

// The body (commands/captions/caption_split_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const CaptionMerge& args);

}  // namespace qm_core::commands::captions::caption_lines
