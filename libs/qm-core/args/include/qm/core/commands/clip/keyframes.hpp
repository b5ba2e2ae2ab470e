// Arguments of the keyframe, expression and reset commands.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/easing.hpp"
#include "qm/core/model/animation/expression.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::keyframes {

// A keyframe without its property: the command names the property.
struct Key {
  Time time{};
  float value = 0;
  model::animation::Easing easing{};  // ease_in_out
  bool operator==(const Key&) const = default;
};

enum class ResetPart : std::uint8_t {
  animation,
  keyframes,
  color,
  effects,
  bloom,
  focus,
  blur_ramp,
  motion_blur,
  masks,
  echo,
  material,
  background,
  frame,
  crop,
  fades,
  sound,
};

struct KeyframeSet {
  std::vector<ClipId> clip_ids{};
  model::animation::AnimProp property{};
  std::vector<Key> keys{};  // replaces every key of `property`; empty removes the animation
  bool operator==(const KeyframeSet&) const = default;
};

struct KeyframesRetime {
  std::vector<ClipId> clip_ids{};
  std::optional<GroupId> group_id{};
  std::optional<float> scale{};  // none: 1
  std::optional<Time> shift{};
  std::optional<Time> from{};
  std::optional<Time> to{};
  std::optional<model::animation::AnimProp> property{};
  bool operator==(const KeyframesRetime&) const = default;
};

struct ClipSetExpressions {
  std::vector<ClipId> clip_ids{};
  std::vector<model::animation::Expression> expressions{};
  bool operator==(const ClipSetExpressions&) const = default;
};

struct ClipReset {
  std::vector<ClipId> clip_ids{};
  bool motion = true;
  bool place = false;
  std::vector<ResetPart> parts{};
  bool operator==(const ClipReset&) const = default;
};

struct KeyframeAdd {
  ClipId clip_id{};
  model::animation::AnimProp property{};
  Time time{};
  float value = 0;
  model::animation::Easing easing{};  // ease_in_out
  bool operator==(const KeyframeAdd&) const = default;
};

struct KeyframeDelete {
  ClipId clip_id{};
  model::animation::AnimProp property{};
  Time time{};
  bool operator==(const KeyframeDelete&) const = default;
};

const rec::RecordDesc& describe(const Key*);
const rec::EnumDesc& describe(const ResetPart*);
const rec::RecordDesc& describe(const KeyframeSet*);
const rec::RecordDesc& describe(const KeyframesRetime*);
const rec::RecordDesc& describe(const ClipSetExpressions*);
const rec::RecordDesc& describe(const ClipReset*);
const rec::RecordDesc& describe(const KeyframeAdd*);
const rec::RecordDesc& describe(const KeyframeDelete*);

// The body (commands/clip/keyframe_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const KeyframeSet& args);

// The body (commands/clip/keyframe_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const KeyframesRetime& args);

// The body (commands/clip/keyframe_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetExpressions& args);

// The body (commands/clip/keyframe_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipReset& args);

// The body (commands/clip/keyframe_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const KeyframeAdd& args);

// The body (commands/clip/keyframe_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const KeyframeDelete& args);

}  // namespace qm_core::commands::clip::keyframes
