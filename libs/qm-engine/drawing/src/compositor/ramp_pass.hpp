#pragma once

// Blur ramps and track mattes of the composite pass: the ramp layer (premultiplied, with one
// view and bind group per mip), the track matte picture, the ramp uniforms and mask
// pictures, and the put-back of a ramp over the current target.

#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/engine/compositor/planes.hpp"
#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/gpu/gpu.hpp"
#include "compositor/sprite_pass.hpp"

namespace qm_engine::compositor {

// A ramp that asks for it (misc.y) takes as its box the bounds of its own sprites that draw
// something (misc.z first, misc.w of them); without any, it keeps its box.
void fit_ramp_to_sprites(draw_list::Ramp&, std::span<const SpriteDraw>);

// What the blur ramp's mip chain is drawn with: the device, the group-0 layout, the sampler and
// the uniform buffer holding the output size.
struct RampPassObjects {
  gpu::Device* device = nullptr;
  gpu::BindGroupLayout layout;
  gpu::Sampler sampler;
  gpu::Buffer uniforms;
};
// Level i of a mip chain drawn from level i - 1: a view of level i alone (the render target)
// and a group 0 reading level i - 1 (with the highlights view), which keeps that view.
struct MipBinding {
  gpu::Owned<gpu::TextureView> target;
  gpu::Owned<gpu::TextureView> read;
  gpu::Owned<gpu::BindGroup> group;
};
// One binding per level of [first, end) of `texture`, in level order; groups are labelled
// `label`.
std::vector<MipBinding> ramp_mip_bindings(gpu::Texture texture, const RampPassObjects& pass,
                                          gpu::TextureView highlights, std::uint32_t first,
                                          std::uint32_t end, const char* label = "blur ramp layer");

class RampPass {
 public:
  static std::expected<std::unique_ptr<RampPass>, std::string> create(gpu::Device&,
                                                                      gpu::TextureFormat,
                                                                      gpu::Buffer output_size,
                                                                      gpu::Sampler);
  // Makes the work pictures for the output size and writes the frame's ramps; the track matte
  // is made only when some ramp reads it.
  void prepare(const draw_list::Scene&, std::span<const SpriteDraw>, std::uint32_t width,
               std::uint32_t height);

  gpu::Texture layer() const { return layer_.get(); }
  gpu::TextureView layer_target() const { return layer_top_.get(); }
  gpu::Texture matte() const { return matte_.texture.get(); }
  gpu::TextureView matte_target() const { return matte_.view.get(); }
  std::uint32_t mip_count() const { return layer_top_ ? std::uint32_t(levels_.size()) + 1 : 0; }

  // One pass per mip level below the top, each from the level above; for a Bokeh ramp then
  // its highlights and their mips.
  void record_mips(gpu::CommandList&, std::uint32_t ramp) const;
  // Inside a pass on the target the ramp goes back onto.
  void draw(gpu::CommandList&, std::uint32_t ramp) const;

  static std::uint32_t mips_for(std::uint32_t width, std::uint32_t height);

 private:
  explicit RampPass(gpu::Device& d) : device_(&d) {}
  struct MaskSlot {
    MaskTexture picture;
    std::uint64_t id = 0;
  };
  gpu::Device* device_;
  gpu::TextureFormat format_{};
  gpu::Buffer output_size_;
  gpu::Sampler sampler_;
  gpu::Owned<gpu::ShaderModule> module_;
  gpu::Owned<gpu::BindGroupLayout> frame_layout_, ramp_layout_, single_layout_;
  gpu::Owned<gpu::RenderPipeline> put_back_, down_;
  std::array<gpu::Owned<gpu::RenderPipeline>, 6> put_back_blend_;  // blend modes 1 to 6
  gpu::Owned<gpu::RenderPipeline> highlights_, highlights_down_;
  gpu::Owned<gpu::Texture> no_highlights_;
  gpu::Owned<gpu::TextureView> no_highlights_view_;
  std::array<float, draw_list::kMaxRamps> modes_{};
  gpu::Owned<gpu::Buffer> ramps_;
  gpu::Owned<gpu::BindGroup> ramp_group_;
  MaskTexture white_;
  gpu::Owned<gpu::Texture> layer_;
  gpu::Owned<gpu::TextureView> layer_all_;
  gpu::Owned<gpu::BindGroup> layer_group_;
  gpu::Owned<gpu::TextureView> layer_top_;  // level 0 alone: the ramp layer's render target
  std::vector<MipBinding> levels_;            // levels 1 and on
  gpu::Owned<gpu::Texture> highlights_texture_;
  gpu::Owned<gpu::TextureView> highlights_all_;
  gpu::Owned<gpu::BindGroup> highlights_source_;  // group 0 reading the ramp layer
  gpu::Owned<gpu::TextureView> highlights_top_;
  std::vector<MipBinding> highlight_levels_;
  std::array<bool, draw_list::kMaxRamps> bokeh_{};
  std::uint32_t width_ = 0, height_ = 0;
  MaskTexture matte_;
  std::array<std::optional<MaskSlot>, draw_list::kMaxRamps> masks_{};
  std::array<bool, draw_list::kMaxRamps> uses_matte_{};
};

}  // namespace qm_engine::compositor
