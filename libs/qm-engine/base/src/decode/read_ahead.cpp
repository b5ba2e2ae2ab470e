#include "decode/read_ahead.hpp"
#include "qm/engine/thread_name.hpp"

#include <system_error>

namespace qm_engine::decode {

std::unique_ptr<ReadAhead> ReadAhead::start(std::optional<VideoDecoder>& decoder) {
  if (!decoder) return nullptr;
  auto ra = std::unique_ptr<ReadAhead>(new ReadAhead());
  ra->shared_->decoder = std::move(decoder);
  decoder.reset();
  try {
    ra->thread_ = std::jthread([sh = ra->shared_] { run(*sh); });
  } catch (const std::system_error&) {
    decoder = std::move(ra->shared_->decoder);
    return nullptr;
  }
  return ra;
}

void ReadAhead::run(Shared& sh) {
  qm_engine::name_this_thread("qm-decode-read");
  std::optional<VideoDecoder> dec;
  {
    std::lock_guard lock(sh.m);
    dec = std::move(sh.decoder);
    sh.decoder.reset();
  }
  try {
    while (dec) {
      Item item = dec->next_frame();
      const bool more = item.has_value() && item->has_value();
      std::unique_lock lock(sh.m);
      sh.cv.wait(lock, [&] { return sh.receiver_closed || sh.queue.size() < capacity; });
      if (sh.receiver_closed) break;
      sh.queue.push_back(std::move(item));
      sh.cv.notify_all();
      if (!more) break;
    }
  } catch (...) {
    // An unexpected failure loses the decoder; the reader then meets the end of the stream.
    dec.reset();
  }
  std::lock_guard lock(sh.m);
  sh.decoder = std::move(dec);
  sh.sender_done = true;
  sh.cv.notify_all();
}

ReadAhead::Item ReadAhead::receive() {
  std::unique_lock lock(shared_->m);
  shared_->cv.wait(lock, [&] { return !shared_->queue.empty() || shared_->sender_done; });
  if (shared_->queue.empty()) return std::optional<DecodedFrame>{};
  Item item = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  shared_->cv.notify_all();
  return item;
}

std::optional<ReadAhead::Item> ReadAhead::receive_within(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->m);
  if (!shared_->cv.wait_for(lock, limit,
                            [&] { return !shared_->queue.empty() || shared_->sender_done; })) {
    shared_->receiver_closed = true;
    shared_->cv.notify_all();
    lock.unlock();
    // The thread holds its own share of the channel and ends by itself if the decoder returns.
    if (thread_.joinable()) thread_.detach();
    return std::nullopt;
  }
  if (shared_->queue.empty()) return std::optional<DecodedFrame>{};
  Item item = std::move(shared_->queue.front());
  shared_->queue.pop_front();
  shared_->cv.notify_all();
  return item;
}

std::optional<VideoDecoder> ReadAhead::stop() {
  {
    std::lock_guard lock(shared_->m);
    shared_->receiver_closed = true;
    shared_->queue.clear();
    shared_->cv.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(shared_->m);
  std::optional<VideoDecoder> dec = std::move(shared_->decoder);
  shared_->decoder.reset();
  return dec;
}

ReadAhead::~ReadAhead() { stop(); }

}  // namespace qm_engine::decode
