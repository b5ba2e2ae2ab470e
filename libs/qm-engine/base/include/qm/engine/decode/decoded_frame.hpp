// The engine's one decoded picture layout: NV12 in BT.709 limited range, even width and height,
// an optional straight alpha plane, stamped with its time in signed microseconds from the start
// of its stream.
//
// All planes live in one reference-counted buffer (luma, then interleaved chroma, then alpha),
// so copying a frame is cheap and a frame can cross threads by value. Frames are immutable once
// handed out; a writer gets a buffer of its own (`reshape` allocates a new one while the old one
// is shared), so readers holding a copy never see it change.
//
// A frame may instead stand for a decoder's own planar picture (`stand_for`) whose bytes are
// already the frame's: its NV12 planes are then packed from those rows when first read, by
// whichever reader comes first, and a reader that takes planar rows (an encoder) reads the
// decoder's rows without a copy.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace qm_engine::decode {

// A planar 4:2:0 picture's rows as a decoder laid them out: luma rows `luma_stride` bytes apart,
// Cb and Cr rows `chroma_stride` apart. `keeper` keeps them as they are while it is held.
struct PlanarRows {
  std::shared_ptr<const void> keeper;
  const std::uint8_t* luma = nullptr;
  const std::uint8_t* cb = nullptr;
  const std::uint8_t* cr = nullptr;
  std::size_t luma_stride = 0, chroma_stride = 0;
};

// The first `width` x `height` (both even) of planar rows as NV12: luma rows of `width` bytes
// into `luma`, then each chroma row's Cb and Cr interleaved into `chroma`.
void pack_planar_rows(const PlanarRows& rows, std::uint32_t width, std::uint32_t height,
                      std::uint8_t* luma, std::uint8_t* chroma);

class DecodedFrame {
 public:
  DecodedFrame() = default;

  std::int64_t time_us() const { return time_us_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  bool empty() const { return width_ == 0 || height_ == 0; }
  bool has_alpha() const { return has_alpha_; }

  // Luma: height rows of width bytes, top to bottom.
  std::span<const std::uint8_t> luma() const { return plane(0, luma_size()); }
  std::size_t luma_stride() const { return width_; }
  // Chroma: height / 2 rows of width bytes, each row Cb, Cr pairs for 2 x 2 luma blocks.
  std::span<const std::uint8_t> chroma() const { return plane(luma_size(), luma_size() / 2); }
  std::size_t chroma_stride() const { return width_; }
  // Straight (not premultiplied) coverage, 255 opaque, laid out like luma; empty when absent.
  std::span<const std::uint8_t> alpha() const {
    return has_alpha_ ? plane(luma_size() * 3 / 2, luma_size()) : std::span<const std::uint8_t>{};
  }
  // Every plane back to back: luma, chroma, then alpha when present.
  std::span<const std::uint8_t> bytes() const { return plane(0, total_size()); }

  // A copy with buffers of its own (copying a DecodedFrame only shares them).
  DecodedFrame try_clone() const;
  // A share of the planes' buffer, which keeps them as they are while it is held.
  std::shared_ptr<const void> keeper() const { return buffer_; }
  // The decoder's rows this frame stands for (`stand_for`), read without packing them; none for
  // a frame filled as NV12. Their keeper is this frame's buffer.
  std::optional<PlanarRows> planar_rows() const;

  // Mean brightness (0..1) of `columns` x `rows` blocks of n x n luma samples (n = 0 counts as
  // 1), row by row; none when the grid does not fit the frame or columns is 0.
  std::optional<std::vector<float>> luma_grid(std::uint32_t n, std::uint32_t columns,
                                              std::uint32_t rows) const;

  // Writing side, for the decoders and loaders that fill frames. Sets the size and alpha
  // presence, makes the buffer this frame's own (reused when nobody else holds it) and returns
  // it; luma first, then chroma, then alpha, as `bytes` lays them out.
  std::span<std::uint8_t> reshape(std::uint32_t width, std::uint32_t height, bool alpha);
  // The same for a frame that stands for a decoder's planar 4:2:0 picture of at least `width` x
  // `height` (both even, no alpha), BT.709 limited range as it is: its NV12 planes are packed
  // from `rows` when first read, and `rows.keeper` is held as long as the buffer is.
  void stand_for(std::uint32_t width, std::uint32_t height, PlanarRows rows);
  void set_time_us(std::int64_t t) { time_us_ = t; }
  // Whether some other frame holds this one's buffer: one that no other does can be reshaped
  // in place, as a reader recycling the frames it handed out does.
  bool buffer_shared() const { return buffer_ && buffer_.use_count() > 1; }

  friend bool operator==(const DecodedFrame& a, const DecodedFrame& b);

 private:
  std::size_t luma_size() const { return std::size_t{width_} * height_; }
  std::size_t total_size() const { return luma_size() * 3 / 2 + (has_alpha_ ? luma_size() : 0); }
  std::span<const std::uint8_t> plane(std::size_t at, std::size_t n) const {
    if (!buffer_ || n == 0) return {};
    if (buffer_->unpacked.load(std::memory_order_acquire)) pack_rows();
    return {buffer_->data.get() + at, n};
  }
  // Packs the rows the frame stands for into its planes, once, whichever thread asks first.
  void pack_rows() const;

  // Left uninitialised on allocation: every byte is written by whoever reshapes the frame.
  struct Bytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;
    // The decoder's rows the planes are packed from, and whether they still are to be.
    std::optional<PlanarRows> rows;
    std::atomic<bool> unpacked{false};
    std::mutex packing;
  };
  std::shared_ptr<Bytes> buffer_;
  std::int64_t time_us_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  bool has_alpha_ = false;
};

}  // namespace qm_engine::decode
