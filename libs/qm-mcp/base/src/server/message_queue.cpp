/*
 * Hands items between threads, first in first out, under one mutex. Closing lets pop drain what is
 * left; abandoning discards it and sets a flag for the pushing side to poll.
 */
#include "server/message_queue.hpp"

namespace qm_mcp::server {

void MessageQueue::push(Incoming item) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }
  ready_.notify_one();
}

void MessageQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::optional<Incoming> MessageQueue::pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !items_.empty() || closed_; });
  // Tested instead of closed_, so items pushed before the close still come out.
  if (items_.empty()) return std::nullopt;
  Incoming item = std::move(items_.front());
  items_.pop_front();
  return item;
}

void MessageQueue::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  items_.clear();
}

bool MessageQueue::abandoned() {
  std::lock_guard lock(mutex_);
  return abandoned_;
}

}  // namespace qm_mcp::server
