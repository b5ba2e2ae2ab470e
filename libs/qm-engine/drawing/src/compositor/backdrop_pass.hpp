#pragma once

// The canvas backdrop behind every layer: one full-screen triangle drawn first in the main
// pass. Noise-heavy patterns are rendered first into a half-float texture of at most 480 px on
// the short side and drawn stretched, with the grain added at full size. Pictures are decoded,
// blurred and uploaded once per (source, blur) and kept in a cache of five.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "qm/engine/draw_list/backdrop_paint.hpp"
#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/gpu/gpu.hpp"

namespace qm_engine::compositor {

// The 448-byte uniform block, in the shader's order.
struct BackdropBlock {
  draw_list::Vec4 params;  // kind, angle (checker: cell px), grain, stops or colours
  draw_list::Vec4 image{1, 1, 0, 0};
  draw_list::Vec4 size;    // width, height, lights, 0
  std::array<draw_list::Vec4, 6> stops{};
  draw_list::Vec4 base;
  std::array<draw_list::Vec4, 8> blob{};
  std::array<draw_list::Vec4, 8> blob_color{};
  draw_list::Vec4 anim;   // pattern, time-circle point, scale
  draw_list::Vec4 anim2;  // intensity, 0, direction, phase
  bool operator==(const BackdropBlock&) const = default;
};
static_assert(sizeof(BackdropBlock) == 448);

enum class BackdropKind : std::uint32_t {
  Picture = 3,
  Animated = 5,
  Checker = 6,
};

// The block of a gradient, checker or animated paint (pictures need their picture's size).
BackdropBlock backdrop_block(const draw_list::BackdropPaint&, std::uint32_t width,
                             std::uint32_t height);
// Where an arrangement number puts the pattern in noise space; the same for any output size.
std::array<float, 2> backdrop_seed_offset(std::uint32_t seed);
// Whether a pattern number is drawn through the reduced pattern texture.
bool backdrop_pattern_reduced(std::uint32_t pattern);
// The reduced texture's size for an output size.
std::pair<std::uint32_t, std::uint32_t> backdrop_pattern_size(std::uint32_t width,
                                                              std::uint32_t height);
// Cover fit of a picture over the output: scale and offset of the sampled UVs.
draw_list::Vec4 backdrop_cover(std::uint32_t picture_width, std::uint32_t picture_height,
                               std::uint32_t width, std::uint32_t height);
// The blur radius in picture pixels for a blur in output pixels.
std::uint64_t backdrop_picture_blur(float blur, std::uint32_t picture_width,
                                    std::uint32_t picture_height, std::uint32_t width,
                                    std::uint32_t height);
// The cache key's blur: rounded half away from zero, at least 0, saturated to 32 bits.
std::uint32_t backdrop_blur_key(float blur);

class BackdropPass {
 public:
  static constexpr std::size_t kPictureCache = 5;
  static constexpr std::uint32_t kPictureSize = 2560;

  static std::expected<std::unique_ptr<BackdropPass>, std::string> create(gpu::Device&,
                                                                          gpu::TextureFormat);
  // Uploads this frame's block; true when draw() will draw something.
  bool prepare(const std::optional<draw_list::BackdropPaint>&, std::uint32_t width,
               std::uint32_t height);
  // Before the main pass: renders the reduced pattern when this frame uses one.
  void encode_pattern(gpu::CommandList&) const;
  // The first draw of the main pass.
  void draw(gpu::CommandList&) const;
  gpu::Owned<gpu::BindGroup> view_bind_group(gpu::TextureView) const;
  // After a prepare() that drew nothing: this frame shows a picture the caller drew itself
  // (through a group from view_bind_group) stretched over the whole output.
  void show(gpu::BindGroup view_group, std::uint32_t width, std::uint32_t height);

  std::size_t cached_pictures() const { return pictures_.size(); }
  bool uses_pattern_target() const { return pattern_flag_; }
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pattern_target_size() const;
  const BackdropBlock& last_block() const { return last_block_; }

 private:
  explicit BackdropPass(gpu::Device& d) : device_(&d) {}
  using Key = std::pair<std::string, std::uint32_t>;
  struct CachedPicture {
    gpu::Owned<gpu::Texture> texture;
    gpu::Owned<gpu::TextureView> view;
    gpu::Owned<gpu::Sampler> sampler;
    gpu::Owned<gpu::BindGroup> group;
    std::uint32_t width = 0, height = 0;
  };
  struct PatternTarget {
    std::uint32_t width = 0, height = 0;
    gpu::Owned<gpu::Texture> texture;
    gpu::Owned<gpu::TextureView> view;
    gpu::Owned<gpu::BindGroup> group;
  };
  bool cache_picture(const Key&, float blur, std::uint32_t width, std::uint32_t height);
  void upload(gpu::Buffer, const BackdropBlock&);

  gpu::Device* device_;
  gpu::Owned<gpu::ShaderModule> module_;
  gpu::Owned<gpu::BindGroupLayout> layout_;
  gpu::Owned<gpu::RenderPipeline> main_, pattern_;
  gpu::Owned<gpu::Buffer> main_buffer_, pattern_buffer_;
  gpu::Owned<gpu::Texture> placeholder_, pattern_placeholder_;
  gpu::Owned<gpu::TextureView> placeholder_view_, pattern_placeholder_view_;
  gpu::Owned<gpu::Sampler> sampler_, pattern_sampler_;
  gpu::Owned<gpu::BindGroup> default_group_, pattern_group_;
  std::map<Key, CachedPicture> pictures_;
  std::optional<Key> current_;
  std::optional<PatternTarget> target_;
  bool pattern_flag_ = false;
  gpu::BindGroup shown_{};
  BackdropBlock last_block_;
};

}  // namespace qm_engine::compositor
