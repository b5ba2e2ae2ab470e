// Arguments of `clip_trim`, and the edge choice that group trims share.
#pragma once

#include <cstdint>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_trim {

enum class TrimEdge : std::uint8_t { start, end };

struct ClipTrim {
  ClipId clip_id{};
  TrimEdge edge = TrimEdge::start;
  Time to{};
  bool operator==(const ClipTrim&) const = default;
};

const rec::EnumDesc& describe(const TrimEdge*);
const rec::RecordDesc& describe(const ClipTrim*);

// The body (commands/clip/trims.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipTrim& args);

}  // namespace qm_core::commands::clip::clip_trim
