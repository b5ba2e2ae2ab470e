#pragma once

// Loading the media of one built frame into the compositor: each picture decoded at its
// source time from the decoder pool (one reader slot per layer) and uploaded to the target
// that draws it; layers of one file less than a millisecond apart share one decode.

#include <cstdint>
#include <vector>

#include "qm/engine/compositor/compositor.hpp"
#include "qm/engine/decode/pool.hpp"
#include "qm/engine/scene/frame_scene.hpp"

namespace qm_engine::scene {

struct FrameMediaResult {
  bool camera_drawn = false;       // the framed video has a picture
  bool backdrop_drawn = false;     // the backdrop video has a picture
  std::vector<std::uint8_t> drawn;  // per video layer: 1 when its picture is on its slot
  std::uint64_t decoded = 0;        // pictures asked of the pool
  std::uint64_t shared = 0;         // pictures taken from an earlier layer of the frame
};

// Never fails: a picture that can't be had leaves its target without planes and the layer
// out of the frame.
FrameMediaResult load_frame_media(const FrameScene& frame, decode::pool::DecoderPool& pool,
                                  compositor::Compositor& comp);

}  // namespace qm_engine::scene
