// Arguments of `shapes_combine`.
#pragma once

#include <cstdint>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::shapes_combine {

enum class CombineOp : std::uint8_t { union_, subtract, intersect, exclude, flatten };

struct ShapesCombine {
  std::vector<ClipId> clip_ids{};
  CombineOp op = CombineOp::union_;
  bool operator==(const ShapesCombine&) const = default;
};

const rec::EnumDesc& describe(const CombineOp*);
const rec::RecordDesc& describe(const ShapesCombine*);

// The body (commands/clip/shapes_combine_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShapesCombine& args);

}  // namespace qm_core::commands::clip::shapes_combine
