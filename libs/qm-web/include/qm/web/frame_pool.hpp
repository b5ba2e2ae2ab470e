// Frame buffers of one size, reused from one frame to the next. A full-size frame is several
// megabytes: a fresh buffer for each one is mapped, faulted in page by page and zero-filled
// before the frame's bytes are copied over it, every frame. A buffer let go comes back here and
// is handed out again as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qm_web {

class FramePool {
 public:
  static constexpr std::size_t kKept = 12;  // buffers kept for reuse at most (96 MB at 1080p)

  explicit FramePool(std::size_t bytes) : bytes_(bytes) {}

  std::size_t bytes() const { return bytes_; }

  // A buffer of `bytes()` bytes, holding whatever frame it held last.
  std::vector<std::uint8_t> take() {
    {
      std::scoped_lock guard(lock_);
      if (!free_.empty()) {
        std::vector<std::uint8_t> reused = std::move(free_.back());
        free_.pop_back();
        return reused;
      }
    }
    return std::vector<std::uint8_t>(bytes_);
  }

  // Any thread; a buffer of another size is let go.
  void give_back(std::vector<std::uint8_t> buffer) {
    if (buffer.size() != bytes_) return;
    std::scoped_lock guard(lock_);
    if (free_.size() < kKept) free_.push_back(std::move(buffer));
  }

 private:
  const std::size_t bytes_;
  std::mutex lock_;
  std::vector<std::vector<std::uint8_t>> free_;
};

// A buffer taken from a pool, given back when it is let go (unless its bytes were moved out).
class PooledBytes {
 public:
  PooledBytes() = default;
  PooledBytes(std::shared_ptr<FramePool> pool, std::vector<std::uint8_t> bytes)
      : pool_(std::move(pool)), bytes_(std::move(bytes)) {}
  PooledBytes(PooledBytes&&) noexcept = default;
  PooledBytes& operator=(PooledBytes&& other) noexcept {
    if (this != &other) {
      release();
      pool_ = std::move(other.pool_);
      bytes_ = std::move(other.bytes_);
    }
    return *this;
  }
  ~PooledBytes() { release(); }

  std::vector<std::uint8_t>& bytes() { return bytes_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  const std::shared_ptr<FramePool>& pool() const { return pool_; }

 private:
  void release() {
    if (pool_ && !bytes_.empty()) pool_->give_back(std::move(bytes_));
    bytes_ = {};
  }

  std::shared_ptr<FramePool> pool_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace qm_web
