// A caption look the person saved under a name ("My styles"): the built-in style it starts
// from and the tweaks on top, kept at the same level of its JSON object as the name.
#pragma once

#include <string>

#include "qm/core/commands/captions/captions_generate.hpp"
#include "qm/core/rec/desc.hpp"

namespace qm_core::actions::saved_caption_style {

using commands::captions::captions_generate::CaptionLook;
using model::project::CaptionStyle;

struct SavedStyle {
  std::string name{};
  CaptionStyle style = CaptionStyle::highlight;
  CaptionLook look{};
  bool operator==(const SavedStyle&) const = default;
};

// Object form only; keys the look doesn't know are skipped.
const rec::RecordDesc& describe(const SavedStyle*);

}  // namespace qm_core::actions::saved_caption_style
