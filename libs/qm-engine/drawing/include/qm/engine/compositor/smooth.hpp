#pragma once

// The frame blend pass: one decoded frame's planes, weighted, added into a pair of 16-bit
// float accumulator planes (luma at full size, chroma at half size), so that a run of draws
// leaves a weighted sum of frames. Used by the compositor's thread only.

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <string>

#include "qm/engine/flow/flow_field.hpp"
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

// Smooth slow motion: the moment t between frames A and B drawn into the accumulator planes,
// each point moved along the pair's optical flow, the plain mix A × (1 − t) + B × t wherever the
// flow is unsure or the two frames disagree. The last four flow fields stay on the GPU.
class SmoothMotion {
 public:
  static std::expected<SmoothMotion, std::string> create(gpu::Device&);

  // Clears the targets and draws the whole moment, luma then chroma, in one submission.
  void draw(gpu::Device&, gpu::TextureView a_y, gpu::TextureView a_uv, gpu::TextureView b_y,
            float t, gpu::TextureView b_uv, gpu::TextureView target_y, gpu::TextureView target_uv,
            const std::shared_ptr<const flow::FlowField>& field);

  static constexpr std::size_t kKeptFields = 4;

 private:
  struct FieldTextures {
    std::uint64_t id = 0;
    gpu::Owned<gpu::Texture> flow, confidence;
    gpu::Owned<gpu::TextureView> flow_view, confidence_view;
  };
  const FieldTextures& textures_for(gpu::Device&, const flow::FlowField& field);

  std::deque<FieldTextures> textures_;  // oldest first
  gpu::Owned<gpu::ShaderModule> module_;
  gpu::Owned<gpu::BindGroupLayout> layout_;
  gpu::Owned<gpu::RenderPipeline> y_, uv_;
  gpu::Owned<gpu::Sampler> linear_;
  gpu::Owned<gpu::Buffer> uniform_y_, uniform_uv_;
};

}  // namespace qm_engine::compositor
