/*
 * Turns colour tables found by key into 3D half-float textures and keeps them with their views and
 * bind groups for reuse. ensure() does the lookup, upload and eviction; group(), view() and
 * points() only read what it left, so a key has to be ensured before they give its table. A key
 * that is not held gets a black 1 x 1 x 1 placeholder and a point count of 0.
 */
#include "qm/engine/compositor/lut_textures.hpp"

#include <bit>
#include <vector>

#include "qm/engine/gpu/context.hpp"

namespace qm_engine::compositor {

using namespace qm_engine::gpu;

// Rebiases the exponent from 127 to 15 and truncates the mantissa to 10 bits: 0.5 has e = 126,
// giving 14 << 10 = 0x3800. Magnitudes below 2^-14 become signed zero, with no half subnormals;
// from 65536 up they become infinity, and so does NaN.
std::uint16_t half_from_float(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto sign = std::uint16_t((bits >> 16) & 0x8000u);
  const std::uint32_t e = (bits >> 23) & 0xffu, m = bits & 0x7fffffu;
  if (e < 113) return sign;
  if (e > 142) return std::uint16_t(sign | 0x7c00u);
  return std::uint16_t(sign | ((e - 112) << 10) | (m >> 13));
}

namespace {

// An N x N x N table texture "lut": texel (x, y, z) is entry x + N·y + N²·z, alpha 1.
Owned<Texture> lut_texture(Device& dev, std::uint32_t n, const std::vector<std::uint16_t>& texels) {
  Owned<Texture> t{
      &dev, dev.create_texture({.label = "lut",
                                .width = n,
                                .height = n,
                                .depth = n,
                                .format = TextureFormat::Rgba16Float,
                                .usage = texture_usage::TextureBinding | texture_usage::CopyDst,
                                .dimension = TextureDimension::D3})};
  // A row is 8 * n bytes: four 16-bit channels a texel.
  dev.write_texture(t.get(), std::as_bytes(std::span(texels)), 8 * n, n, n, n);
  return t;
}

}  // namespace

LutTextures::LutTextures(Device& device, LutLookup lookup)
    : device_(&device), lookup_(std::move(lookup)) {
  if (!lookup_) lookup_ = [](std::string_view key) { return lut::table_for_name(key); };
  const BindGroupLayoutEntry entries[] = {{shader_stage::Fragment, BindingType::Texture3D}};
  layout_ = {&device, gpu_bind_group_layout(device, entries)};
  placeholder_ = lut_texture(device, 1, std::vector<std::uint16_t>(4, 0));
  placeholder_view_ = {&device, device.create_view(placeholder_.get())};
  placeholder_group_ = {
      &device, device.create_bind_group({"lut", layout_.get(), {{0, placeholder_view_.get()}}})};
}

bool LutTextures::ensure(std::string_view key) {
  if (const auto it = entries_.find(key); it != entries_.end()) {
    it->second.last_used = tick_;
    return true;
  }
  // A failed lookup is not remembered, so the next call for that key looks it up again.
  const auto table = lookup_(key);
  if (!table) return false;
  // Only whole cubes are uploaded: a short table would make the texture read past its data.
  const std::uint32_t n = table->size;
  const std::size_t entries = std::size_t(n) * n * n;
  // Three floats an entry: n = 33 needs 35937 entries, so 107811 values. Values past that are
  // ignored.
  if (n < 2 || table->values.size() < entries * 3) return false;
  std::vector<std::uint16_t> texels;
  texels.reserve(entries * 4);
  for (std::size_t i = 0; i < entries; ++i) {
    for (int c = 0; c < 3; ++c) texels.push_back(half_from_float(table->values[i * 3 + c]));
    // 0x3c00 is 1.0 as a half.
    texels.push_back(0x3c00);
  }
  Entry e;
  e.texture = lut_texture(*device_, n, texels);
  e.view = {device_, device_->create_view(e.texture.get())};
  e.group = {device_, device_->create_bind_group({"lut", layout_.get(), {{0, e.view.get()}}})};
  e.points = n;
  e.last_used = tick_;
  // Only entries last used before the current tick may go, so one ensured in this tick keeps its
  // handles valid. When all were used in this tick none is dropped and the cache grows past kKeep.
  if (entries_.size() >= kKeep) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->second.last_used < tick_ &&
          (oldest == entries_.end() || it->second.last_used < oldest->second.last_used))
        oldest = it;
    if (oldest != entries_.end()) entries_.erase(oldest);
  }
  entries_.emplace(std::string(key), std::move(e));
  return true;
}

// Does not refresh last_used; only ensure() protects an entry from eviction.
BindGroup LutTextures::group(std::string_view key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? placeholder_group_.get() : it->second.group.get();
}

TextureView LutTextures::view(std::string_view key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? placeholder_view_.get() : it->second.view.get();
}

std::uint32_t LutTextures::points(std::string_view key) const {
  const auto it = entries_.find(key);
  return it == entries_.end() ? 0 : it->second.points;
}

}  // namespace qm_engine::compositor
