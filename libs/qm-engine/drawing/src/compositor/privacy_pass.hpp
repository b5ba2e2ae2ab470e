#pragma once

// Privacy shapes: the frame drawn so far, read from the compositor's frame copy, shown
// blurred or pixelated inside each shape, or enlarged under a magnifying lens. At most 64
// shapes a frame, one instance each.

#include <expected>
#include <memory>
#include <span>
#include <string>

#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/gpu/gpu.hpp"

namespace qm_engine::compositor {

class PrivacyPass {
 public:
  static constexpr std::uint32_t kMaxShapes = 64;
  static std::expected<std::unique_ptr<PrivacyPass>, std::string> create(gpu::Device&,
                                                                         gpu::TextureFormat);
  void write_shapes(std::span<const draw_list::PrivacyShape>);
  // A new bind group only when the copy changes.
  void bind_frame(gpu::Texture copy, gpu::Buffer output_size, gpu::Sampler);
  void draw_shape(gpu::CommandList&, std::uint32_t index) const;

 private:
  explicit PrivacyPass(gpu::Device& d) : device_(&d) {}
  gpu::Device* device_;
  gpu::Owned<gpu::ShaderModule> module_;
  gpu::Owned<gpu::BindGroupLayout> layout_;
  gpu::Owned<gpu::RenderPipeline> pipeline_;
  gpu::Owned<gpu::Buffer> instances_;
  gpu::Texture bound_;
  gpu::Owned<gpu::TextureView> view_;
  gpu::Owned<gpu::BindGroup> group_;
};

}  // namespace qm_engine::compositor
