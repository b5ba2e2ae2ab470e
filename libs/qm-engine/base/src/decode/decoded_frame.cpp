/*
 * Holds a decoded picture in a shared buffer, either as packed planes or as the decoder's own rows
 * that are packed only when needed. stand_for records such rows and marks the buffer unpacked;
 * pack_rows later copies them into one luma plane followed by interleaved chroma. reshape instead
 * hands out plane memory to write into directly. Both reuse a buffer only while no one else holds
 * it, so frames that share one never see it change to another picture.
 */
#include "qm/engine/decode/decoded_frame.hpp"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decode/frame_slack.hpp"

namespace qm_engine::decode {

namespace {

// A buffer for `n` bytes of planes and the slack after them.
std::unique_ptr<std::uint8_t[]> planes_buffer(std::size_t n) {
  // Plain `new` leaves the bytes uninitialised, which saves clearing memory that is about to be
  // overwritten.
  return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[n + kFrameTailSlack]);
}

// One row of Cb and one of Cr interleaved into `count` Cb Cr pairs: sixteen pairs go at a time
// where SSE2 is there.
void interleave_chroma_row(const std::uint8_t* cb, const std::uint8_t* cr, std::uint8_t* pairs,
                           std::uint32_t count) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  // For 20 pairs this loop does the first 16 and the plain loop below the last 4. The low unpack
  // gives pairs 0 to 7, the high one pairs 8 to 15.
  for (; i + 16 <= count; i += 16) {
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * i), _mm_unpacklo_epi8(u, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + 2 * i + 16), _mm_unpackhi_epi8(u, v));
  }
#endif
  for (; i < count; ++i) {
    pairs[2 * i] = cb[i];
    pairs[2 * i + 1] = cr[i];
  }
}

}  // namespace

// Drops the padding between source rows. A 4 by 2 picture gives 8 luma bytes and one chroma row of
// two pairs, 4 bytes.
void pack_planar_rows(const PlanarRows& rows, std::uint32_t width, std::uint32_t height,
                      std::uint8_t* luma, std::uint8_t* chroma) {
  for (std::uint32_t r = 0; r < height; ++r)
    std::memcpy(luma + std::size_t{r} * width, rows.luma + rows.luma_stride * r, width);
  for (std::uint32_t j = 0; j < height / 2; ++j)
    interleave_chroma_row(rows.cb + rows.chroma_stride * j, rows.cr + rows.chroma_stride * j,
                          chroma + std::size_t{j} * width, width / 2);
}

void DecodedFrame::pack_rows() const {
  Bytes& b = *buffer_;
  std::lock_guard lock(b.packing);
  // Another thread may have packed the rows while this one waited for the lock. Relaxed order is
  // enough here because the mutex already orders the two.
  if (!b.unpacked.load(std::memory_order_relaxed)) return;
  const std::size_t n = total_size();
  if (b.capacity < n) {
    b.data = planes_buffer(n);
    b.capacity = n;
  }
  pack_planar_rows(*b.rows, width_, height_, b.data.get(), b.data.get() + luma_size());
  // Stored last and with release order, so a thread that sees the flag cleared through an acquire
  // load also sees the finished planes.
  b.unpacked.store(false, std::memory_order_release);
}

std::optional<PlanarRows> DecodedFrame::planar_rows() const {
  if (!buffer_ || !buffer_->rows) return std::nullopt;
  PlanarRows rows = *buffer_->rows;
  // The caller's share keeps the rows alive, and it raises the use count, so a later stand_for or
  // reshape of this frame takes a new buffer.
  rows.keeper = buffer_;
  return rows;
}

// A plain copy would share the buffer; this one gets its own, holding the packed planes but not
// the decoder's rows.
DecodedFrame DecodedFrame::try_clone() const {
  DecodedFrame copy = *this;
  if (buffer_) {
    const auto planes = bytes();
    const std::size_t n = planes.size();
    auto b = std::make_shared<Bytes>();
    b->data = planes_buffer(n);
    b->capacity = n;
    if (n) std::memcpy(b->data.get(), planes.data(), n);
    copy.buffer_ = std::move(b);
  }
  return copy;
}

void DecodedFrame::stand_for(std::uint32_t width, std::uint32_t height, PlanarRows rows) {
  width_ = width;
  height_ = height;
  has_alpha_ = false;
  // A buffer nobody else holds is reused when large enough; otherwise the planes' bytes are
  // made only if something reads them.
  if (!buffer_ || buffer_.use_count() > 1) buffer_ = std::make_shared<Bytes>();
  buffer_->rows = std::move(rows);
  // Any planes already allocated stay with their capacity, and pack_rows writes into them if they
  // are large enough.
  buffer_->unpacked.store(true, std::memory_order_release);
}

std::span<std::uint8_t> DecodedFrame::reshape(std::uint32_t width, std::uint32_t height,
                                              bool alpha) {
  width_ = width;
  height_ = height;
  has_alpha_ = alpha;
  const std::size_t n = total_size();
  // The span returned below is for writing, so a buffer shared with another frame can't be used
  // even if it is large enough. The old contents are not cleared.
  if (!buffer_ || buffer_.use_count() > 1 || buffer_->capacity < n) {
    auto b = std::make_shared<Bytes>();
    b->data = planes_buffer(n);
    b->capacity = n;
    buffer_ = std::move(b);
  } else if (buffer_->rows) {
    // The decoder's rows it stood for go back to the decoder.
    buffer_->rows.reset();
    buffer_->unpacked.store(false, std::memory_order_relaxed);
  }
  return {buffer_->data.get(), n};
}

// Averages blocks of n by n luma samples from the top left corner, scaled to 0 to 1. With n 8, 9
// columns and 8 rows the picture must be at least 72 by 64; samples beyond the grid are ignored.
// Zero columns give nothing, while zero rows give an empty grid.
std::optional<std::vector<float>> DecodedFrame::luma_grid(std::uint32_t n, std::uint32_t columns,
                                                          std::uint32_t rows) const {
  n = std::max<std::uint32_t>(n, 1);
  if (columns == 0) return std::nullopt;
  const std::uint64_t stride = width_;
  const std::uint64_t need_rows = std::uint64_t{rows} * n;
  if (height_ < need_rows) return std::nullopt;
  if (need_rows > 0 && std::uint64_t{n} * columns > stride) return std::nullopt;
  auto y = luma();
  std::vector<float> out;
  out.reserve(std::size_t{columns} * rows);
  // For n 2 this is 1 / 1020, so four samples of 255 sum to 1020 and give 1.
  const float scale = 1.0f / (static_cast<float>(n) * static_cast<float>(n) * 255.0f);
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < columns; ++c) {
      std::uint64_t sum = 0;
      for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint8_t* row =
            y.data() + (std::uint64_t{r} * n + j) * stride + std::uint64_t{c} * n;
        for (std::uint32_t i = 0; i < n; ++i) sum += row[i];
      }
      out.push_back(static_cast<float>(sum) * scale);
    }
  }
  return out;
}

bool operator==(const DecodedFrame& a, const DecodedFrame& b) {
  if (a.time_us_ != b.time_us_ || a.width_ != b.width_ || a.height_ != b.height_ ||
      a.has_alpha_ != b.has_alpha_)
    return false;
  auto x = a.bytes();
  auto y = b.bytes();
  // The empty test keeps null pointers away from memcmp, which may not be given them even for a
  // length of 0.
  return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size()) == 0);
}

}  // namespace qm_engine::decode
