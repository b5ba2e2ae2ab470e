/*
 * Splits a job's rows into bands and runs each band on its own thread, joining them before it
 * returns. The bands share one flag, so a single failed band fails the whole loop while the others
 * still finish.
 */
#include "qm/engine/encode/banded_loop.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace qm_engine::encode {

bool banded_loop(const BandJob& job) {
  const std::size_t band_rows = std::max<std::size_t>(job.band_rows, 1);
  const std::size_t chunk = band_rows * std::max<std::size_t>(job.row_bytes, 1);
  // Declared ahead of the threads, which hold a reference to it, so it outlives the join.
  std::atomic<bool> ok{true};
  bool started_all = true;
  {
    std::vector<std::jthread> threads;
    std::size_t offset = 0;
    for (std::size_t first = 0; first < job.height && offset < job.buffer.size();
         first += band_rows) {
      const std::size_t end = std::min(first + band_rows, job.height);
      const auto part = job.buffer.subspan(offset, std::min(chunk, job.buffer.size() - offset));
      offset += part.size();
      try {
        threads.emplace_back([&job, &ok, first, end, part] {
          bool done = false;
          try {
            done = job.work(first, end, part);
          } catch (...) {
            done = false;  // a band that throws failed; the exception never leaves its thread
          }
          if (!done) ok = false;
        });
      } catch (const std::system_error&) {
        // Bands already started run to their end, but the rows left are not handed out, so the
        // result is false.
        started_all = false;
        break;
      }
    }
  }  // every started band is joined here
  return started_all && ok;
}

std::optional<std::size_t> conversion_band_rows(std::size_t width, std::size_t height) {
  if (width * height <= 99999) return std::nullopt;
  std::size_t rows = (height + 3) / 4;
  // An even count makes every band start on an even row: height 1082 gives 271, raised to 272, so
  // three bands of 272 and a last one of 266.
  rows += rows % 2;
  if (rows >= height) return std::nullopt;
  return rows;
}

}  // namespace qm_engine::encode
