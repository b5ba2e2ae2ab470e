// The newest preview frame, shared by the one thread that renders frames and any number of
// waiters. Only the newest is kept: a waiter that was slow gets the latest frame, never a
// queue of stale ones. A failed render is told once, to the first waiter that comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm_engine::preview {

struct Frame {
  std::uint64_t sequence = 0;  // 1 for the first frame published
  std::vector<std::uint8_t> jpeg;
  std::optional<std::vector<std::uint8_t>> detail;
  std::int64_t time_us = 0;
};

struct NoFrame {};
struct RenderFailed {
  std::string message;
};
using Poll = std::variant<NoFrame, Frame, RenderFailed>;

class LatestFrame {
 public:
  void publish(std::vector<std::uint8_t> jpeg, std::optional<std::vector<std::uint8_t>> detail,
               std::int64_t time_us);
  // Repeats of the failure before the next frame are not told again.
  void fail(std::string message);

  // The frame after `after`, waiting at most `wait` for one; a failure told meanwhile ends
  // the wait with it.
  Poll wait_newer(std::uint64_t after, std::chrono::milliseconds wait);
  std::uint64_t sequence() const;

  // Packs a frame as the page reads it: sequence (u64), JPEG length (u32, saturated), the JPEG,
  // then the detail JPEG with no length. Little-endian.
  static std::string pack(const Frame& frame);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Frame frame_;
  std::optional<std::string> failure_;  // not yet told
  std::optional<std::string> last_failure_;
};

}  // namespace qm_engine::preview
