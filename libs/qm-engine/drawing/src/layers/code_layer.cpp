// A code layer draws the finished frame of its page at the clip's time: one picture sprite in
// the unscaled clip box, posed as the clip is, with nothing else added. A page whose frames
// aren't ready (or failed) draws nothing; the frame's answer says why. A frame that repeats the
// one before it is drawn at the time of the first frame of its run, so that the drawing keeps
// the picture it has made for it.
#include <algorithm>
#include <cmath>

#include "layers/layer_parts.hpp"
#include "qm/engine/code/code_frame_cache.hpp"
#include "qm/engine/code/code_frames.hpp"

namespace qm_engine::layers {

void code_layer(const Ctx& c) {
  const auto job = qm_core::logic::code_layer::inputs(c.project.project, c.clip);
  if (!job) return;
  const auto frames = code::code_frames_file(*job);
  if (!frames) return;
  TextLayer l = placed_sprite(c);
  const float longest = std::max(l.size[0], l.size[1]) * std::max(c.placed.scale, 1.0f);
  ImageSource source{frames->string(),
                     std::uint32_t(std::clamp(std::ceil(longest), 1.0f, 2048.0f))};
  source.time = code::held_code_frame_time(*frames, code::code_frame_time(*job, c.local.us));
  l.source = std::move(source);
  c.adjust.apply_to_sprite(l);
  push_layer(c.scene, std::move(l), false);
}

}  // namespace qm_engine::layers
