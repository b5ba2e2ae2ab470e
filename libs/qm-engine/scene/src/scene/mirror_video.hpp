// A mirrored video clip: the picture turned over inside its box by reading its source rect
// from the far edge (a negative width or height), and the rect's movement across the shutter
// with it. Only the record handed to the compositor is turned over: what the scene measures
// from the view (pointer, cursor and zoom placement) keeps the upright rect.
#pragma once

#include "qm/core/model/clip/clip.hpp"
#include "qm/engine/draw_list/scene.hpp"

namespace qm_engine::scene {

inline draw_list::Camera mirrored_camera(draw_list::Camera cam,
                                         const qm_core::model::clip::Clip& clip) {
  auto turn = [](draw_list::Vec4& r, bool h, bool v) {
    if (h) {
      r.x += r.z;
      r.z = -r.z;
    }
    if (v) {
      r.y += r.w;
      r.w = -r.w;
    }
  };
  turn(cam.view, clip.transform.flip_h, clip.transform.flip_v);
  turn(cam.view_motion, clip.transform.flip_h, clip.transform.flip_v);
  return cam;
}

}  // namespace qm_engine::scene
