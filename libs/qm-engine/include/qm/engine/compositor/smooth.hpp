#pragma once

// The frame blend pass: one decoded frame's planes, weighted, added into a pair of 16-bit
// float accumulator planes (luma at full size, chroma at half size), so that a run of draws
// leaves a weighted sum of frames. Used by the compositor's thread only.

#include <expected>
#include <string>

#include "qm/engine/gpu/gpu.hpp"

namespace qm_engine::compositor {

class FrameBlend {
 public:
  static std::expected<FrameBlend, std::string> create(gpu::Device&);

  // Adds weight × source into the targets (cleared to 0 first when `first`), luma then chroma,
  // in one submission.
  void draw(gpu::Device&, gpu::TextureView source_y, gpu::TextureView source_uv,
            gpu::TextureView target_y, double weight, gpu::TextureView target_uv, bool first);

 private:
  gpu::Owned<gpu::ShaderModule> module_;
  gpu::Owned<gpu::BindGroupLayout> layout_;
  gpu::Owned<gpu::RenderPipeline> y_, uv_;
  gpu::Owned<gpu::Sampler> nearest_;
  gpu::Owned<gpu::Buffer> weight_;
};

}  // namespace qm_engine::compositor
