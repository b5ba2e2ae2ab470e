// Arguments of `captions_generate`, and the caption looks that the caption commands share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/project/caption_style.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::captions::captions_generate {

using model::project::CaptionStyle;

enum class CaptionPosition : std::uint8_t { bottom, middle, top };

// Optional tweaks on top of a style; its keys stand at the top level of the command's object.
struct CaptionLook {
  std::optional<std::string> accent{};
  std::optional<std::string> color{};
  std::optional<std::string> font{};
  std::optional<CaptionPosition> position{};  // none: the style decides
  std::optional<float> scale{};
  std::optional<std::uint8_t> lines{};
  std::optional<rec::JsonValue> overrides{};
  bool operator==(const CaptionLook&) const = default;
};

struct CaptionsGenerate {
  std::optional<MediaId> media_id{};  // none: the first transcribed speech media
  CaptionStyle style = CaptionStyle::highlight;
  CaptionLook look{};
  std::optional<std::uint8_t> max_words{};  // none: the style's own; 0: whole sentences
  bool skip_fillers = true;
  bool keep_look = false;
  bool operator==(const CaptionsGenerate&) const = default;
};

const rec::EnumDesc& describe(const CaptionPosition*);
const rec::RecordDesc& describe(const CaptionLook*);
const rec::RecordDesc& describe(const CaptionsGenerate*);

// The body (commands/captions/captions_generate_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const CaptionsGenerate& args);

}  // namespace qm_core::commands::captions::captions_generate
