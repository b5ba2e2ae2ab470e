#pragma once

// A blurred video behind every layer: the backdrop video or a copy of the recording drawn
// small and soft into a reduced picture, which the backdrop pass then stretches over the
// frame. Drawing small keeps the blur cheap whatever its radius.

#include <cstdint>
#include <memory>
#include <utility>

#include "compositor/backdrop_pass.hpp"
#include "qm/engine/compositor/compositor.hpp"

namespace qm_engine::compositor {

// How many times smaller a backdrop video of this blur is drawn (1: at full size).
std::uint32_t backdrop_video_reduction(float blur);
// The reduced picture's size: the output divided by `k`, at least 16 a side.
std::pair<std::uint32_t, std::uint32_t> backdrop_reduced_size(std::uint32_t width,
                                                              std::uint32_t height,
                                                              std::uint32_t k);
// The record that draws the recording (planes of `picture_width` x `picture_height`, turned
// upright by `quarter_turns`) over a reduced picture: a darkened, blurred cover of its middle.
draw_list::Camera camera_blur_record(std::uint32_t picture_width, std::uint32_t picture_height,
                                     std::uint32_t quarter_turns, std::uint32_t width,
                                     std::uint32_t height, float amount);

class BackdropBlur {
 public:
  explicit BackdropBlur(gpu::Device& d) : device_(&d) {}
  // Makes the reduced picture of this size, or keeps the one made before.
  void ensure(const BackdropPass&, gpu::TextureFormat, std::uint32_t width, std::uint32_t height);
  // The picture as the backdrop pass draws it.
  gpu::BindGroup view_group() const { return view_group_.get(); }
  std::pair<std::uint32_t, std::uint32_t> size() const { return {width_, height_}; }
  // A "video" bind group over these planes with the blur's own record (the planes' own group
  // holds the record their layer draws with this frame).
  gpu::BindGroup own_record(gpu::BindGroupLayout video_layout, gpu::Sampler,
                            const std::shared_ptr<Compositor::Planes>&, const draw_list::Camera&);
  // One pass into the reduced picture (cleared): the video drawn once, without matte, table
  // or mask.
  struct VideoDraw {
    gpu::RenderPipeline pipeline;
    gpu::BindGroup video, no_matte, no_table, no_mask;
  };
  void record(gpu::CommandList&, const VideoDraw&) const;

 private:
  gpu::Device* device_;
  std::uint32_t width_ = 0, height_ = 0;
  gpu::TextureFormat format_{};
  gpu::Owned<gpu::Texture> texture_;
  gpu::Owned<gpu::TextureView> view_;
  gpu::Owned<gpu::BindGroup> view_group_;
  gpu::Owned<gpu::Buffer> camera_;
  gpu::Owned<gpu::BindGroup> camera_group_;
  std::shared_ptr<Compositor::Planes> planes_;  // what camera_group_ reads, kept alive with it
};

}  // namespace qm_engine::compositor
