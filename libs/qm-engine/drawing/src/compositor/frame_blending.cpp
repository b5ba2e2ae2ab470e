// The compositor's frame blending: weighted sums of a slot's decoded frames drawn into 16-bit
// float planes that then stand in for the slot's picture.

#include <algorithm>
#include <cstdio>

#include "qm/engine/compositor/compositor.hpp"

#include "compositor/footage_copy.hpp"
#include "qm/engine/compositor/smooth.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

namespace {

// Makes the planes a slot's sum is drawn into, w x h for luma and half that each way for chroma.
// The bind group follows the video layout and holds the slot's own camera buffer, so
// `blend_finish` can put these planes in the place of decoded ones.
std::shared_ptr<Compositor::Planes> blend_planes(Device& dev, BindGroupLayout video_layout,
                                                 Buffer camera, Sampler sampler, std::uint32_t w,
                                                 std::uint32_t h) {
  auto p = std::make_shared<Compositor::Planes>();
  p->width = w;
  p->height = h;
  p->held = true;  // uploads never write into the sums
  const std::uint32_t usage = texture_usage::RenderAttachment | texture_usage::TextureBinding;
  p->luma = {&dev, dev.create_texture({.label = "blend y",
                                       .width = w,
                                       .height = h,
                                       .format = TextureFormat::R16Float,
                                       .usage = usage})};
  // A side of 5 gives 2 texels; a side of 1 would halve to 0, which no texture can have, so it is
  // kept at 1.
  p->chroma = {&dev, dev.create_texture({.label = "blend uv",
                                         .width = std::max(w / 2, 1u),
                                         .height = std::max(h / 2, 1u),
                                         .format = TextureFormat::Rg16Float,
                                         .usage = usage})};
  p->luma_view = {&dev, dev.create_view(p->luma.get())};
  p->chroma_view = {&dev, dev.create_view(p->chroma.get())};
  p->bind_group = {&dev, dev.create_bind_group({"video",
                                                video_layout,
                                                {{0, BufferBinding{camera, 0, 0}},
                                                 {1, p->luma_view.get()},
                                                 {2, p->chroma_view.get()},
                                                 {3, sampler}}})};
  return p;
}

}  // namespace

// Adds the slot's current picture to its sum, times `weight`, which is passed on as given. A sum
// opens with `first` set, takes further frames without it, and is shown by `blend_finish` or
// dropped by `blend_end`.
void Compositor::blend_add(PlaneTarget target, double weight, bool first) {
  Slot& s = slot(target);
  write_planes(s);
  // Once `blend_finish` has run, the slot's picture is the sum itself; adding it would read and
  // draw into the same textures.
  if (!s.planes || (s.blend && s.planes == s.blend)) return;
  // With no sum open, a later frame is left out rather than added to what an earlier sum left in
  // the planes.
  if (!s.blending && !first) return;
  if (!frame_blend_) {
    auto fb = FrameBlend::create(device());
    if (!fb) {
      std::fprintf(stderr, "frame blend: %s\n", fb.error().c_str());
      return;
    }
    frame_blend_ = std::make_unique<FrameBlend>(std::move(*fb));
  }
  const auto& src = *s.planes;
  if (!s.blend || s.blend->width != src.width || s.blend->height != src.height)
    s.blend = blend_planes(device(), video_layout_.get(), s.camera.get(), sampler_.get(), src.width,
                           src.height);
  frame_blend_->draw(device(), src.luma_view.get(), src.chroma_view.get(), s.blend->luma_view.get(),
                     weight, s.blend->chroma_view.get(), first);
  s.blending = true;
}

// Shows the sum, from `blend_add` or `smooth_add`, by sharing its planes with the slot; no pixels
// are copied. With nothing drawn since the last finish or end it returns false and the slot keeps
// its picture.
bool Compositor::blend_finish(PlaneTarget target) {
  Slot& s = slot(target);
  if (!s.blending || !s.blend) return false;
  s.blending = false;
  s.planes = s.blend;
  return true;
}

// Drops an open sum: the slot's picture stays, and the sum's planes remain for reuse.
void Compositor::blend_end(PlaneTarget target) { slot(target).blending = false; }

// Draws a picture between the slot's kept frame and its current one into the sum's planes, guided
// by `field`. On true, `blend_finish` must follow to show it; on false, nothing was drawn.
bool Compositor::smooth_add(PlaneTarget target, const std::shared_ptr<const flow::FlowField>& field,
                            float t) {
  Slot& s = slot(target);
  write_planes(s);
  // These shared pointers keep both frames alive to the end of the call, even after `kept` is let
  // go below.
  const auto a = s.kept, b = s.planes;
  if (!field || !a || !b || a == b || (s.blend && (a == s.blend || b == s.blend)) ||
      a->width != b->width || a->height != b->height)
    return false;
  if (!smooth_) {
    auto sm = SmoothMotion::create(device());
    if (!sm) {
      std::fprintf(stderr, "smooth slow motion: %s\n", sm.error().c_str());
      return false;
    }
    smooth_ = std::make_unique<SmoothMotion>(std::move(*sm));
  }
  if (!s.blend || s.blend->width != b->width || s.blend->height != b->height)
    s.blend = blend_planes(device(), video_layout_.get(), s.camera.get(), sampler_.get(), b->width,
                           b->height);
  smooth_->draw(device(), a->luma_view.get(), a->chroma_view.get(), b->luma_view.get(),
                std::clamp(t, 0.0f, 1.0f), b->chroma_view.get(), s.blend->luma_view.get(),
                s.blend->chroma_view.get(), field);
  // The kept frame serves one picture: another call returns false until a new one is kept.
  s.kept.reset();
  s.blending = true;
  return true;
}

}  // namespace qm_engine::compositor
