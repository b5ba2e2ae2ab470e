// Arguments of clip_set_device: videos put in a device frame, or taken out of it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/core/commands/result.hpp"
#include "qm/core/ids.hpp"
#include "qm/core/model/clip/frame.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::commands::clip::clip_set_device {

enum class DeviceTilt : std::uint8_t { none, left, right, back };
enum class DeviceEntrance : std::uint8_t { none, rise, scale, swing };

// The settings after `device` left out keep what the clip has.
struct ClipSetDevice {
  std::vector<ClipId> clip_ids;
  std::optional<model::clip::DeviceKind> device;  // none removes the frame
  std::optional<model::clip::DeviceFit> fit;
  std::optional<model::clip::DeviceFinish> finish;
  std::optional<float> open;  // a laptop lid, degrees
  std::optional<MediaId> logo;
  bool remove_logo = false;
  std::optional<bool> shadow;
  std::optional<DeviceTilt> tilt;
  std::optional<DeviceEntrance> entrance;
  bool operator==(const ClipSetDevice&) const = default;
};

const rec::EnumDesc& describe(const DeviceTilt*);
const rec::EnumDesc& describe(const DeviceEntrance*);
const rec::RecordDesc& describe(const ClipSetDevice*);

// The body (commands/clip/arrange_body.cpp): the changes it makes, or why it refuses.
Result run(const Project& project, const ClipSetDevice& args);

}  // namespace qm_core::commands::clip::clip_set_device
