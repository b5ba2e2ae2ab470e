// A picture's NV12 planes lent as they are instead of copied: packed rows (both strides the
// width) whose bytes stay unchanged for as long as `keeper` is held. Whoever reads them keeps a
// share of `keeper` for as long as it reads; the lender makes no other use of those bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "qm/engine/decode/decoded_frame.hpp"

namespace qm_engine::encode {

struct LentPlanes {
  std::shared_ptr<const void> keeper;
  std::span<const std::uint8_t> luma;    // width x height bytes
  std::span<const std::uint8_t> chroma;  // interleaved Cb Cr, (width / 2) x (height / 2) pairs
  // Or, in their place, a decoded frame lent whole (`keeper` its buffer): where it stands for its
  // decoder's picture those rows are read as they are, else its planes.
  decode::DecodedFrame frame;

  // The NV12 planes, packed first where the frame lent still stands for its decoder's picture.
  std::span<const std::uint8_t> nv12_luma() const { return frame.empty() ? luma : frame.luma(); }
  std::span<const std::uint8_t> nv12_chroma() const {
    return frame.empty() ? chroma : frame.chroma();
  }

  // Whether planes are lent: none are without a keeper.
  explicit operator bool() const { return keeper != nullptr; }
  void reset() { *this = {}; }
};

}  // namespace qm_engine::encode
