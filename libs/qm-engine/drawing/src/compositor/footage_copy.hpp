#pragma once

// Footage drawn at or below its decoded size, upright and axis-aligned, with none of the looks
// that read around a pixel: its planes are resampled on the processor to one texel per drawn
// pixel, as the GPU's bilinear sampler would read them at each pixel centre, so the GPU only
// fetches and converts them. A software GPU spends most of a frame of footage filtering two
// textures at every pixel; this takes that work off it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "qm/engine/decode/decoded_frame.hpp"
#include "qm/engine/draw_list/scene.hpp"
#include "qm/engine/effects/effect_pass.hpp"
#include "qm/engine/gpu/gpu.hpp"

namespace qm_engine::compositor {

// Big pictures are shared out by rows (`work(from, to)`); each row's bytes are the same
// whoever works them. `pixels` is what the work reads or writes.
template <class Work>
void by_rows(std::uint32_t rows, std::size_t pixels, const Work& work) {
  const std::uint32_t parts =
      pixels < 200'000 ? 1u
                       : std::clamp<std::uint32_t>(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::jthread> helpers;
  for (std::uint32_t p = 1; p < parts; ++p)
    helpers.emplace_back([&, p] { work(rows * p / parts, rows * (p + 1) / parts); });
  work(0, rows / parts);
}

// The output pixels a layer's quad can cover, clamped to the output.
struct CopyBox {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CopyBox&) const = default;
};

// The box of a layer that can be drawn from planes resampled to its drawn size; none when its
// record asks for more than a fetch and the per-pixel colour work (a costly look, a turn, a
// tilt, quarter turns, rounded corners, a feather or an outline, a lens, a window's corners, a
// matte line), when it is drawn larger than its source (either way), or when it covers no
// pixel. Blend modes, mattes, masks and reveals are the caller's to check.
std::optional<CopyBox> copy_box(const draw_list::Camera& record, std::uint32_t out_width,
                                std::uint32_t out_height, std::uint32_t source_width,
                                std::uint32_t source_height);

// The output pixels whose centres the layer's quad covers (left and top edges in, right and
// bottom out), clamped to the output; none when it covers none.
std::optional<CopyBox> covered_pixels(const draw_list::Camera& record, std::uint32_t out_width,
                                      std::uint32_t out_height);

struct Nv12View {
  std::span<const std::uint8_t> luma, chroma;  // width x height; (width / 2) x (height / 2) pairs
  std::uint32_t width = 0, height = 0;
};

// Which of the processor's instructions the resampling uses: the fastest it has, SSSE3 at the
// most, or none of the vector ones. Every road makes the same bytes.
enum class ResampleRoad : std::uint8_t { fastest, no_wider_than_ssse3, one_by_one };

// Luma (box width x height) and interleaved Cb Cr at the same size, each read from `source` at
// the pixel centres of `box` the way the layer's quad maps them, filtered as the software GPU's
// bilinear sampler does 8-bit textures (weights of eight bits, each step rounded to eight bits,
// edges clamped). With `rgba`, the sampled values are instead turned to colour as the layer's
// shader does (BT.709 limited range, opaque) and the planes are left alone.
void resample_to_box(const draw_list::Camera& record, std::uint32_t out_width,
                     std::uint32_t out_height, const CopyBox& box, const Nv12View& source,
                     std::vector<std::uint8_t>& luma, std::vector<std::uint8_t>& chroma,
                     std::vector<std::uint8_t>* rgba = nullptr,
                     ResampleRoad road = ResampleRoad::fastest);

// Whether `resample_to_box` over the whole frame reads the source on its own grid: the source
// is the frame's size and every pixel centre falls on its own luma texel, so the luma comes out
// as it is and each block's four pixels' chroma as `OwnGridChroma` finds them.
bool on_own_grid(const draw_list::Camera& record, std::uint32_t out_width, std::uint32_t out_height,
                 std::uint32_t source_width, std::uint32_t source_height);

// Chroma read on its own grid, to the bytes `resample_to_box` makes: each pixel of a block is
// three quarters its block's chroma and a quarter the next block's across and down (the
// sampler's 8-bit steps, edges clamped). Block rows are best asked for in order: each row of
// the source is read across once.
class OwnGridChroma {
 public:
  // `half`: cw x ch pairs of Cb Cr.
  OwnGridChroma(const std::uint8_t* half, std::uint32_t cw, std::uint32_t ch,
                ResampleRoad road = ResampleRoad::fastest);
  // Each block's mean of its four pixels in block row j (rounded, as packing them gives it).
  void means(std::uint32_t j, std::uint8_t* out);
  // Block row j's blocks [from, to): Cb Cr of each one's top left, top right, bottom left and
  // bottom right pixel, at 2 x (block - from) in `tl`, `tr`, `bl`, `br`.
  void pixels(std::uint32_t j, std::uint32_t from, std::uint32_t to);
  std::vector<std::uint8_t> tl, tr, bl, br;

