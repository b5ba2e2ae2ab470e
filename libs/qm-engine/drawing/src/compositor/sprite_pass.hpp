#pragma once

// The sprite and text pass: every sprite layer of a frame (text, path drawings, pictures)
// becomes textured instances in one instance buffer, drawn in layer order with the blend
// table. Textures come from a cache keyed by what they show. Used on the compositor's thread.

#include <cstdint>
#include <deque>
#include <map>
#include <tuple>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compositor/laid_pictures.hpp"
#include "qm/engine/compositor/lut_textures.hpp"
#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/gpu/gpu.hpp"
#include "qm/engine/layers/text_layer.hpp"
#include "qm/engine/text/text_system.hpp"

namespace qm_engine::compositor {

// One sprite instance: thirteen vectors on vertex locations 0-8 and 12-15.
struct Placed {
  draw_list::Vec4 rect, params, pivot, uv, tint, misc, mask_box, mask, focus, keep, warp, warp_box,
      corners;
};
static_assert(sizeof(Placed) == 208);

struct SpriteDraw {
  bool skip = true;
  gpu::BindGroup graded{};  // a graded picture's own bind group, this frame only
  std::uint64_t key = 0;
  float blend = 0;
  bool lean = false;  // texts and drawings without blur or reveal mask: the lean entry draws them
  std::uint32_t first = 0, count = 0;
  std::array<float, 4> bounds{3.4e38f, 3.4e38f, -3.4e38f, -3.4e38f};
  // Every pixel any instance of the layer may touch lies inside (left, top, right, bottom),
  // shadows, turns and soft edges included; the whole plane when that can't be told.
  std::array<float, 4> reach{-3.4e38f, -3.4e38f, 3.4e38f, 3.4e38f};
  // A layer with a skin mesh: drawn as its mesh, found by its key and its place in the list.
  bool skinned = false;
  std::array<std::uint64_t, 2> mesh_key{};
  std::uint32_t layer_index = 0;
  // Set when the layer is one picture drawn as its texels, ungraded and blended normally: it
  // may be laid over the read-back instead of drawn.
  LaidPicture texels;
};

// One bone of the skin palette: the rows (a, c, e, 0) and (b, d, f, 0) of its map.
struct SkinBone {
  draw_list::Vec4 x, y;
};
inline constexpr std::size_t kSkinBones = 64;
// The palette written for a mesh's bones: the first 64, the rest zero.
std::array<SkinBone, kSkinBones> skin_palette(std::span<const std::array<float, 6>> bones);

// The cache key of a source; pictures include the file's size and modification time, so a
// replaced or late-arriving file gets a new key (and a new try).
std::uint64_t sprite_source_key(const layers::SpriteSource&);

// The boxes a text raster was cut into: one per letter, word or line.
struct TexturePieces {
  std::vector<std::array<float, 4>> rects;  // x, y, w, h in raster px, where each unit sits
  std::vector<std::array<float, 4>>
      sources;  // where each samples instead (spread letters); or none
  std::vector<std::uint32_t> groups;  // the unit each piece belongs to
  bool rtl = false;
  std::vector<std::uint32_t> words;  // the word each piece starts in; or none (each unit a word)
  float spread_width =
      0;  // of the texture's width, added by drawing the units apart (with sources)
};

// When each of `groups` units of an animated text starts, in seconds of the clip.
std::vector<float> unit_start_times(const layers::WordAnimation&, std::size_t groups);

// The instances of one layer on a texture of tw x th (with the text margin mx, my); an
// animated text with pieces becomes one instance per piece.
void place_layer(const layers::TextLayer&, std::uint32_t tw, std::uint32_t th, float mx, float my,
                 std::vector<Placed>& out, const TexturePieces* pieces = nullptr);

class TextPass {
 public:
  static std::expected<std::unique_ptr<TextPass>, std::string> create(gpu::Device&,
                                                                      gpu::TextureFormat,
                                                                      gpu::Buffer globals,
                                                                      gpu::Sampler sampler);
  ~TextPass();

  // Once per frame, before the passes: instances of every layer, uploaded in one write. A
  // graded picture's colour table comes from `luts`; without it the table is left out.
  std::vector<SpriteDraw> prepare(std::span<const draw_list::Sprite> sprites,
                                  LutTextures* luts = nullptr);
  // With `matte`, the layer shows the frame behind it (given by bind_behind) through its
  // coverage: a text matte.
  void draw_layer(gpu::CommandList&, const std::vector<SpriteDraw>&, std::size_t index,
                  bool matte = false) const;
  // The copy of the frame drawn so far that text mattes read; `size` holds the output's width
  // and height in its first two floats.
  void bind_behind(gpu::Texture copy, gpu::Buffer size);

