// Arguments of `clip_add_icon`.
#pragma once

#include <optional>
#include <string>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::icon_layer {

// Left-out looks are the applier's: a 160 px square in the middle, white, Lucide's width.
struct ClipAddIcon {
  std::string icon;
  Time start{};
  Time duration = Time::from_us(3000000);
  std::optional<clip_add_content::CanvasRect> rect{};
  std::optional<std::string> color{};
  std::optional<float> stroke_width{};
  std::optional<std::string> fill{};
  bool operator==(const ClipAddIcon&) const = default;
};

const rec::RecordDesc& describe(const ClipAddIcon*);

Result run(const Project& project, const ClipAddIcon& args);

}  // namespace qm_core::commands::clip::icon_layer
