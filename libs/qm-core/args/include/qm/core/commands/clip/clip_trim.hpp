// Arguments of `clip_trim`, and the edge choice that group trims share.
#pragma once

#include <cstdint>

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

}  // namespace qm_core::commands::clip::clip_trim
