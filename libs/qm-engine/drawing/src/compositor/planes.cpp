#include "qm/engine/compositor/planes.hpp"

#include <algorithm>
#include <cstring>

#include "qm/engine/gpu/context.hpp"

namespace qm_engine::compositor {

namespace {

MaskTexture mask_texture(gpu::Device& device, gpu::BindGroupLayout layout, std::uint32_t width,
                         std::uint32_t height, const char* label) {
  MaskTexture m;
  m.width = std::max(width, 1u);
  m.height = std::max(height, 1u);
  m.texture = {&device, device.create_texture({.label = label,
                                               .width = m.width,
                                               .height = m.height,
                                               .format = gpu::TextureFormat::R8Unorm,
                                               .usage = gpu::texture_usage::CopyDst |
                                                        gpu::texture_usage::TextureBinding})};
  m.view = {&device, device.create_view(m.texture.get())};
  m.bind_group = {&device,
                  device.create_bind_group({label, layout, {{0, m.view.get()}}})};
  return m;
}

}  // namespace

MaskTexture layer_mask_texture(gpu::Device& device, gpu::BindGroupLayout layout,
                               std::uint32_t width, std::uint32_t height) {
  return mask_texture(device, layout, width, height, "layer masks");
}

MaskTexture color_layer_mask_texture(gpu::Device& device, gpu::BindGroupLayout layout,
                                     std::uint32_t width, std::uint32_t height) {
  return mask_texture(device, layout, width, height, "color layer masks");
}

MatteBinding matte_bind_group(gpu::Device& device, gpu::BindGroupLayout layout,
                              gpu::Texture texture) {
  MatteBinding m;
  m.view = {&device, device.create_view(texture)};
  m.bind_group = {&device, device.create_bind_group({"matte", layout, {{0, m.view.get()}}})};
  return m;
}

std::expected<void, std::string> read_plane(gpu::Device& device, const ReadablePlane& plane,
                                            std::vector<std::uint8_t>& out,
                                            gpu::SubmissionIndex submission) {
  auto mapped = device.map_read(plane.buffer, submission, gpu::kReadbackWaitMs);
  if (!mapped) return std::unexpected(mapped.error());
  const std::size_t row = std::size_t(plane.width) * plane.bytes_per_pixel;
  if (plane.rows > 0 && row > 0 &&
      std::size_t(plane.rows - 1) * plane.stride + row > mapped->size()) {
    device.unmap(plane.buffer);
    return std::unexpected(std::string("plane is larger than its readback buffer"));
  }
  out.assign(row * plane.rows, 0);
  for (std::uint32_t r = 0; r < plane.rows && row > 0; ++r)
    std::memcpy(out.data() + r * row, mapped->data() + std::size_t(r) * plane.stride, row);
  device.unmap(plane.buffer);
  return {};
}

void unpremultiply_rgba(std::span<std::uint8_t> px) {
  for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
    const unsigned a = px[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c)
      px[i + c] = std::uint8_t(std::min((a / 2 + px[i + c] * 255u) / a, 255u));
  }
}

std::uint32_t padded_row_bytes(std::uint32_t width, std::uint32_t bytes_per_pixel) {
  // A width of 0 still copies one pixel column: a zero pitch would make a zero-byte buffer.
  return gpu::align_up(std::max(width, 1u) * bytes_per_pixel, gpu::kCopyRowAlignment);
}

std::expected<PackPlane, std::string> PackPlane::create(
    gpu::Device& device, gpu::ShaderModule module, gpu::BindGroupLayout pack_layout,
    gpu::TextureView output, gpu::Sampler sampler, const std::string& name, std::uint32_t width,
    std::uint32_t height, gpu::TextureFormat format, std::uint32_t bytes_per_pixel) {
  PackPlane p;
  p.name = name;
  p.width = width;
  p.height = height;
  p.bytes_per_pixel = bytes_per_pixel;
  p.padded_row_bytes = compositor::padded_row_bytes(width, bytes_per_pixel);
  p.texture = {&device, device.create_texture({.label = name,
                                               .width = std::max(width, 1u),
                                               .height = std::max(height, 1u),
                                               .format = format,
                                               .usage = gpu::texture_usage::RenderAttachment |
                                                        gpu::texture_usage::CopySrc})};
  p.view = {&device, device.create_view(p.texture.get())};
  auto pipeline = gpu::gpu_render_pipeline(device, module, "pack_vs", name, {&pack_layout, 1},
                                           format, std::nullopt, {});
  if (!pipeline) return std::unexpected(pipeline.error());
  p.pipeline = *pipeline;
  p.bind_group = {&device, device.create_bind_group({name, pack_layout, {{0, output}, {1, sampler}}})};
  p.readback = {&device,
                device.create_buffer({name, std::uint64_t(p.padded_row_bytes) * std::max(height, 1u),
                                      gpu::buffer_usage::MapRead | gpu::buffer_usage::CopyDst})};
  return p;
}

void PackPlane::record(gpu::CommandList& list) const {
  list.push(gpu::cmd::BeginRenderPass{name, view.get(), gpu::LoadOp::Clear, {}});
  list.push(gpu::cmd::SetPipeline{pipeline});
  list.push(gpu::cmd::SetBindGroup{0, bind_group.get(), {}});
  list.push(gpu::cmd::Draw{6, 1, 0, 0});
  list.push(gpu::cmd::EndRenderPass{});
  list.push(gpu::cmd::CopyTextureToBuffer{texture.get(), 0, readback.get(), 0, padded_row_bytes,
                                          std::max(width, 1u), std::max(height, 1u)});
}

ReadablePlane PackPlane::readable() const {
  return {readback.get(), width, height, bytes_per_pixel, padded_row_bytes};
}

}  // namespace qm_engine::compositor
