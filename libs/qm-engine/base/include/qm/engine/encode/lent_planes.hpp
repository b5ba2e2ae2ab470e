// A picture's NV12 planes lent as they are instead of copied: packed rows (both strides the
// width) whose bytes stay unchanged for as long as `keeper` is held. Whoever reads them keeps a
// share of `keeper` for as long as it reads; the lender makes no other use of those bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace qm_engine::encode {

struct LentPlanes {
  std::shared_ptr<const void> keeper;
  std::span<const std::uint8_t> luma;    // width x height bytes
  std::span<const std::uint8_t> chroma;  // interleaved Cb Cr, (width / 2) x (height / 2) pairs

  // Whether planes are lent: none are without a keeper.
  explicit operator bool() const { return keeper != nullptr; }
  void reset() { *this = {}; }
};

}  // namespace qm_engine::encode
