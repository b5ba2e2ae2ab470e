// Shorts: shorter videos cut from the project's own timeline, a list of its pieces played back
// to back, each short with its own shape, framing, captions and headline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/project/aspect.hpp"
#include "qm/core/model/project/caption_style.hpp"
#include "qm/core/model/zoom.hpp"  // Range
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

// `short` is a keyword; the module's records carry its path in their identities.
namespace qm_core::model::shorts {

enum class ShortFraming : std::uint8_t { fit, fill, follow_speaker, stacked };
enum class HeadlinePlace : std::uint8_t { top, middle, lower_third };

struct ShortHeadline {
  std::string text{};
  HeadlinePlace place = HeadlinePlace::top;
  Time hold = Time::from_secs(3);
  bool operator==(const ShortHeadline&) const = default;
};

namespace captions {

struct AsProject {
  bool operator==(const AsProject&) const = default;
};
struct Off {
  bool operator==(const Off&) const = default;
};
struct Style {
  model::project::CaptionStyle style = model::project::CaptionStyle::highlight;
  bool operator==(const Style&) const = default;
};

const rec::RecordDesc& describe(const Style*);

}  // namespace captions

using ShortCaptionsBase = std::variant<captions::AsProject, captions::Off, captions::Style>;

// Tagged by "mode"; the default shows the project's captions as they are.
struct ShortCaptions : ShortCaptionsBase {
  using AsProject = captions::AsProject;
  using Off = captions::Off;
  using Style = captions::Style;

  using ShortCaptionsBase::ShortCaptionsBase;

  bool as_project() const { return index() == 0; }

  friend bool operator==(const ShortCaptions& a, const ShortCaptions& b) {
    return static_cast<const ShortCaptionsBase&>(a) == static_cast<const ShortCaptionsBase&>(b);
  }
};

struct ShortPiece {
  PieceId id{};
  Range range{};  // timeline microseconds, end exclusive
  bool operator==(const ShortPiece&) const = default;
};

struct Short {
  ShortId id{};
  std::string title{};
  std::vector<ShortPiece> pieces{};  // in play order
  std::optional<project::Aspect> aspect{};  // none: the project's
  ShortFraming framing = ShortFraming::fill;
  bool included = true;  // ticked for the next export
  ShortCaptions captions{};
  std::optional<ShortHeadline> headline{};
  bool operator==(const Short&) const = default;
};

const rec::EnumDesc& describe(const ShortFraming*);
const rec::EnumDesc& describe(const HeadlinePlace*);
const rec::RecordDesc& describe(const ShortHeadline*);
const rec::VariantDesc& describe(const ShortCaptions*);
const rec::RecordDesc& describe(const ShortPiece*);
const rec::RecordDesc& describe(const Short*);

}  // namespace qm_core::model::shorts
