// Arguments of `caption_add` and `captions_restyle`.
#pragma once

#include <string>
#include <vector>

#include "qm/core/commands/captions/captions_generate.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::captions::caption_add {

using captions_generate::CaptionLook;
using captions_generate::CaptionStyle;

struct CaptionAdd {
  std::string text{};
  Time start{};
  Time duration = Time::from_secs(2);
  CaptionStyle style = CaptionStyle::highlight;
  CaptionLook look{};
  bool operator==(const CaptionAdd&) const = default;
};

struct CaptionsRestyle {
  CaptionStyle style = CaptionStyle::highlight;
  CaptionLook look{};
  std::vector<ClipId> clip_ids{};  // empty: every caption
  bool keep_colours = false;
  bool operator==(const CaptionsRestyle&) const = default;
};

const rec::RecordDesc& describe(const CaptionAdd*);
const rec::RecordDesc& describe(const CaptionsRestyle*);

// The body (commands/captions/caption_add_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const CaptionAdd& args);

// The body (commands/captions/caption_add_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const CaptionsRestyle& args);

}  // namespace qm_core::commands::captions::caption_add
