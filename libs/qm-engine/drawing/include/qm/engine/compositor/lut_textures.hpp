#pragma once

// The LUTs recent frames used, as 3D Rgba16Float textures with ready bind groups, plus a
// placeholder for layers without one. The owner advances the tick once per frame; beyond
// eight entries the least recently used of the older ones is dropped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "qm/engine/gpu/gpu.hpp"
#include "qm/engine/lut/lut_tables.hpp"

namespace qm_engine::compositor {

// f32 to IEEE half, mantissa truncated; below 2^-14 a signed zero, from 2^16 a signed infinity.
std::uint16_t half_from_float(float value);

using LutLookup = std::function<std::shared_ptr<const lut::LutTable>(std::string_view)>;

class LutTextures {
 public:
  // `lookup` turns a key into a table (lut::table_for_name unless told otherwise).
  LutTextures(gpu::Device&, LutLookup lookup = {});
  LutTextures(const LutTextures&) = delete;
  LutTextures& operator=(const LutTextures&) = delete;

  void advance() { ++tick_; }
  // True when the key's table is on the GPU afterwards (uploaded once, then reused).
  bool ensure(std::string_view key);
  // The key's bind group, or the placeholder when it has none.
  gpu::BindGroup group(std::string_view key) const;
  // The points per side of the key's table, 0 when it has none.
  std::uint32_t points(std::string_view key) const;

  gpu::BindGroupLayout layout() const { return layout_.get(); }
  gpu::BindGroup placeholder() const { return placeholder_group_.get(); }
  // The key's 3D texture view, or the placeholder's when it has none.
  gpu::TextureView view(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  bool holds(std::string_view key) const { return entries_.contains(key); }
  std::uint64_t tick() const { return tick_; }

  static constexpr std::size_t kKeep = 8;

 private:
  struct Entry {
    gpu::Owned<gpu::Texture> texture;
    gpu::Owned<gpu::TextureView> view;
    gpu::Owned<gpu::BindGroup> group;
    std::uint32_t points = 0;
    std::uint64_t last_used = 0;
  };
  gpu::Device* device_;
  LutLookup lookup_;
  gpu::Owned<gpu::BindGroupLayout> layout_;
  gpu::Owned<gpu::Texture> placeholder_;
  gpu::Owned<gpu::TextureView> placeholder_view_;
  gpu::Owned<gpu::BindGroup> placeholder_group_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::uint64_t tick_ = 0;
};

}  // namespace qm_engine::compositor
