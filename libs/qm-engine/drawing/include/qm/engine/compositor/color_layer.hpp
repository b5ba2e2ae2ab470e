#pragma once

// The colour-layer pass: each layer reads a copy of the frame drawn so far and writes it back
// through its LUT and grade. Sixteen slots per frame share one uniform buffer (256-byte slots,
// dynamic offset) and one frame bind group; mask textures stay across frames and are uploaded
// again only when their change key or size changes.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "qm/engine/compositor/planes.hpp"
#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/gpu/gpu.hpp"

namespace qm_engine::compositor {

// The uniform block of one slot, as the shader declares it.
struct ColorLayerParams {
  draw_list::Vec4 grade, fx, lut, film, film2, grain, key0, key1, key2;
};
static_assert(sizeof(ColorLayerParams) == 144);

// The slot's uniform record for an item, with the LUT amount the caller resolved.
ColorLayerParams color_layer_params(const draw_list::ColorLayer&, float lut_amount, bool masked);

class ColorLayerPass {
 public:
  static constexpr std::uint32_t kSlots = 16;
  static std::expected<std::unique_ptr<ColorLayerPass>, std::string> create(
      gpu::Device&, gpu::TextureFormat target, gpu::BindGroupLayout lut_layout);
  ColorLayerPass(const ColorLayerPass&) = delete;
  ColorLayerPass& operator=(const ColorLayerPass&) = delete;

  // A new frame bind group only when the copy's size changed.
  void bind_frame(gpu::Texture copy, std::uint32_t width, std::uint32_t height,
                  gpu::Sampler sampler);
  // Fills the slot for one item; slots above 15 are ignored. `lut_points` is the loaded
  // table's size (the table, not the item, says how it is laid out).
  void prepare(std::uint32_t slot, const draw_list::ColorLayer&, float lut_amount,
               std::uint32_t lut_points);
  // Records one layer, nothing before the first bind_frame; a film look draws through the
  // film module's pipeline from the same slot.
  void draw(gpu::CommandList&, std::uint32_t slot, gpu::BindGroup lut_group) const;

  // For tests of upload reuse.
  const MaskTexture* mask(std::uint32_t slot) const {
    return slot < kSlots && slots_[slot].picture.texture ? &slots_[slot].picture : nullptr;
  }

 private:
  explicit ColorLayerPass(gpu::Device& d) : device_(&d) {}
  bool ensure_film();
  struct Slot {
    MaskTexture picture;
    std::optional<std::uint64_t> key;  // of the bitmap last uploaded; none: not filled yet
    bool film = false;
  };
  gpu::Device* device_;
  gpu::Owned<gpu::ShaderModule> module_, film_module_;
  gpu::Owned<gpu::BindGroupLayout> frame_layout_, mask_layout_;
  gpu::Owned<gpu::RenderPipeline> grade_, film_;
  gpu::TextureFormat target_{};
  gpu::BindGroupLayout lut_layout_{};
  bool film_failed_ = false;
  gpu::Owned<gpu::Buffer> params_;
  MaskTexture default_mask_;
  std::array<Slot, kSlots> slots_{};
  gpu::Owned<gpu::TextureView> frame_view_;
  gpu::Owned<gpu::BindGroup> frame_group_;
  std::uint32_t frame_width_ = 0, frame_height_ = 0;
};

}  // namespace qm_engine::compositor
