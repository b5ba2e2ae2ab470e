// Arguments of clip_paste_properties: groups of properties copied from one clip to others.
#pragma once

#include <cstdint>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_paste_properties {

enum class PropertyPart : std::uint8_t { animation, effects, color, frame, placement, style };

struct ClipPasteProperties {
  ClipId from{};
  std::vector<ClipId> clip_ids;
  std::vector<PropertyPart> parts{PropertyPart::animation, PropertyPart::effects,
                                  PropertyPart::color,     PropertyPart::frame,
                                  PropertyPart::placement, PropertyPart::style};
  bool operator==(const ClipPasteProperties&) const = default;
};

const rec::EnumDesc& describe(const PropertyPart*);
const rec::RecordDesc& describe(const ClipPasteProperties*);

// The body (commands/clip/properties.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipPasteProperties& args);

}  // namespace qm_core::commands::clip::clip_paste_properties
