/*
 * Passes the newest frame from a renderer to waiting readers, replacing any that nobody fetched. A
 * reader gives the sequence number it last saw and waits for a higher one, a failure or the
 * timeout; one mutex guards the frame and the failure state.
 */
#include "qm/engine/preview/latest_frame.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace qm_engine::preview {

void LatestFrame::publish(std::vector<std::uint8_t> jpeg,
                          std::optional<std::vector<std::uint8_t>> detail, std::int64_t time_us) {
  {
    std::lock_guard lock(mutex_);
    ++frame_.sequence;
    frame_.jpeg = std::move(jpeg);
    frame_.detail = std::move(detail);
    frame_.time_us = time_us;
    failure_.reset();
    // Forgotten here so that the same message counts as new if it comes after a good frame.
    last_failure_.reset();
  }
  changed_.notify_all();
}

void LatestFrame::fail(std::string message) {
  {
    std::lock_guard lock(mutex_);
    // A failure repeated on every render wakes the readers only once.
    if (last_failure_ == message) return;
    last_failure_ = message;
    failure_ = std::move(message);
  }
  changed_.notify_all();
}

Poll LatestFrame::wait_newer(std::uint64_t after, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, wait, [&] { return frame_.sequence > after || failure_; });
  // A newer frame goes before a failure. A failure is taken out when returned, so just one waiter
  // gets it.
  if (frame_.sequence > after) return frame_;
  if (failure_) return RenderFailed{*std::exchange(failure_, std::nullopt)};
  return NoFrame{};
}

std::uint64_t LatestFrame::sequence() const {
  std::lock_guard lock(mutex_);
  return frame_.sequence;
}

// Layout: 8 bytes of sequence and 4 of JPEG length, both lowest byte first, then the JPEG, then
// the detail up to the end. With a 100-byte JPEG the detail starts at 112.
std::string LatestFrame::pack(const Frame& frame) {
  std::string out;
  out.reserve(12 + frame.jpeg.size() + (frame.detail ? frame.detail->size() : 0));
  const auto put = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(frame.sequence, 8);
  put(std::min<std::uint64_t>(frame.jpeg.size(), std::numeric_limits<std::uint32_t>::max()), 4);
  out.append(frame.jpeg.begin(), frame.jpeg.end());
  if (frame.detail) out.append(frame.detail->begin(), frame.detail->end());
  return out;
}

}  // namespace qm_engine::preview
