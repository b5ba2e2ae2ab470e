// How a video sits on the canvas: the frame round it (padding, corners, shape, outline, a
// device drawn round it) and how the video fills its box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "qm/core/ids.hpp"
#include "qm/core/model/clip/placement.hpp"
#include "qm/core/model/clip/shape.hpp"
#include "qm/core/rec/forms.hpp"

namespace qm_core::model::clip {

// The screenshot editor has enumerations of these names of its own; these are the clip's.
enum class FrameMask : std::uint8_t { rectangle, rounded, circle, cutout_top };
enum class DeviceKind : std::uint8_t { phone, laptop, tablet, desktop, browser };
enum class DeviceFit : std::uint8_t { fill, fit };
enum class DeviceFinish : std::uint8_t { dark, silver, natural, gold, blue };

// White: the colour an outline takes when none is given.
std::string default_outline_color();

struct FrameOutline {
  std::string color = default_outline_color();  // "#RRGGBB" or "#RRGGBBAA"
  float width = 12;                             // px at 1080p

  bool operator==(const FrameOutline&) const = default;
};

struct DeviceFrame {
  DeviceKind kind = DeviceKind::phone;
  DeviceFit fit = DeviceFit::fill;
  DeviceFinish finish = DeviceFinish::dark;
  float open = 105;  // a laptop lid, degrees: 0 shut, 90 upright, 180 flat
  std::optional<MediaId> logo;
  bool shadow = false;  // on the ground under the device

  bool operator==(const DeviceFrame&) const = default;
};

// Nothing here is range-checked: the commands that set a frame apply their own limits.
struct FrameStyle {
  float padding = 0.08f;                              // of the canvas
  std::optional<std::array<float, 4>> padding_sides;  // top, right, bottom, left
  float corner_radius = 0;                            // px at 1080p
  std::optional<std::array<float, 4>> corners;  // top left, top right, bottom right, bottom left
  float feather = 0;
  std::optional<Shadow> shadow;
  FrameMask mask = FrameMask::rounded;
  std::optional<std::string> fill;
  float dim = 0;  // spotlight: how much everything outside is dimmed
  std::optional<FrameOutline> outline;
  std::optional<DeviceFrame> device;

  bool operator==(const FrameStyle&) const = default;
};

struct ContentFit {
  ImageFit mode = ImageFit::cover;
  float x = 0;  // cover only: −1 left edge … 1 right edge
  float y = 0;  // cover only: −1 top edge … 1 bottom edge

  bool operator==(const ContentFit&) const = default;
};

const rec::EnumDesc& describe(const FrameMask*);
const rec::EnumDesc& describe(const DeviceKind*);
const rec::EnumDesc& describe(const DeviceFit*);
const rec::EnumDesc& describe(const DeviceFinish*);
const rec::RecordDesc& describe(const FrameOutline*);
const rec::RecordDesc& describe(const DeviceFrame*);
const rec::RecordDesc& describe(const FrameStyle*);
const rec::RecordDesc& describe(const ContentFit*);

// Every record, enumeration and variant of grade.hpp, transition.hpp, privacy.hpp and this
// header (`BuiltinSound` is a named scalar, not listed).
std::span<const rec::TypeOps* const> finish_types();

}  // namespace qm_core::model::clip
