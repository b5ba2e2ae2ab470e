// A one-sender, one-receiver queue between threads. A bounded queue makes the sender wait while
// it is full; a send after the receiver is gone drops the item; the receiver sees the end once
// the sender is gone and the queue is empty.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace qm_engine::encode {

template <class T>
class Channel {
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<T> items;
    std::size_t capacity = 0;  // 0: unbounded
    bool sender_gone = false;
    bool receiver_gone = false;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&& o) noexcept {
      close();
      shared_ = std::move(o.shared_);
      return *this;
    }
    ~Sender() { close(); }

    // False when the item was dropped because nobody receives any more.
    bool send(T item) {
      if (!shared_) return false;
      std::unique_lock lock(shared_->mutex);
      shared_->changed.wait(lock, [&] {
        return shared_->receiver_gone || shared_->capacity == 0 ||
               shared_->items.size() < shared_->capacity;
      });
      if (shared_->receiver_gone) return false;
      shared_->items.push_back(std::move(item));
      shared_->changed.notify_all();
      return true;
    }
    void close() {
      if (!shared_) return;
      {
        std::lock_guard lock(shared_->mutex);
        shared_->sender_gone = true;
      }
      shared_->changed.notify_all();
      shared_.reset();
    }

   private:
    friend class Channel;
    explicit Sender(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}
    std::shared_ptr<Shared> shared_;
  };

  class Receiver {
   public:
    Receiver() = default;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& o) noexcept {
      close();
      shared_ = std::move(o.shared_);
      return *this;
    }
    ~Receiver() { close(); }

    // Waits for the next item; none once the sender is gone and nothing is left.
    std::optional<T> receive() {
      if (!shared_) return std::nullopt;
      std::unique_lock lock(shared_->mutex);
      shared_->changed.wait(lock, [&] { return !shared_->items.empty() || shared_->sender_gone; });
      return take(lock);
    }
    // The next item if one is waiting.
    std::optional<T> try_receive() {
      if (!shared_) return std::nullopt;
      std::unique_lock lock(shared_->mutex);
      return take(lock);
    }
    void close() {
      if (!shared_) return;
      std::deque<T> dropped;
      {
        std::lock_guard lock(shared_->mutex);
        shared_->receiver_gone = true;
        dropped.swap(shared_->items);
      }
      shared_->changed.notify_all();
      shared_.reset();
    }

   private:
    friend class Channel;
    explicit Receiver(std::shared_ptr<Shared> s) : shared_(std::move(s)) {}
    std::optional<T> take(std::unique_lock<std::mutex>&) {
      if (shared_->items.empty()) return std::nullopt;
      std::optional<T> item(std::move(shared_->items.front()));
      shared_->items.pop_front();
      shared_->changed.notify_all();
      return item;
    }
    std::shared_ptr<Shared> shared_;
  };

  static std::pair<Sender, Receiver> make(std::size_t capacity) {
    auto shared = std::make_shared<Shared>();
    shared->capacity = capacity;
    return {Sender(shared), Receiver(shared)};
  }
};

}  // namespace qm_engine::encode
