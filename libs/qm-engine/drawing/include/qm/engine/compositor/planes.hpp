#pragma once

// Small GPU resources of the compositor: single-channel mask textures, matte bindings,
// reading a rendered plane back into memory, and the NV12 pack planes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "qm/engine/gpu/gpu.hpp"

namespace qm_engine::compositor {

struct MaskTexture {
  gpu::Owned<gpu::Texture> texture;
  gpu::Owned<gpu::TextureView> view;
  gpu::Owned<gpu::BindGroup> bind_group;  // binding 0: the view
  std::uint32_t width = 0, height = 0;
};
// R8 textures (sizes of 0 taken as 1), copy destination and sampled, filled by the caller.
MaskTexture layer_mask_texture(gpu::Device&, gpu::BindGroupLayout, std::uint32_t width,
                               std::uint32_t height);
MaskTexture color_layer_mask_texture(gpu::Device&, gpu::BindGroupLayout, std::uint32_t width,
                                     std::uint32_t height);

struct MatteBinding {
  gpu::Owned<gpu::TextureView> view;
  gpu::Owned<gpu::BindGroup> bind_group;
};
MatteBinding matte_bind_group(gpu::Device&, gpu::BindGroupLayout, gpu::Texture);

// A buffer holding a copied plane: rows of `stride` bytes, `width` pixels used of each.
struct ReadablePlane {
  gpu::Buffer buffer;
  std::uint32_t width = 0, rows = 0, bytes_per_pixel = 1, stride = 0;
};
// Fills `out` with the plane's pixels, tightly packed; `out` is unchanged on failure.
std::expected<void, std::string> read_plane(gpu::Device&, const ReadablePlane&,
                                            std::vector<std::uint8_t>& out,
                                            gpu::SubmissionIndex submission);

// A plane of two bytes a pixel split into two planes of one byte each (first and second
// byte of every pixel), tightly packed; both are unchanged on failure.
std::expected<void, std::string> read_plane_pair(gpu::Device&, const ReadablePlane&,
                                                 std::vector<std::uint8_t>& first,
                                                 std::vector<std::uint8_t>& second,
                                                 gpu::SubmissionIndex submission);

// NV12 planes (BT.709 limited range) of a premultiplied RGBA8 picture, as the packing passes
// make them: luma of each pixel, chroma of each 2 x 2 block's average (the last row and column
// repeated at an odd edge); `rgba` rows are `stride` bytes apart. Luma is width x height,
// chroma interleaved Cb Cr, (width / 2) x (height / 2) pairs (at least one each way).
void pack_nv12_rows(const std::uint8_t* rgba, std::size_t stride, std::uint32_t width,
                    std::uint32_t height, std::vector<std::uint8_t>& luma,
                    std::vector<std::uint8_t>& chroma);

// Pixels [x, x + width) x [y, y + height) of a picture, clamped to it.
struct PlaneArea {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
// Premultiplied RGBA8 rows of a picture from pixel (`left`, `top`) on: `first` is that
// pixel's, each row `stride` bytes after the last.
struct PlaneRows {
  const std::uint8_t* first = nullptr;
  std::size_t stride = 0;
  std::uint32_t left = 0, top = 0;
};
// `pack_nv12_rows` for one area of a width x height picture only: the luma of its pixels and
// the chroma of every block it touches, each byte as the whole picture's packing has it,
// written into planes of the whole picture's size (`luma` width x height, `chroma` as
// `pack_nv12_rows` makes it). The rest of the planes is left as it is. `rgba` holds at least
// the pixels of the area and of the blocks it touches.
void pack_nv12_area(PlaneRows rgba, std::uint32_t width, std::uint32_t height, PlaneArea area,
                    std::uint8_t* luma, std::uint8_t* chroma);

// Columns [x0, x1) of a row of pixels or of chroma blocks' pixels; empty when x1 <= x0.
struct PlaneSpan {
  std::uint32_t x0 = 0, x1 = 0;
};

// For each block row (two rows of pixels) of premultiplied RGBA8 rows of a picture of even
// width x height, the columns from its first pixel that is not all zeros to its last, moved
// out to whole blocks; empty where every pixel is.
void covered_spans(PlaneRows rgba, std::uint32_t width, std::uint32_t height,
                   std::vector<PlaneSpan>& spans);

// The NV12 planes `pack_nv12_rows` would make of premultiplied RGBA8 `layers` drawn over
// opaque footage, from the footage's planes (luma and interleaved Cb Cr, one of each a pixel)
// without turning it to colour: the conversion is linear up to its clamp, so each luma is the
// layers' plus the footage's times one less their alpha, and each block's chroma is so of its
// four pixels. Outside `spans` (one per block row) the layers are taken as clear: the luma is
// the footage's and the chroma its block's mean. Even sizes; `luma` and `chroma` are the
// frame's, as `pack_nv12_rows` sizes them.
void pack_nv12_over_footage(PlaneRows layers, std::span<const PlaneSpan> spans,
                            const std::uint8_t* footage_luma, const std::uint8_t* footage_chroma,
                            std::uint32_t width, std::uint32_t height, std::uint8_t* luma,
                            std::uint8_t* chroma);
// The same over footage the frame's size read on its own grid (its luma as it is, its chroma
// `footage_half_chroma`, width / 2 x height / 2 pairs, as the frame's resampling reads it): the
// bytes `pack_nv12_over_footage` makes of the planes that resampling would make of it, without
// making them.
void pack_nv12_over_own_grid(PlaneRows layers, std::span<const PlaneSpan> spans,
                             const std::uint8_t* footage_luma,
                             const std::uint8_t* footage_half_chroma, std::uint32_t width,
                             std::uint32_t height, std::uint8_t* luma, std::uint8_t* chroma);

// Straight alpha from premultiplied RGBA8, in place (alpha 0 and 255 left as they are).
void unpremultiply_rgba(std::span<std::uint8_t> pixels);

// Rows of a copy into a buffer: width (at least 1) x bytes per pixel, rounded up to 256.
std::uint32_t padded_row_bytes(std::uint32_t width, std::uint32_t bytes_per_pixel);

// One plane of the compositor's NV12 packing: a render target drawn by its own pipeline
// (fragment entry = the plane's name) and a readback buffer.
struct PackPlane {
  gpu::Owned<gpu::Texture> texture;
  gpu::Owned<gpu::TextureView> view;
  gpu::Owned<gpu::BindGroup> bind_group;
  gpu::Owned<gpu::Buffer> readback;
  gpu::RenderPipeline pipeline;  // owned with the compositor's pipelines
  std::string name;
  std::uint32_t width = 0, height = 0, bytes_per_pixel = 1, padded_row_bytes = 0;

  static std::expected<PackPlane, std::string> create(gpu::Device&, gpu::ShaderModule,
                                                      gpu::BindGroupLayout pack_layout,
                                                      gpu::TextureView output, gpu::Sampler,
                                                      const std::string& name, std::uint32_t width,
                                                      std::uint32_t height, gpu::TextureFormat,
                                                      std::uint32_t bytes_per_pixel);
  // Records the pass drawing the plane and the copy into its readback buffer.
  void record(gpu::CommandList&) const;
  ReadablePlane readable() const;
};

}  // namespace qm_engine::compositor
