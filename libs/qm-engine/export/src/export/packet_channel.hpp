// The bounded queue between the frame loop and the encoder thread. A full queue holds the loop
// back (memory stays flat); the caller's stop token wakes a waiting sender.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "qm/engine/export/frame_loop.hpp"

namespace qm_engine::export_ {

struct EncodePacket {
  FramePicture picture;
  std::vector<float> audio;
};

class PacketChannel {
 public:
  explicit PacketChannel(std::size_t capacity) : capacity_(capacity) {}

  // False when the encoder has gone or a stop was asked for while waiting.
  bool send(EncodePacket&& packet, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, stop, [&] { return queue_.size() < capacity_ || receiver_gone_; });
    if (receiver_gone_ || stop.stop_requested()) return false;
    queue_.push_back(std::move(packet));
    changed_.notify_all();
    return true;
  }

  // The next packet; none once the channel is closed and drained, or abandoned.
  std::optional<EncodePacket> receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !queue_.empty() || closed_; });
    if (abandoned_ || queue_.empty()) return std::nullopt;
    EncodePacket packet = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return packet;
  }

  // `abandon`: the file is not to be finished (cancelled or failed); waiting packets are dropped.
  void close(bool abandon) {
    std::lock_guard lock(mutex_);
    closed_ = true;
    abandoned_ = abandoned_ || abandon;
    if (abandon) queue_.clear();
    changed_.notify_all();
  }
  bool abandoned() {
    std::lock_guard lock(mutex_);
    return abandoned_;
  }

  void receiver_done() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    queue_.clear();
    changed_.notify_all();
  }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<EncodePacket> queue_;
  bool closed_ = false;
  bool abandoned_ = false;
  bool receiver_gone_ = false;
};

}  // namespace qm_engine::export_