  // Off: pictures are always drawn by the full entry, with their (neutral) looks.
  bool lean_pictures = true;

  std::size_t cached_textures() const { return textures_.size(); }
  std::uint64_t textures_made() const { return textures_made_; }
  std::uint64_t instance_capacity() const { return capacity_; }
  std::size_t spare_textures() const { return spares_.size(); }
  // Skin meshes with buffers on the device.
  std::size_t skinned_meshes() const { return skins_.size(); }

  static constexpr std::size_t kCacheSize = 192;
  // Textures of drawings that change every frame: the newest kept in the cache, and the spares
  // kept for reuse by the next ones of the same size.
  static constexpr std::size_t kChangingKept = 6;
  static constexpr std::size_t kSpares = 6;
  static constexpr std::uint32_t kInitialInstances = 4096;

 private:
  struct Entry {
    gpu::Owned<gpu::Texture> texture;
    gpu::Owned<gpu::TextureView> view;
    gpu::Owned<gpu::BindGroup> bind_group;
    std::uint32_t width = 0, height = 0;
    float margin_x = 0, margin_y = 0;
    TexturePieces pieces;
    std::uint64_t last_used = 0;
    std::shared_ptr<const sprite::Picture> host;  // the pixels, when a shared picture holds them
  };
  struct Spare {
    gpu::Owned<gpu::Texture> texture;
    std::uint32_t width = 0, height = 0;
  };
  TextPass() = default;
  const Entry* texture_for(const layers::SpriteSource&, std::uint64_t key);
  void trim_textures();
  gpu::Owned<gpu::Texture> texture_of_size(std::uint32_t w, std::uint32_t h, bool changing);
  void retire_changing();
  void ensure_capacity(std::size_t instances);
  // Buffers of a skin mesh (made again when its geometry changed) and this frame's palette.
  bool prepare_skin(const layers::SpriteMesh&, std::uint32_t layer_index);

  struct Skin {
    gpu::Owned<gpu::Buffer> rest;  // the triangles' vertices in order, 48 bytes each
    gpu::Owned<gpu::Buffer> palette;
    gpu::Owned<gpu::BindGroup> group;
    std::uint32_t vertices = 0;
    std::uint64_t hash = 0;
    std::uint64_t last_used = 0;
  };
  using SkinKey = std::tuple<std::uint64_t, std::uint64_t, std::uint32_t>;
  std::map<SkinKey, Skin> skins_;
  gpu::Owned<gpu::BindGroupLayout> skin_layout_;
  gpu::RenderPipeline skinned_;

  gpu::Device* device_ = nullptr;
  gpu::Buffer globals_;
  gpu::Sampler sampler_;
  gpu::Owned<gpu::ShaderModule> module_;
  gpu::Owned<gpu::BindGroupLayout> layout_;
  std::vector<gpu::Owned<gpu::RenderPipeline>> pipelines_;
  gpu::RenderPipeline plain_, lean_, matte_;
  gpu::Owned<gpu::BindGroupLayout> matte_layout_;
  gpu::Texture behind_texture_;
  gpu::Owned<gpu::TextureView> behind_view_;
  gpu::Owned<gpu::BindGroup> behind_group_;
  gpu::Owned<gpu::Texture> identity_lut_;
  gpu::Owned<gpu::TextureView> identity_lut_view_;
  std::array<gpu::RenderPipeline, 6> blend_{};
  gpu::Owned<gpu::Buffer> instances_;
  std::vector<std::pair<std::uint64_t, gpu::Owned<gpu::Buffer>>> retired_;  // kept 2 frames
  struct Graded {
    std::uint64_t frame = 0;
    gpu::Owned<gpu::Buffer> buffer;
    gpu::Owned<gpu::BindGroup> bind_group;
  };
  std::vector<Graded> graded_;  // per-frame grades, kept 2 frames like retired buffers
  gpu::Owned<gpu::Buffer> neutral_grade_;
  std::uint64_t capacity_ = 0;
  std::unordered_map<std::uint64_t, Entry> textures_;
  std::unordered_set<std::uint64_t> failed_;
  std::deque<std::uint64_t> changing_;  // oldest first
  std::vector<Spare> spares_;
  std::optional<text::TextSystem> text_system_;
  std::uint64_t frame_ = 0;
  std::uint64_t textures_made_ = 0;
};

}  // namespace qm_engine::compositor
