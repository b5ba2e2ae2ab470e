// Arguments of the commands that add a sticker or a line from the built-in catalogues.
#pragma once

#include <optional>
#include <string>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::sticker_layer {

struct ClipAddSticker {
  std::string sticker;
  Time start{};
  Time duration = Time::from_us(3000000);
  std::optional<clip_add_content::CanvasRect> rect{};
  bool operator==(const ClipAddSticker&) const = default;
};

struct ClipAddLine {
  std::string line;
  Time start{};
  Time duration = Time::from_us(3000000);
  std::optional<clip_add_content::CanvasRect> rect{};
  std::optional<std::string> color{};
  std::optional<float> stroke_width{};
  bool operator==(const ClipAddLine&) const = default;
};

const rec::RecordDesc& describe(const ClipAddSticker*);
const rec::RecordDesc& describe(const ClipAddLine*);

// The bodies (commands/clip/clip_add_line_body.cpp, commands/clip/clip_add_sticker.cpp): the
// changes they make, or why they refuse.
Result run(const Project& project, const ClipAddLine& args);
Result run(const Project& project, const ClipAddSticker& args);

}  // namespace qm_core::commands::clip::sticker_layer