 private:
  // A source row read at each block's left pixel and at its right one.
  struct Across {
    std::uint32_t row = ~0u;
    std::vector<std::uint8_t> left, right;
  };
  const Across& across(std::uint32_t row);
  const std::uint8_t* half_;
  std::uint32_t cw_, ch_;
  bool wide_;
  Across rows_[3];
};
// The whole chroma so (width x height pairs, as `resample_to_box` lays them out) from the
// source's own (width / 2 x height / 2 pairs). Even sizes.
void own_grid_chroma(std::span<const std::uint8_t> half, std::uint32_t width, std::uint32_t height,
                     std::vector<std::uint8_t>& chroma, ResampleRoad road = ResampleRoad::fastest);

// Planes as `resample_to_box` makes them (luma, interleaved Cb Cr, width x height) turned to
// colour as it turns them with `rgba`, to the same bytes.
void colour_rows(const std::uint8_t* luma, const std::uint8_t* chroma, std::uint32_t width,
                 std::uint32_t rows, std::uint8_t* rgba);  // rows one after another
void colour_planes(std::span<const std::uint8_t> luma, std::span<const std::uint8_t> chroma,
                   std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& rgba);

// The layer's picture, drawn over the whole frame, made as the effect pass's blur would make it
// smaller by halving it `halvings` times (two at a time from the mean of four linear reads,
// a last single one from one read at the middle of the four texels under it; an odd side
// rounds down): each pixel weighs the planes' luma and chroma as those reads weigh the drawn
// pixels under it, then turns them to colour (opaque). The conversion is linear up to its
// clamp, so this is the mean of the drawn colours bar their rounding to 8 bits and the clamp of
// each. The caller checks that `covered_pixels` is the whole frame.
struct Shrunk {
  std::uint32_t width = 0, height = 0;
};
Shrunk shrink_to_halvings(const draw_list::Camera& record, std::uint32_t out_width,
                          std::uint32_t out_height, const Nv12View& source, int halvings,
                          std::vector<std::uint8_t>& rgba);

// True when the layer's colour is its picture's, unchanged and opaque: no grade, split tone,
// faded blacks or vignette, full opacity. Such a layer is its pixels copied into the frame.
bool plain_colour(const draw_list::Camera& record);

// One slot's copy road: the host copy of the planes last uploaded to it, and the textures of
// the drawn size they are resampled into.
struct FootageCopy {
  const void* planes = nullptr;  // the slot planes the host copy was taken with
  // The planes on the host: the uploader's own bytes while `keeper` holds them, else `owned`.
  std::span<const std::uint8_t> luma, chroma;
  std::shared_ptr<const void> keeper;
  std::vector<std::uint8_t> owned;
  // The uploaded frame where it stood for its decoder's picture (`keeper` its buffer): `luma`
  // and `chroma` stay empty until `read_planes` packs them.
  decode::DecodedFrame frame;
  void read_planes() {
    if (frame.empty() || !luma.empty()) return;
    luma = frame.luma();
    chroma = frame.chroma();
  }
  std::uint32_t width = 0, height = 0;
  bool unwritten = false;  // the host copy is not yet in the planes' textures
  std::vector<std::uint8_t> drawn_luma, drawn_chroma;
  gpu::Owned<gpu::Texture> y, uv;
  gpu::Owned<gpu::TextureView> y_view, uv_view;
  gpu::Owned<gpu::BindGroup> group;
  std::uint32_t box_width = 0, box_height = 0;
  // The colour pixels copied into the frame for a plain layer, and where.
  std::vector<std::uint8_t> drawn_rgba;
  bool rgba_pending = false;  // `drawn_rgba` is not yet in `rgba`
  bool rgba_unmade = false;  // `drawn_rgba` is yet to be coloured from the drawn planes
  // The drawn planes are the host copy read on its own grid (`on_own_grid`), not yet made: the
  // footage laid under layers is taken from the host copy as it is.
  bool on_grid = false;
  // The drawn planes made from the host copy, where they are still to be.
  void make_drawn_planes();
  gpu::Owned<gpu::Texture> rgba;
  std::uint32_t rgba_width = 0, rgba_height = 0;
  CopyBox copy_at;
  // Above 0: `rgba` is the picture an effect takes halved that many times for its first blur
  // (`shrink_to_halvings`), not the frame's pixels.
  int halvings = 0;
  // This frame's glow of the one effect that takes the footage, made on the processor over its
  // coloured pixels (`effects::glow_picture`): the footage then stands for the effect's result.
  std::optional<effects::PictureGlow> glow;
  enum class Road : std::uint8_t { Filtered, Fetch, Copy } road = Road::Filtered;  // this frame's
};

}  // namespace qm_engine::compositor
