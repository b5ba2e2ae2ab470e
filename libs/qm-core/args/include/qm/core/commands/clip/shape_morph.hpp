// Arguments of `shape_morph_set`: a path shape's outline at each time.
#pragma once

#include <string>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/easing.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::shape_morph {

struct ShapeKey {
  Time time{};
  std::string path;                   // SVG path data in the shape's view-box units
  model::animation::Easing easing{};  // ease_in_out
  bool operator==(const ShapeKey&) const = default;
};

struct ShapeMorphSet {
  ClipId clip_id{};
  std::vector<ShapeKey> keys{};  // empty takes the keys off
  bool operator==(const ShapeMorphSet&) const = default;
};

const rec::RecordDesc& describe(const ShapeKey*);
const rec::RecordDesc& describe(const ShapeMorphSet*);

// The body (commands/clip/shape_morph_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ShapeMorphSet& args);

}  // namespace qm_core::commands::clip::shape_morph
