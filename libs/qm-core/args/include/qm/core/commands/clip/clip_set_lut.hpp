// Arguments of the colour commands: a layer's LUT, a color layer's colour key, and adding a
// color layer.
#pragma once

#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/grade.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::clip_set_lut {

struct ClipSetLut {
  std::vector<ClipId> clip_ids{};
  std::optional<model::clip::LutRef> lut{};  // none clears it
  bool operator==(const ClipSetLut&) const = default;
};

struct ClipSetColorKey {
  ClipId clip_id{};
  std::optional<model::clip::ClipColorKey> key{};  // none clears it
  bool operator==(const ClipSetColorKey&) const = default;
};

struct ColorLayerAdd {
  std::optional<Time> start{};
  std::optional<Time> duration{};
  std::optional<model::clip::ColorGrade> grade{};
  std::optional<model::clip::LutRef> lut{};
  std::optional<model::clip::ClipColorKey> key{};
  bool operator==(const ColorLayerAdd&) const = default;
};

const rec::RecordDesc& describe(const ClipSetLut*);
const rec::RecordDesc& describe(const ClipSetColorKey*);
const rec::RecordDesc& describe(const ColorLayerAdd*);

// The body (commands/clip/clip_set_lut_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetLut& args);

// The body (commands/clip/color_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetColorKey& args);

// The body (commands/clip/color_layer_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ColorLayerAdd& args);

}  // namespace qm_core::commands::clip::clip_set_lut
