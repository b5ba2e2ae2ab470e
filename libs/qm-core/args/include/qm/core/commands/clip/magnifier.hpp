// Arguments of the Magnifier commands. Both carry the lens values inline, beside their own
// keys, so they are read from objects only.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/core/commands/clip/clip_add_content.hpp"
#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/privacy.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::magnifier {

enum class LensShape : std::uint8_t { circle, rounded, pill };

struct MagnifierAdd {
  Time start{};
  std::optional<Time> duration{};  // none: 3 s
  std::optional<clip_add_content::CanvasRect> rect{};
  std::optional<model::clip::LensLook> look{};
  std::optional<LensShape> shape{};
  model::clip::LensChange lens{};
  bool operator==(const MagnifierAdd&) const = default;
};

struct MagnifierSet {
  ClipId clip_id{};
  std::optional<model::clip::LensLook> look{};
  std::optional<LensShape> shape{};
  model::clip::LensChange lens{};
  bool operator==(const MagnifierSet&) const = default;
};

const rec::EnumDesc& describe(const LensShape*);
const rec::RecordDesc& describe(const MagnifierAdd*);
const rec::RecordDesc& describe(const MagnifierSet*);

// The body (commands/clip/magnifier_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MagnifierAdd& args);

// The body (commands/clip/magnifier_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const MagnifierSet& args);

}  // namespace qm_core::commands::clip::magnifier
