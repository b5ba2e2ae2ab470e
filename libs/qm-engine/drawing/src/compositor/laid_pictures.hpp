#pragma once

// Pictures laid over the read-back instead of drawn. A picture that sits texel for pixel in the
// frame (unmoved, unscaled, on whole pixels), with no look, at full opacity and blended
// normally, shows each texel as it is: the GPU's draw of it is only the over blend, which the
// processor does for a fraction of a software GPU's cost. The topmost such pictures of a frame
// whose picture is read back are left out of the passes and laid here, over the read-back,
// with the GPU blend's own arithmetic.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "qm/engine/decode/decoded_frame.hpp"
#include "qm/engine/picture/picture.hpp"

namespace qm_engine::compositor {

struct Placed;

// Footage laid as its resampled planes: `picture` is its size, and its pixels are coloured from
// the planes only where a road needs them (`colour_laid`). Where the frame is packed as planes
// they are packed from straight, without turning them to colour and back.
struct LaidFootage {
  sprite::Picture picture;  // no pixels until coloured
  // Luma, and Cb Cr interleaved, one of each a pixel of the picture.
  std::vector<std::uint8_t> luma, chroma;
  // In their place, footage read on its own grid (`on_own_grid`): its luma and its own chroma
  // (a pair a block) as they came, held by `grid_keeper` or in `grid_owned`.
  std::span<const std::uint8_t> grid_luma, grid_chroma;
  std::shared_ptr<const void> grid_keeper;
  std::vector<std::uint8_t> grid_owned;
  // Footage alone in the frame, as the decoded frame that stands for its decoder's picture (held
  // by `grid_keeper`): lent on whole, its grid planes read from it only where a road needs them.
  decode::DecodedFrame grid_frame;
};

struct LaidPicture {
  std::shared_ptr<const sprite::Picture> picture;  // straight RGBA
  std::int32_t x = 0, y = 0;                        // its top left pixel in the frame
  bool opaque = false;                              // every texel's alpha is 255
  std::shared_ptr<LaidFootage> footage = {};        // the planes `picture` is coloured from
  // Footage under the read-back instead of over it: the frame's layers were drawn over a clear
  // frame (premultiplied) and go over it.
  bool under = false;
  // The frame is this footage alone, opaque over all of it on its own grid: its planes are the
  // frame's, as they came (`Compositor::lone_footage_as_planes`).
  bool alone = false;
};

// The laid footage's pixels coloured from its planes, where they are not yet.
void colour_laid(std::span<const LaidPicture> pictures);

// `footage` (coloured, opaque, the frame's size) laid under premultiplied RGBA rows (`pitch`
// bytes apart) of a frame of width x height: each channel the rows' plus the footage's times one
// less their alpha, as the GPU's normal blend would have drawn the layers over it.
void lay_under(const LaidPicture& footage, std::uint8_t* rgba, std::size_t pitch,
               std::uint32_t width, std::uint32_t height);

// True when the instance draws a texture of tw x th as its texels, one per output pixel: a
// picture at its texture's size on whole pixels, unturned and untilted, uncropped, with no
// soft edge, rounded corner, mirror, tint, reveal, mask, warp, smear or light, fully opaque.
// Grades and blend modes are the caller's to check.
bool lays_as_texels(const Placed& instance, std::uint32_t tw, std::uint32_t th);

// `pictures` laid in order over premultiplied RGBA rows (`pitch` bytes apart) of a frame of
// width x height, clipped to it: colour by the straight-over blend, alpha by the
// premultiplied-over blend, rounded as the software GPU's 8-bit blend rounds.
void lay_pictures(std::span<const LaidPicture> pictures, std::uint8_t* rgba, std::size_t pitch,
                  std::uint32_t width, std::uint32_t height);

}  // namespace qm_engine::compositor
