// Arguments of the motion tools: keyframe locks, staggers, repeaters and track mattes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/animation/keyframe.hpp"
#include "qm/core/model/clip/repeat.hpp"
#include "qm/core/model/clip/text_motion.hpp"
#include "qm/core/rec/forms.hpp"
#include "qm/core/time.hpp"

namespace qm_core::commands::clip::motion_tools {

// A keyframe named by its property and its time from the clip's start.
struct KeyRef {
  model::animation::AnimProp property{};
  Time time{};
  bool operator==(const KeyRef&) const = default;
};

struct KeyframeLock {
  std::vector<ClipId> clip_ids{};
  std::optional<std::vector<KeyRef>> keys{};  // none: every keyframe of the layers
  bool locked = true;
  bool operator==(const KeyframeLock&) const = default;
};

enum class StaggerBy : std::uint8_t { start, keys };

struct StaggerApply {
  std::vector<ClipId> clip_ids{};
  Time offset{};
  model::clip::StaggerOrder order = model::clip::StaggerOrder::forward;
  std::uint32_t seed = 0;
  StaggerBy by = StaggerBy::start;
  bool operator==(const StaggerApply&) const = default;
};

// Only the settings given change.
struct RepeaterSet {
  std::vector<ClipId> clip_ids{};
  std::optional<float> copies{};
  std::optional<float> offset_x{};
  std::optional<float> offset_y{};
  std::optional<float> rotation{};
  std::optional<float> scale{};
  std::optional<float> end_opacity{};
  std::optional<model::motion_tools::RepeaterOrder> order{};
  bool remove = false;
  bool operator==(const RepeaterSet&) const = default;
};

struct ClipSetMatte {
  std::vector<ClipId> clip_ids{};
  std::optional<model::effect_graph::MatteMode> mode{};  // none takes the matte off
  std::optional<ClipId> source{};  // none: the layer just above at the same time
  bool operator==(const ClipSetMatte&) const = default;
};

const rec::RecordDesc& describe(const KeyRef*);
const rec::RecordDesc& describe(const KeyframeLock*);
const rec::EnumDesc& describe(const StaggerBy*);
const rec::RecordDesc& describe(const StaggerApply*);
const rec::RecordDesc& describe(const RepeaterSet*);
const rec::RecordDesc& describe(const ClipSetMatte*);

// The body (commands/clip/motion_tools_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const KeyframeLock& args);

// The body (commands/clip/layer_rig.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const RepeaterSet& args);

// The body (commands/clip/motion_tools_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetMatte& args);

// The body (commands/clip/motion_tools_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const StaggerApply& args);

}  // namespace qm_core::commands::clip::motion_tools
