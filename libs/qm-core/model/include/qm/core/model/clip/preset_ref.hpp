// Where a clip's look came from, so that later edits can change or take back what a catalogue
// item or a media shot did to it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/ids.hpp"
#include "qm/core/model/animation/expression.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/content.hpp"
#include "qm/core/model/clip/frame.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/rec/json_value.hpp"

namespace qm_core::model::clip {

// The catalogue item that made a clip and the values it was given.
struct PresetRef {
  std::string id{};
  std::map<std::string, rec::JsonValue> values{};
  std::optional<ClipId> target{};  // the layer it worked on, when it follows one
  bool operator==(const PresetRef&) const = default;
};

// The visual settings a media shot may replace, as they stood before the first shot.
struct MediaShotSettings {
  Transform transform{};
  std::vector<animation::Keyframe> keyframes{};
  std::vector<animation::Expression> expressions{};
  std::optional<FrameStyle> frame{};
  std::optional<ClipContent> content{};
  std::optional<Crop> crop{};
  std::optional<ContentFit> fit{};
  bool operator==(const MediaShotSettings&) const = default;
};

// A removable media shot: removing it puts `before` back and keeps trims, source media, sound,
// labels and unrelated edits.
struct MediaShot {
  std::string kind{};     // the media-shot preset
  float strength = 0;   // multiplier for its motion, 0.1–2
  MediaShotSettings before{};
  bool operator==(const MediaShot&) const = default;
};

const rec::RecordDesc& describe(const PresetRef*);
const rec::RecordDesc& describe(const MediaShotSettings*);
const rec::RecordDesc& describe(const MediaShot*);

}  // namespace qm_core::model::clip
