#pragma once

// A clip shown inside a device mockup (phone, laptop, tablet, desktop monitor, browser
// window): the quads drawn behind the clip's picture, the ones drawn over it, and the screen
// rectangle the picture is fitted into. The device is fitted into the clip's box and turns and
// tilts with it.

#include <array>
#include <optional>
#include <vector>

#include "qm/core/model/clip/frame.hpp"
#include "qm/engine/draw_list/scene.hpp"

namespace qm_engine::looks {

struct DeviceStyle {
  qm_core::model::clip::DeviceKind kind = qm_core::model::clip::DeviceKind::phone;
  qm_core::model::clip::DeviceFinish finish = qm_core::model::clip::DeviceFinish::dark;
  float open = 105;       // laptop lid, degrees
  float landscape = 1;    // the box's width / height; above 1 turns a tablet sideways
  bool floor_shadow = false;
};

struct DevicePlacement {
  std::array<float, 4> box{0, 0, 1, 1};  // frame fractions
  float width = 1920, height = 1080;     // output px
  float scale = 1;
  float rotation = 0, tilt_x = 0, tilt_y = 0;  // radians
  float opacity = 1;
  float distance = 0;  // perspective, canvas heights; 0 or less: 1.8
  // With the scene's lights on: the screen's distance from the camera and the canvas heights
  // one pixel spans there.
  std::optional<std::array<float, 2>> lit;
};

struct DeviceFrameQuads {
  std::vector<draw_list::Shape> back, front;
  std::array<float, 4> screen{};  // frame fractions
  float screen_radius = 0;        // px
};

// The device's proportions in screen widths.
struct DeviceProportions {
  float aspect = 1, side = 0, top = 0, bottom = 0, radius = 0;
};
DeviceProportions device_proportions(const DeviceStyle&);

DeviceFrameQuads device_frame_quads(const DeviceStyle&, const DevicePlacement&);

}  // namespace qm_engine::looks
