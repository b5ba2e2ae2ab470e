#pragma once

// Per-frame work split across threads: a picture's rows in horizontal bands converted at the same
// time, and a small per-thread pool of large pixel buffers reused from one picture to the next.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace qm_engine::encode {

// The work of one band: rows [first_row, end_row) into that band's part of the buffer; false
// when it failed.
using BandWork =
    std::function<bool(std::size_t first_row, std::size_t end_row, std::span<std::uint8_t> part)>;

struct BandJob {
  std::span<std::uint8_t> buffer;
  std::size_t band_rows = 1;  // at least 1
  std::size_t row_bytes = 1;  // at least 1
  std::size_t height = 0;
  BandWork work;
};

// Runs every band on a thread of its own and returns once all have ended: false when any band
// failed or a thread could not be started.
bool banded_loop(const BandJob& job);

// Rows per band for the encoder's picture conversion: ceil(height / 4) rounded up to even; none
// when the picture is 99,999 pixels or fewer or a single band would cover it.
std::optional<std::size_t> conversion_band_rows(std::size_t width, std::size_t height);

}  // namespace qm_engine::encode
